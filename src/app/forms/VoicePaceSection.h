#pragma once

#include "PacePreset.h"
#include "forms/SettingsSections.h"
#include "speech/SpeechSynthesizer.h"

#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QPushButton;

namespace sayloft {

class PaceCalibrator;

// The settings form's "Voice & pace" section: the voice and pace pickers, "Test Voice", the
// words-per-minute measurement and its caption. A change of pace is pushed into the reading at once;
// a change of voice waits for the next reading. Main thread; owned by the form.
class VoicePaceSection final : public QWidget
{
    Q_OBJECT

public:
    // `voices`: what the voice picker offers, taken once when the form is made.
    VoicePaceSection(const SettingsServices& services, std::vector<VoiceInfo> voices, QWidget* parent = nullptr);
    ~VoicePaceSection() override;

    // "System Default", then "name — language · quality" for each voice.
    static QStringList voiceLabels(const std::vector<VoiceInfo>& voices);
    // The preset's label, with " (n wpm)" when a speed was measured for it.
    static QString paceLabel(PacePreset preset, const std::map<PacePreset, int>& measured);

    bool isMeasuring() const { return m_measuring; }

private:
    void showVoice();
    void showPace();
    void showMeasured();
    void measure();
    void setMeasuring(bool measuring);

    SettingsServices m_services;
    std::vector<VoiceInfo> m_voices;
    // Shared with a running measurement, which ends and stores its result even when the form is
    // gone before it.
    std::shared_ptr<PaceCalibrator> m_calibrator;
    PacePreset m_pace; // the last pace seen, so that only a real change pushes the speech settings
    bool m_measuring = false;
    QComboBox* m_voice;
    QComboBox* m_paceBox;
    QPushButton* m_measure;
};

} // namespace sayloft
