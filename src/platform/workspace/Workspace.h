#pragma once

#include <QUrl>

namespace sayloft {

// The desktop's services for applications: for now, opening URLs with the user's chosen handler.
// Used on the main thread; calls do not wait for what they start.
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
};

} // namespace sayloft
