#pragma once

#include "workspace/Workspace.h"

namespace sayloft {

// The workspace of an XDG desktop through Qt's desktop services (the URL handlers the desktop
// registers, xdg-open or the portal). Needs a QGuiApplication; lives on the main thread.
class XdgWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl& url) override;
};

} // namespace sayloft
