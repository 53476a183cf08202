#include "forms/PermissionsSection.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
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
    const CoordinatorPorts ports = services.ports;
    auto* section = new FormSection(QStringLiteral("Permissions"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    // Asks (the desktop's own question), and when access is still off, opens the desktop's settings.
    m_accessibility = new PermissionRow(QStringLiteral("Accessibility"),
        QStringLiteral("Required. Reads selected text and the text under the pointer."), [ports] {
            ports.accessibilityPermission.prompt();
            if (!ports.accessibilityPermission.isEnabled()) {
                Permissions::open(QString::fromLatin1(Permissions::kAccessibilityPane), ports.workspace, ports.logger);
            }
        });
    m_accessibility->setObjectName(QStringLiteral("accessibilityPermissionRow"));
    m_accessibility->grantButton()->setObjectName(QStringLiteral("accessibilityGrantButton"));
    section->addRow(m_accessibility);

    // Capture has no question of its own on this desktop: the check is the request.
    m_screenRecording = new PermissionRow(QStringLiteral("Screen Recording"),
        QStringLiteral("Optional. Enables on-device OCR when an app exposes no text. Captures one still image only "
                       "when you press the shortcut."),
        [ports] {
            if (!ports.capture.hasCapturePermission()) {
                Permissions::open(
                    QString::fromLatin1(Permissions::kScreenRecordingPane), ports.workspace, ports.logger);
            }
        });
    m_screenRecording->setObjectName(QStringLiteral("screenRecordingPermissionRow"));
    m_screenRecording->grantButton()->setObjectName(QStringLiteral("screenRecordingGrantButton"));
    section->addRow(m_screenRecording);

    auto* setup = new QPushButton(QStringLiteral("Show the setup guide again"));
    setup->setObjectName(QStringLiteral("setupGuideButton"));
    setup->setFlat(true);
    setup->setCursor(Qt::PointingHandCursor);
    followThemeColor(setup, ThemeColor::CoralText, { QPalette::ButtonText });
    connect(setup, &QPushButton::clicked, this, [open = services.openSetup] {
        if (open) {
            open();
        }
    });
    section->addRow(SettingsParts::row(setup, nullptr));

    m_relaunchNote = SettingsParts::caption(
        QStringLiteral("After granting Screen Recording, the system may require relaunching the app."));
    m_relaunchNote->setObjectName(QStringLiteral("relaunchNoteLabel"));
    section->addRow(m_relaunchNote);
    auto* relaunch = new QPushButton(QStringLiteral("Relaunch Sayloft"));
    relaunch->setObjectName(QStringLiteral("relaunchButton"));
    connect(relaunch, &QPushButton::clicked, this, [relaunch = services.relaunch] {
        if (relaunch) {
            relaunch();
        }
    });
    m_relaunchRow = SettingsParts::row(relaunch, nullptr);
    section->addRow(m_relaunchRow);
}

void PermissionsSection::setGranted(bool accessibility, bool screenRecording)
{
    m_accessibility->setGranted(accessibility);
    m_screenRecording->setGranted(screenRecording);
    m_relaunchNote->setVisible(!screenRecording);
    m_relaunchRow->setVisible(!screenRecording);
}

} // namespace sayloft
