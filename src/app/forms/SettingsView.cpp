/*
 * Assembles the Settings page from its section widgets in a column and keeps the Permissions and
 * General sections current while the page is visible. The constructor reads the capture, consent
 * and refusal flags once, builds every section, shows the permissions and asks the accessibility
 * flag for a fresh answer. Each timer tick reads those flags again, redraws the Permissions
 * section and refreshes General. The timer runs only between a show event and a hide event. The
 * accessibility answer arrives through the flag's enabledChanged signal, which also redraws the
 * permissions.
 */
#include "forms/SettingsView.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "forms/DiagnosticsSection.h"
#include "forms/GeneralSection.h"
#include "forms/PermissionsSection.h"
#include "forms/PrivacySection.h"
#include "forms/ReadingSection.h"
#include "forms/ShortcutsSection.h"
#include "forms/VoicePaceSection.h"
#include "coordinator/AppCoordinator.h"
#include "speech/SystemSpeechEngine.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kSectionSpacing = 20;

// The system voices, then those of the desktop's speech service, by engine.
std::vector<VoiceInfo> installedVoices(const AppCoordinator& coordinator)
{
    return coordinator.systemSpeech().availableVoices();
}

} // namespace

SettingsView::SettingsView(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_screenRecording(services.ports.capture.hasCapturePermission())
    , m_consentKept(services.ports.capture.isConsentKept())
    , m_screenRefused(services.coordinator.isScreenSharingRefused())
    , m_permissions(new PermissionsSection(services))
    , m_general(new GeneralSection(services))
{
    setObjectName(QStringLiteral("settingsView"));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kSectionSpacing);
    layout->addWidget(m_permissions);
    layout->addWidget(m_general);
    layout->addWidget(new VoicePaceSection(services, installedVoices(services.coordinator)));
    layout->addWidget(new ShortcutsSection(services));
    layout->addWidget(new PrivacySection(services));
    layout->addWidget(new ReadingSection(services));
    layout->addWidget(new DiagnosticsSection(services));
    layout->addStretch(1);
    // Shows the flags read in the initializer list together with the accessibility flag's
    // last-known value, before any refreshed answer has come.
    showPermissions();

    // Only configured here: showEvent starts the timer and hideEvent stops it, so a hidden form
    // does no polling.
    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &SettingsView::pollTick);
    // The trust flag is read as last heard and asked for again on each tick, so the form never
    // waits for the accessibility bus; an answer shows when the flag announces it, or on the next tick.
    connect(&m_services.ports.accessibilityPermission, &AccessibilityPermission::enabledChanged, this,
        &SettingsView::showPermissions);
    // The connection above is made first, so an answer emitted during this call still reaches
    // showPermissions.
    m_services.ports.accessibilityPermission.refresh();
}

SettingsView::~SettingsView() = default;

void SettingsView::pollTick()
{
    m_services.ports.accessibilityPermission.refresh();
    m_screenRecording = m_services.ports.capture.hasCapturePermission();
    m_consentKept = m_services.ports.capture.isConsentKept();
    m_screenRefused = m_services.coordinator.isScreenSharingRefused();
    showPermissions();
    m_general->refresh();
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_poll.start();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll.stop();
}

// The whole rectangle is filled on every paint, so the sections always sit on the theme's paper
// colour.
void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::Paper, this));
}

void SettingsView::showPermissions()
{
    m_permissions->setGranted(m_services.ports.accessibilityPermission.lastKnownEnabled(), m_screenRecording,
        m_consentKept, m_screenRefused);
}

} // namespace sayloft
