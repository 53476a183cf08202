#pragma once

#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class QThread;

namespace sayloft {

// Follows the focus events of the applications on the accessibility bus, and which applications
// leave it, so the back end knows
// each application's focused element without searching for it. Runs its own thread with its own
// bus connection, started by start() and stopped when this goes away. It registers for focus
// events with the registry, without which toolkits send none. Owned by the AT-SPI back end;
// focusedPath() may be called from any thread.
class AtSpiFocusTracker
{
public:
    AtSpiFocusTracker();
    ~AtSpiFocusTracker();
    AtSpiFocusTracker(const AtSpiFocusTracker&) = delete;
    AtSpiFocusTracker& operator=(const AtSpiFocusTracker&) = delete;

    // Starts listening; later calls do nothing.
    void start();
    // Forgets what it heard and listens anew, on the accessibility bus there is now (the one it
    // listened to went away). Blocks until the old listener has stopped.
    void restart();
    // The object path that the application with this bus name last reported focused.
    std::optional<QString> focusedPath(const QString& bus) const;

    // Whether the application with this bus name has left the bus (quit or crashed).
    bool hasLeft(const QString& bus) const;

    // Called on the tracker's thread for each focus change and each application that leaves.
    void record(const QString& bus, const QString& path, bool focused);
    void recordLeft(const QString& bus);

private:
    mutable std::mutex m_mutex;
    std::map<QString, QString> m_focused;
    std::set<QString> m_left;
    std::unique_ptr<QThread> m_thread;
};

} // namespace sayloft
