#pragma once

#include "dashboard/FormPage.h"
#include "speech/SpeechSynthesizer.h"
#include "voices/VoiceRow.h"

#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace sayloft {

struct DashboardContext;
class FormSection;
class PaceMeasurer;
class ThemedLabel;

// The dashboard's Voices page, one form about how text is spoken: the notice of a newly adopted
// natural voice, the pace with its measured words a minute, "Try it" and the slider, the relay
// voices (while the web service is configured), the ElevenLabs card, a short list of system voices
// with samples, and the per-application voices. The system voices are listed again when the page
// is shown and when the speech layer says its voices changed; the pace is measured for the chosen
// voice when the page is shown and whenever that voice changes. Main thread; built by the dashboard
// each time the page is shown.
class VoicesPage final : public FormPage
{
    Q_OBJECT

public:
    static constexpr int kFeaturedVoices = 6;

    explicit VoicesPage(const DashboardContext& context, QWidget* parent = nullptr);
    ~VoicesPage() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeNotice(QWidget* parent);
    QWidget* makeSpeed(QWidget* parent);
    QWidget* makeSystemVoices(QWidget* parent);
    // Lists the featured system voices anew.
    void refreshVoices();
    void updateSubtitle();
    void updateNotice();
    void updatePace();
    void updateSystemHeader();
    void updateSystemRows();
    std::vector<VoiceRow::Values> systemRowValues();

    const DashboardContext& m_context;
    PaceMeasurer* m_measurer = nullptr;
    QWidget* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_paceLabel = nullptr;
    QLabel* m_wordsPerMinute = nullptr;
    QWidget* m_measuring = nullptr; // the spinner while measuring
    QSlider* m_slider = nullptr;
    FormSection* m_systemSection = nullptr;
    std::vector<VoiceInfo> m_voices;
    std::vector<VoiceRow*> m_systemRows;
    bool m_hasNatural = false;
};

} // namespace sayloft
