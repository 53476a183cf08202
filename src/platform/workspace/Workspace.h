#pragma once

#include <QStringList>
#include <QUrl>

namespace sayloft {

// The desktop's services for applications: opening URLs with the user's chosen handler and
// starting installed programs. Used on the main thread; calls do not wait for what they start.
class Workspace
{
public:
    Workspace() = default;
    virtual ~Workspace() = default;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // Opens `url` with the desktop's handler for its scheme (a browser for https). True when a
    // handler took it; false when none did or the URL is not valid.
    virtual bool openUrl(const QUrl& url) = 0;
    // Starts `program` (a name looked up on PATH, or a path) with exactly `arguments`, never through
    // a shell, and lets it run on its own. False when it is not installed or could not start.
    virtual bool startProgram(const QString& program, const QStringList& arguments) = 0;
};

} // namespace sayloft
