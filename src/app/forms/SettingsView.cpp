#include "forms/SettingsView.h"

#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "forms/AccessibilityTrustCache.h"
#include "forms/DiagnosticsSection.h"
#include "forms/GeneralSection.h"
#include "forms/PermissionsSection.h"
#include "forms/PrivacySection.h"
#include "forms/ReadingSection.h"
#include "forms/ShortcutsSection.h"
#include "forms/VoicePaceSection.h"
#include "speech/SystemSpeechEngine.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kSectionSpacing = 20;

std::vector<VoiceInfo> installedVoices(const CoordinatorPorts& ports)
{
    return SystemSpeechEngine::sortedVoices(ports.synthesizer.voices(),
        ports.preferredLanguages ? ports.preferredLanguages() : std::vector<std::string> {});
}

} // namespace

SettingsView::SettingsView(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    // The first answer is asked for once, when the form is made; the poll never waits for one.
    , m_trust(new AccessibilityTrustCache(
          services.ports.accessibilityPermission, services.ports.accessibilityPermission.isEnabled(), this))
    , m_screenRecording(services.ports.capture.hasCapturePermission())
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
    layout->addWidget(new VoicePaceSection(services, installedVoices(services.ports)));
    layout->addWidget(new ShortcutsSection(services));
    layout->addWidget(new PrivacySection(services));
    layout->addWidget(new ReadingSection(services));
    layout->addWidget(new DiagnosticsSection(services));
    layout->addStretch(1);
    showPermissions();

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &SettingsView::pollTick);
    connect(m_trust, &AccessibilityTrustCache::answered, this, &SettingsView::showPermissions);
}

SettingsView::~SettingsView() = default;

void SettingsView::pollTick()
{
    m_trust->refresh();
    m_screenRecording = m_services.ports.capture.hasCapturePermission();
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

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::color(ThemeColor::Paper, this));
}

void SettingsView::showPermissions()
{
    m_permissions->setGranted(m_trust->isEnabled(), m_screenRecording);
}

} // namespace sayloft
