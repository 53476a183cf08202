#pragma once

#include "HotkeyCombo.h"
#include "PacePreset.h"
#include "Pronunciations.h"
#include "settings/AppVoiceRule.h"

#include <QObject>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class Defaults;

// Every user setting, each a property whose assignment is published (its change signal, sent on
// every assignment, even of the same value) and then written at once to its key in the standard
// defaults domain. Construction reads every key and writes none: defaults and replacements for
// unreadable values stay in memory until the property is next assigned. Two settings drive the
// core's process-wide switches: skipSymbols (the speech cleanup) and the three pronunciation
// settings (the merged rule list). Texts are UTF-8. Main thread only; created once per run by the
// launch sequence and passed by reference; the defaults outlive it.
class ReadingSettings : public QObject
{
    Q_OBJECT

public:
    using MeasuredWPM = std::map<PacePreset, int>;

    explicit ReadingSettings(Defaults& defaults, QObject* parent = nullptr);

    // The system voice; nothing for the system's default voice.
    const std::optional<std::string>& voiceIdentifier() const { return m_voiceIdentifier; }
    void setVoiceIdentifier(std::optional<std::string> voice);
    PacePreset pace() const { return m_pace; }
    void setPace(PacePreset pace);

    // Shortcuts: the read shortcut is always set; nothing turns the others off.
    const HotkeyCombo& readHotkey() const { return m_readHotkey; }
    void setReadHotkey(HotkeyCombo combo);
    const std::optional<HotkeyCombo>& holdKey() const { return m_holdKey; }
    void setHoldKey(std::optional<HotkeyCombo> combo);
    const std::optional<HotkeyCombo>& pauseHotkey() const { return m_pauseHotkey; }
    void setPauseHotkey(std::optional<HotkeyCombo> combo);
    const std::optional<HotkeyCombo>& stopHotkey() const { return m_stopHotkey; }
    void setStopHotkey(std::optional<HotkeyCombo> combo);
    const std::optional<HotkeyCombo>& saveHotkey() const { return m_saveHotkey; }
    void setSaveHotkey(std::optional<HotkeyCombo> combo);

    // Desktop-file ids of the applications the user excluded from reading.
    const std::vector<std::string>& exclusions() const { return m_exclusions; }
    void setExclusions(std::vector<std::string> exclusions);
    bool showPlayer() const { return m_showPlayer; }
    void setShowPlayer(bool show);
    // Readings start from the text cursor of the focused text instead of the pointer (X11 only: a
    // Wayland session always reads so, outside windows of its X server the pointer is over).
    bool readFromTextCursor() const { return m_readFromTextCursor; }
    void setReadFromTextCursor(bool fromTextCursor);
    bool diagnosticsEnabled() const { return m_diagnosticsEnabled; }
    void setDiagnosticsEnabled(bool enabled);

    // The online voice, reached with the user's own key.
    bool elevenEnabled() const { return m_elevenEnabled; }
    void setElevenEnabled(bool enabled);
    const std::optional<std::string>& elevenVoiceID() const { return m_elevenVoiceID; }
    void setElevenVoiceID(std::optional<std::string> voiceID);
    const std::optional<std::string>& elevenVoiceName() const { return m_elevenVoiceName; }
    void setElevenVoiceName(std::optional<std::string> name);
    const std::string& elevenModel() const { return m_elevenModel; }
    void setElevenModel(std::string model);

    // The online voice, reached through the product's speech relay.
    bool premiumEnabled() const { return m_premiumEnabled; }
    void setPremiumEnabled(bool enabled);
    const std::optional<std::string>& premiumVoiceID() const { return m_premiumVoiceID; }
    void setPremiumVoiceID(std::optional<std::string> voiceID);
    const std::optional<std::string>& premiumVoiceName() const { return m_premiumVoiceName; }
    void setPremiumVoiceName(std::optional<std::string> name);

    bool instantStart() const { return m_instantStart; }
    void setInstantStart(bool instant);
    // Also sets the speech cleanup's switch.
    bool skipSymbols() const { return m_skipSymbols; }
    void setSkipSymbols(bool skip);
    // Whether the system voice hands text in another language to a voice of that language.
    bool speakOtherLanguages() const { return m_speakOtherLanguages; }
    void setSpeakOtherLanguages(bool speak);

    // Pronunciation fixes: the user's own, those fetched from the web service, and whether to use
    // the fetched ones. Each assignment also replaces the core's merged rule list.
    const std::vector<PronunciationRule>& pronunciations() const { return m_pronunciations; }
    void setPronunciations(std::vector<PronunciationRule> rules);
    const std::vector<PronunciationRule>& sharedPronunciations() const { return m_sharedPronunciations; }
    void setSharedPronunciations(std::vector<PronunciationRule> rules);
    bool useSharedPronunciations() const { return m_useSharedPronunciations; }
    void setUseSharedPronunciations(bool use);
    bool sharePronunciations() const { return m_sharePronunciations; }
    void setSharePronunciations(bool share);

    const std::vector<AppVoiceRule>& appVoices() const { return m_appVoices; }
    void setAppVoices(std::vector<AppVoiceRule> rules);
    // The first rule, in list order, whose bundleID equals the given id exactly; nothing without an id.
    std::optional<AppVoiceRule> appVoice(const std::optional<std::string>& bundleID) const;

    // Words per minute measured for the current voice; kept in memory only, empty at every start.
    const MeasuredWPM& measuredWPM() const { return m_measuredWPM; }
    void setMeasuredWPM(MeasuredWPM measured);

signals:
    void voiceIdentifierChanged();
    void paceChanged();
    void readHotkeyChanged();
    void holdKeyChanged();
    void pauseHotkeyChanged();
    void stopHotkeyChanged();
    void exclusionsChanged();
    void showPlayerChanged();
    void readFromTextCursorChanged();
    void diagnosticsEnabledChanged();
    void elevenEnabledChanged();
    void elevenVoiceIDChanged();
    void elevenVoiceNameChanged();
    void elevenModelChanged();
    void premiumEnabledChanged();
    void premiumVoiceIDChanged();
    void premiumVoiceNameChanged();
    void instantStartChanged();
    void skipSymbolsChanged();
    void speakOtherLanguagesChanged();
    void saveHotkeyChanged();
    void pronunciationsChanged();
    void sharedPronunciationsChanged();
    void useSharedPronunciationsChanged();
    void sharePronunciationsChanged();
    void appVoicesChanged();
    void measuredWPMChanged();

private:
    void applyPronunciations();

    Defaults& m_defaults;
    std::optional<std::string> m_voiceIdentifier;
    PacePreset m_pace = PacePreset::Normal;
    HotkeyCombo m_readHotkey;
    std::optional<HotkeyCombo> m_holdKey;
    std::optional<HotkeyCombo> m_pauseHotkey;
    std::optional<HotkeyCombo> m_stopHotkey;
    std::vector<std::string> m_exclusions;
    bool m_showPlayer = false;
    bool m_readFromTextCursor = false;
    bool m_diagnosticsEnabled = false;
    bool m_elevenEnabled = false;
    std::optional<std::string> m_elevenVoiceID;
    std::optional<std::string> m_elevenVoiceName;
    std::string m_elevenModel;
    bool m_premiumEnabled = false;
    std::optional<std::string> m_premiumVoiceID;
    std::optional<std::string> m_premiumVoiceName;
    bool m_instantStart = true;
    bool m_skipSymbols = true;
    bool m_speakOtherLanguages = true;
    std::optional<HotkeyCombo> m_saveHotkey;
    std::vector<PronunciationRule> m_pronunciations;
    std::vector<PronunciationRule> m_sharedPronunciations;
    bool m_useSharedPronunciations = true;
    bool m_sharePronunciations = false;
    std::vector<AppVoiceRule> m_appVoices;
    MeasuredWPM m_measuredWPM;
};

} // namespace sayloft
