#pragma once

#include "workspace/Workspace.h"

namespace sayloft {

// The workspace of an XDG desktop: URLs through Qt's desktop services (the handlers the desktop
// registers, xdg-open or the portal), programs as detached processes. Needs a QGuiApplication;
// lives on the main thread.
class XdgWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
};

} // namespace sayloft
