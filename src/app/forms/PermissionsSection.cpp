/*
 * Builds the settings form's Permissions section with two permission rows, a flat button that
 * reopens the setup guide, and a relaunch note with its button. The constructor wires each button
 * to the coordinator ports or to callbacks from SettingsServices. It keeps the reading context for
 * later. setGranted brings the rows up to date, mapping the screen flags through
 * screenCaptureAccess with that context. Until setGranted runs, both rows show their buttons and
 * the relaunch parts stay visible.
 */
#include "forms/PermissionsSection.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/PermissionTexts.h"
#include "coordinator/AppCoordinator.h"
#include "forms/PermissionRow.h"
#include "settings/Permissions.h"
#include "ui/FormSection.h"
#include "ui/ThemedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

PermissionsSection::PermissionsSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
{
    // A local copy, so the accessibility lambda captures ports by value instead of reaching
    // through `services`, which is only a reference for the constructor's span.
    const CoordinatorPorts ports = services.ports;
    auto* section = new FormSection(QStringLiteral("Permissions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    const ReadingContext& context = services.coordinator.keyNames().context();
    // Asks to turn the accessibility bus on (the desktop's own question), and when it is still off,
    // opens the desktop's settings.
    m_accessibility = new PermissionRow(QStringLiteral("Accessibility"), PermissionTexts::accessibilityDetail(context),
        [ports] {
            ports.accessibilityPermission.prompt();
            // Checked right after the prompt: if the flag still reads off, the desktop's
            // accessibility pane is opened as well.
            if (!ports.accessibilityPermission.isEnabled()) {
                Permissions::open(QString::fromLatin1(Permissions::kAccessibilityPane), ports.workspace, ports.logger);
            }
        });
    m_accessibility->setActionText(QStringLiteral("Turn On\u2026"));
    m_accessibility->setObjectName(QStringLiteral("accessibilityPermissionRow"));
    m_accessibility->grantButton()->setObjectName(QStringLiteral("accessibilityGrantButton"));
    section->addRow(m_accessibility);

    // Nothing to grant here: the screen is shown, the desktop asks when a reading needs it, or it
    // has no way to show it. Only a refusal in this run is asked about again, at the user's word.
    m_context = context;
    m_screenRecording = new PermissionRow(QStringLiteral("Screen Capture"), QString(),
        [coordinator = &services.coordinator] { coordinator->askToShareScreen(); });
    // setGranted shows this button only when the access is Refused.
    m_screenRecording->setActionText(QStringLiteral("Ask Again"));
    m_screenRecording->setObjectName(QStringLiteral("screenRecordingPermissionRow"));
    m_screenRecording->grantButton()->setObjectName(QStringLiteral("screenRecordingGrantButton"));
    section->addRow(m_screenRecording);

    auto* setup = new QPushButton(QStringLiteral("Show the setup guide again"));
    setup->setObjectName(QStringLiteral("setupGuideButton"));
    setup->setFlat(true);
    setup->setCursor(Qt::PointingHandCursor);
    followThemeColor(setup, ThemeColor::CoralText, { QPalette::ButtonText });
    // openSetup is copied into the lambda; if it is empty, the click does nothing.
    connect(setup, &QPushButton::clicked, this, [open = services.openSetup] {
        if (open) {
            open();
        }
    });
    section->addRow(SettingsParts::row(setup, nullptr));

    m_relaunchNote = SettingsParts::caption(
        QStringLiteral("Sayloft looks for a way to see the screen when it starts: relaunch it after the desktop's "
                       "screen-sharing service is installed or running."));
    m_relaunchNote->setObjectName(QStringLiteral("relaunchNoteLabel"));
    section->addRow(m_relaunchNote);
    auto* relaunch = new QPushButton(QStringLiteral("Relaunch Sayloft"));
    relaunch->setObjectName(QStringLiteral("relaunchButton"));
    // The relaunch callback is copied the same way; empty means the button has no effect.
    connect(relaunch, &QPushButton::clicked, this, [relaunch = services.relaunch] {
        if (relaunch) {
            relaunch();
        }
    });
    m_relaunchRow = SettingsParts::row(relaunch, nullptr);
    section->addRow(m_relaunchRow);
}

void PermissionsSection::setGranted(bool accessibility, bool screenRecording, bool consentKept, bool refused)
{
    // Accessibility offers its button exactly when it is off; the green mark shows exactly when it
    // is on.
    m_accessibility->setState(accessibility, PermissionTexts::accessibilityState(accessibility), !accessibility);
    // The four flags become one access value. The row turns green when isScreenCaptureReady
    // accepts it, and shows "Ask Again" instead of words only for Refused.
    const ScreenCaptureAccess capture = screenCaptureAccess(m_context, screenRecording, consentKept, refused);
    m_screenRecording->setWhy(PermissionTexts::screenCaptureDetail(m_context, capture));
    m_screenRecording->setState(isScreenCaptureReady(capture), PermissionTexts::screenCaptureState(capture),
        capture == ScreenCaptureAccess::Refused);
    // The note and its button hide together once screen recording is available. For example,
    // setGranted(true, false, false, false) leaves both visible.
    m_relaunchNote->setVisible(!screenRecording);
    m_relaunchRow->setVisible(!screenRecording);
}

} // namespace sayloft
