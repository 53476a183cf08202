#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

class QThread;

namespace sayloft {

// Follows the focus events of the applications on the accessibility bus, and which applications
// leave it, so the back end knows each application's focused element without searching for it.
// Runs its own thread with its own bus connection, started by start() and stopped when this goes
// away. It registers for focus events with the registry, without which toolkits send none. Owned
// by the AT-SPI back end; recentFocus() and hasLeft() may be called from any thread.
class AtSpiFocusTracker
{
public:
    AtSpiFocusTracker();
    ~AtSpiFocusTracker();
    AtSpiFocusTracker(const AtSpiFocusTracker&) = delete;
    AtSpiFocusTracker& operator=(const AtSpiFocusTracker&) = delete;

    // An object an application said had the focus, when it gained it, and whether it has lost it
    // since (and when), in seconds of the steady clock.
    struct Focus
    {
        QString path;
        bool held = true;
        double gainedAt = 0;
        double lostAt = 0;
    };
    // How many objects are remembered per application: a focused document and its focused page
    // tell of their focus one after the other.
    static constexpr std::size_t kRemembered = 8;

    // The objects that still hold the focus as far as an application's recent events (in the
    // order of recentFocus()) tell at `now`: those that kept it, and those that lost it less than
    // `grace` seconds ago to nothing, no object having gained it after. A keyboard grab (a global
    // shortcut held, a menu open) takes the focused state from a toolkit's focused widgets, which
    // stay their window's focus.
    static std::vector<Focus> holders(const std::vector<Focus>& recent, double now, double grace);

    // Starts listening; later calls do nothing while it listens.
    void start();
    // Forgets what it heard and listens anew, on the accessibility bus there is now (the one it
    // listened to went away). Blocks until the old listener has stopped.
    void restart();
    // The objects the application with this bus name last said had the focus, the latest to gain it
    // first (an object whose loss alone was told counts as gaining it just before).
    std::vector<Focus> recentFocus(const QString& bus) const;

    // How many focus changes the application with this bus name has told of since we listened.
    std::uint64_t changesTold(const QString& bus) const;
    // The object a search of the application's tree found with the focused state, kept until the
    // application next tells of a focus change, so that readings after the first need not search
    // again while nothing says the focus moved. Not kept when a change was told while the search
    // ran: `changesToldBefore` is changesTold() from before it began.
    void rememberSearched(const QString& bus, const QString& path, std::uint64_t changesToldBefore);
    std::optional<QString> searched(const QString& bus) const;

    // Whether the application with this bus name has left the bus (quit or crashed).
    bool hasLeft(const QString& bus) const;

    // Called on the tracker's thread for each focus change and each application that leaves.
    void record(const QString& bus, const QString& path, bool focused);
    void recordLeft(const QString& bus);

private:
    mutable std::mutex m_mutex;
    std::map<QString, std::vector<Focus>> m_focused;
    std::map<QString, std::uint64_t> m_changesTold;
    std::map<QString, QString> m_searched;
    std::set<QString> m_left;
    std::unique_ptr<QThread> m_thread;
};

} // namespace sayloft
