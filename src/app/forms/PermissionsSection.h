#pragma once

#include "common/WaylandGuide.h"
#include "forms/SettingsSections.h"

#include <QWidget>

class QPushButton;

namespace sayloft {

class PermissionRow;

// The settings form's "Permissions" section: the Accessibility row (on or off, with its request)
// and the Screen Capture row (available, asked by the desktop, or missing), "Show the setup guide
// again", and, while screen capture is missing, the relaunch note and button. A request never changes what the section shows; the form's next poll does.
// Main thread; owned by the form.
class PermissionsSection final : public QWidget
{
    Q_OBJECT

public:
    PermissionsSection(const SettingsServices& services, QWidget* parent = nullptr);

    // `refused`: the user refused to share the screen in this run; the row offers to ask again.
    void setGranted(bool accessibility, bool screenRecording, bool consentKept = false, bool refused = false);

private:
    ReadingContext m_context;
    PermissionRow* m_accessibility;
    PermissionRow* m_screenRecording;
    QWidget* m_relaunchNote;
    QWidget* m_relaunchRow;
};

} // namespace sayloft
