/*
 * Loads every reading setting from the defaults store into members at construction and writes each
 * back as its setter runs. Small loaders turn a missing, mistyped or unparsable value into a
 * fallback. Storers pick the stored form: text, bool, array, or JSON held as bytes. Every setter
 * assigns, emits its signal, then stores. The symbol and pronunciation setters also push the
 * result into the core's process-wide state, which the constructor does once at its end.
 */
#include "settings/ReadingSettings.h"

#include "defaults/Defaults.h"

#include "Json.h"
#include "SpeechCleanup.h"

#include <nlohmann/json.hpp>

namespace sayloft {

namespace {

// These strings are the stored keys; renaming one makes an existing user's value read as absent.
constexpr std::string_view kVoiceIdentifierKey = "voiceIdentifier";
constexpr std::string_view kPaceKey = "pace";
constexpr std::string_view kReadHotkeyKey = "readHotkey";
constexpr std::string_view kHoldKeyKey = "holdKey";
constexpr std::string_view kPauseHotkeyKey = "pauseHotkey";
constexpr std::string_view kStopHotkeyKey = "stopHotkey";
constexpr std::string_view kExclusionsKey = "exclusions";
constexpr std::string_view kShowPlayerKey = "showPlayerPanel";
constexpr std::string_view kReadFromTextCursorKey = "readFromTextCursor";
constexpr std::string_view kDiagnosticsEnabledKey = "diagnosticsEnabled";
constexpr std::string_view kElevenEnabledKey = "elevenEnabled";
constexpr std::string_view kElevenVoiceIDKey = "elevenVoiceID";
constexpr std::string_view kElevenVoiceNameKey = "elevenVoiceName";
constexpr std::string_view kElevenModelKey = "elevenModel";
constexpr std::string_view kPremiumEnabledKey = "premiumEnabled";
constexpr std::string_view kPremiumVoiceIDKey = "premiumVoiceID";
constexpr std::string_view kPremiumVoiceNameKey = "premiumVoiceName";
constexpr std::string_view kSkipSymbolsKey = "skipSymbols";
constexpr std::string_view kSpeakOtherLanguagesKey = "speakOtherLanguages";
constexpr std::string_view kInstantStartKey = "instantStart";
constexpr std::string_view kSaveHotkeyKey = "saveHotkey";
constexpr std::string_view kPronunciationsKey = "pronunciations";
constexpr std::string_view kSharedPronunciationsKey = "sharedPronunciations";
constexpr std::string_view kUseSharedPronunciationsKey = "useSharedPronunciations";
constexpr std::string_view kSharePronunciationsKey = "sharePronunciations";
constexpr std::string_view kAppVoicesKey = "appVoices";

// Used when no model is stored, when the stored value is not a string, and in place of the retired
// id.
constexpr std::string_view kDefaultElevenModel = "eleven_v4_turbo";
// An older model id that the service retired; it reads as the current default.
constexpr std::string_view kRetiredElevenModel = "eleven_flash_v2_5";

// ---- reading

std::optional<std::string> loadString(const Defaults& defaults, std::string_view key)
{
    // A value of another type reads as nothing, the same as an absent key.
    const auto value = defaults.value(key);
    if (const auto* text = value ? value->get<std::string>() : nullptr) {
        return *text;
    }
    return std::nullopt;
}

// The stored boolean, or the fallback when the key holds anything else or nothing.
bool loadStrictBool(const Defaults& defaults, std::string_view key, bool fallback)
{
    const auto value = defaults.value(key);
    if (const auto* flag = value ? value->get<bool>() : nullptr) {
        return *flag;
    }
    return fallback;
}

// The JSON document held as bytes under the key; nothing for no bytes, zero bytes or broken JSON.
std::optional<nlohmann::json> loadJsonData(const Defaults& defaults, std::string_view key)
{
    const auto value = defaults.value(key);
    const auto* data = value ? value->get<DefaultsBytes>() : nullptr;
    // Zero bytes read as nothing here, which loadOptionalCombo turns into a shortcut that is off.
    if (!data || data->bytes.empty()) {
        return std::nullopt;
    }
    return Json::parse(data->bytes);
}

std::optional<HotkeyCombo> loadCombo(const Defaults& defaults, std::string_view key)
{
    const auto json = loadJsonData(defaults, key);
    // A document that HotkeyCombo::fromJson rejects also gives nothing.
    return json ? HotkeyCombo::fromJson(*json) : std::nullopt;
}

// An optional shortcut: the default while the key is absent; once it holds anything, what it holds
// (zero bytes or an unreadable combo mean the shortcut is off).
std::optional<HotkeyCombo> loadOptionalCombo(
    const Defaults& defaults, std::string_view key, const HotkeyCombo& fallback)
{
    // Presence is tested before parsing: an absent key gives the fallback, and a present one gives
    // whatever it decodes to. Example: no holdKey key gives the first hold-key preset, zero bytes
    // give nothing, and a stored combo gives that combo.
    if (!defaults.value(key)) {
        return fallback;
    }
    return loadCombo(defaults, key);
}

std::vector<std::string> loadStringArray(const Defaults& defaults, std::string_view key)
{
    const auto value = defaults.value(key);
    // A value that is not an array also gives an empty list.
    const auto* array = value ? value->get<DefaultsArray>() : nullptr;
    if (!array) {
        return {};
    }
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const auto& element : *array) {
        const auto* text = element.get<std::string>();
        if (!text) {
            return {}; // one element of another kind makes the whole list unreadable
        }
        strings.push_back(*text);
    }
    return strings;
}

std::vector<PronunciationRule> loadRules(const Defaults& defaults, std::string_view key)
{
    const auto json = loadJsonData(defaults, key);
    auto rules = json ? pronunciationRulesFromJson(*json) : std::nullopt;
    // Missing, broken or rejected rule lists all read as an empty list.
    return rules ? std::move(*rules) : std::vector<PronunciationRule> {};
}

std::vector<AppVoiceRule> loadAppVoices(const Defaults& defaults, std::string_view key)
{
    const auto json = loadJsonData(defaults, key);
    auto rules = json ? AppVoiceRule::listFromJson(*json) : std::nullopt;
    return rules ? std::move(*rules) : std::vector<AppVoiceRule> {};
}

PacePreset loadPace(const Defaults& defaults)
{
    const auto raw = loadString(defaults, kPaceKey);
    const auto pace = raw ? pacePresetFromString(*raw) : std::nullopt;
    // A stored pace string that pacePresetFromString does not know reads as Normal.
    return pace.value_or(PacePreset::Normal);
}

std::string loadElevenModel(const Defaults& defaults)
{
    auto model = loadString(defaults, kElevenModelKey);
    // The retired id is replaced in memory only; the stored value stays until setElevenModel
    // writes another.
    if (!model || *model == kRetiredElevenModel) {
        return std::string(kDefaultElevenModel);
    }
    return std::move(*model);
}

// ---- writing

void storeString(Defaults& defaults, std::string_view key, const std::optional<std::string>& text)
{
    if (text) {
        defaults.setValue(key, *text);
    } else {
        // Removing the key makes the next start read it as nothing again.
        defaults.remove(key);
    }
}

// A shortcut is always written, as the JSON of the combo or as zero bytes for "off", so that an
// optional shortcut the user turned off stays off instead of falling back to its default.
void storeCombo(Defaults& defaults, std::string_view key, const std::optional<HotkeyCombo>& combo)
{
    defaults.setValue(key, DefaultsBytes { combo ? Json::dump(combo->toJson()) : std::string() });
}

void storeJson(Defaults& defaults, std::string_view key, const nlohmann::json& json)
{
    // The JSON is stored as bytes, the form loadJsonData reads back.
    defaults.setValue(key, DefaultsBytes { Json::dump(json) });
}

} // namespace

ReadingSettings::ReadingSettings(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // The keys are read in a fixed order; nothing is written.
    m_voiceIdentifier = loadString(defaults, kVoiceIdentifierKey);
    m_pace = loadPace(defaults);
    // The read shortcut falls back to the first read preset when absent or unreadable, so it is
    // never empty.
    m_readHotkey = loadCombo(defaults, kReadHotkeyKey).value_or(HotkeyCombo::readPresets().front());
    m_holdKey = loadOptionalCombo(defaults, kHoldKeyKey, HotkeyCombo::holdKeyPresets().front());
    m_pauseHotkey = loadOptionalCombo(defaults, kPauseHotkeyKey, HotkeyCombo::pausePresets().front());
    // The stop shortcut has no fallback: absent and unreadable both leave it off.
    m_stopHotkey = loadCombo(defaults, kStopHotkeyKey);
    m_exclusions = loadStringArray(defaults, kExclusionsKey);
    // loadStrictBool supplies a fallback for a missing or non-boolean value; these fallbacks match
    // the member initialisers in the header.
    m_showPlayer = loadStrictBool(defaults, kShowPlayerKey, false);
    m_readFromTextCursor = loadStrictBool(defaults, kReadFromTextCursorKey, false);
    // These flags go through Defaults::boolValue instead, called with the key alone.
    m_diagnosticsEnabled = defaults.boolValue(kDiagnosticsEnabledKey);
    m_elevenEnabled = defaults.boolValue(kElevenEnabledKey);
    m_elevenVoiceID = loadString(defaults, kElevenVoiceIDKey);
    m_elevenVoiceName = loadString(defaults, kElevenVoiceNameKey);
    m_elevenModel = loadElevenModel(defaults);
    m_premiumEnabled = defaults.boolValue(kPremiumEnabledKey);
    m_premiumVoiceID = loadString(defaults, kPremiumVoiceIDKey);
    m_premiumVoiceName = loadString(defaults, kPremiumVoiceNameKey);
    m_skipSymbols = loadStrictBool(defaults, kSkipSymbolsKey, true);
    m_speakOtherLanguages = loadStrictBool(defaults, kSpeakOtherLanguagesKey, true);
    m_instantStart = loadStrictBool(defaults, kInstantStartKey, true);
    m_saveHotkey = loadOptionalCombo(defaults, kSaveHotkeyKey, HotkeyCombo::savePresets().front());
    // The own and shared lists come from separate keys; one unreadable list becomes empty without
    // touching the other.
    m_pronunciations = loadRules(defaults, kPronunciationsKey);
    m_sharedPronunciations = loadRules(defaults, kSharedPronunciationsKey);
    m_useSharedPronunciations = loadStrictBool(defaults, kUseSharedPronunciationsKey, true);
    m_sharePronunciations = defaults.boolValue(kSharePronunciationsKey);
    m_appVoices = loadAppVoices(defaults, kAppVoicesKey);

    // The core's switches are set from the loaded values, so they agree with the settings before
    // any setter runs.
    SpeechCleanup::setEnabled(m_skipSymbols);
    applyPronunciations();
}

void ReadingSettings::setVoiceIdentifier(std::optional<std::string> voice)
{
    m_voiceIdentifier = std::move(voice);
    // The signal goes before the store, as in every setter, so a slot that reads the getter
    // already sees the new value.
    emit voiceIdentifierChanged();
    storeString(m_defaults, kVoiceIdentifierKey, m_voiceIdentifier);
}

void ReadingSettings::setPace(PacePreset pace)
{
    m_pace = pace;
    emit paceChanged();
    // Stored as the text of toString, which loadPace reads back through pacePresetFromString.
    m_defaults.setValue(kPaceKey, std::string(toString(pace)));
}

void ReadingSettings::setReadHotkey(HotkeyCombo combo)
{
    m_readHotkey = std::move(combo);
    emit readHotkeyChanged();
    storeCombo(m_defaults, kReadHotkeyKey, m_readHotkey);
}

void ReadingSettings::setHoldKey(std::optional<HotkeyCombo> combo)
{
    m_holdKey = std::move(combo);
    emit holdKeyChanged();
    // Turning the hold key off stores zero bytes rather than removing the key, so the next start
    // keeps it off instead of restoring the preset.
    storeCombo(m_defaults, kHoldKeyKey, m_holdKey);
}

void ReadingSettings::setPauseHotkey(std::optional<HotkeyCombo> combo)
{
    m_pauseHotkey = std::move(combo);
    emit pauseHotkeyChanged();
    storeCombo(m_defaults, kPauseHotkeyKey, m_pauseHotkey);
}

void ReadingSettings::setStopHotkey(std::optional<HotkeyCombo> combo)
{
    m_stopHotkey = std::move(combo);
    emit stopHotkeyChanged();
    storeCombo(m_defaults, kStopHotkeyKey, m_stopHotkey);
}

void ReadingSettings::setSaveHotkey(std::optional<HotkeyCombo> combo)
{
    m_saveHotkey = std::move(combo);
    emit saveHotkeyChanged();
    storeCombo(m_defaults, kSaveHotkeyKey, m_saveHotkey);
}

void ReadingSettings::setExclusions(std::vector<std::string> exclusions)
{
    m_exclusions = std::move(exclusions);
    emit exclusionsChanged();
    // The strings are copied into a DefaultsArray, the form loadStringArray reads.
    m_defaults.setValue(kExclusionsKey, DefaultsArray(m_exclusions.begin(), m_exclusions.end()));
}

void ReadingSettings::setShowPlayer(bool show)
{
    m_showPlayer = show;
    emit showPlayerChanged();
    m_defaults.setValue(kShowPlayerKey, show);
}

void ReadingSettings::setReadFromTextCursor(bool fromTextCursor)
{
    m_readFromTextCursor = fromTextCursor;
    emit readFromTextCursorChanged();
    m_defaults.setValue(kReadFromTextCursorKey, fromTextCursor);
}

void ReadingSettings::setDiagnosticsEnabled(bool enabled)
{
    m_diagnosticsEnabled = enabled;
    emit diagnosticsEnabledChanged();
    m_defaults.setValue(kDiagnosticsEnabledKey, enabled);
}

void ReadingSettings::setElevenEnabled(bool enabled)
{
    m_elevenEnabled = enabled;
    emit elevenEnabledChanged();
    m_defaults.setValue(kElevenEnabledKey, enabled);
}

void ReadingSettings::setElevenVoiceID(std::optional<std::string> voiceID)
{
    m_elevenVoiceID = std::move(voiceID);
    emit elevenVoiceIDChanged();
    storeString(m_defaults, kElevenVoiceIDKey, m_elevenVoiceID);
}

void ReadingSettings::setElevenVoiceName(std::optional<std::string> name)
{
    m_elevenVoiceName = std::move(name);
    emit elevenVoiceNameChanged();
    storeString(m_defaults, kElevenVoiceNameKey, m_elevenVoiceName);
}

void ReadingSettings::setElevenModel(std::string model)
{
    m_elevenModel = std::move(model);
    emit elevenModelChanged();
    // Stored as given; a retired id set here is mapped to the default only at the next start.
    m_defaults.setValue(kElevenModelKey, m_elevenModel);
}

void ReadingSettings::setPremiumEnabled(bool enabled)
{
    m_premiumEnabled = enabled;
    emit premiumEnabledChanged();
    m_defaults.setValue(kPremiumEnabledKey, enabled);
}

void ReadingSettings::setPremiumVoiceID(std::optional<std::string> voiceID)
{
    m_premiumVoiceID = std::move(voiceID);
    emit premiumVoiceIDChanged();
    storeString(m_defaults, kPremiumVoiceIDKey, m_premiumVoiceID);
}

void ReadingSettings::setPremiumVoiceName(std::optional<std::string> name)
{
    m_premiumVoiceName = std::move(name);
    emit premiumVoiceNameChanged();
    storeString(m_defaults, kPremiumVoiceNameKey, m_premiumVoiceName);
}

void ReadingSettings::setInstantStart(bool instant)
{
    m_instantStart = instant;
    emit instantStartChanged();
    m_defaults.setValue(kInstantStartKey, instant);
}

void ReadingSettings::setSkipSymbols(bool skip)
{
    m_skipSymbols = skip;
    emit skipSymbolsChanged();
    m_defaults.setValue(kSkipSymbolsKey, skip);
    // The cleanup switch follows the setting on every assignment, after it is stored.
    SpeechCleanup::setEnabled(skip);
}

void ReadingSettings::setSpeakOtherLanguages(bool speak)
{
    m_speakOtherLanguages = speak;
    emit speakOtherLanguagesChanged();
    m_defaults.setValue(kSpeakOtherLanguagesKey, speak);
}

void ReadingSettings::setPronunciations(std::vector<PronunciationRule> rules)
{
    m_pronunciations = std::move(rules);
    emit pronunciationsChanged();
    storeJson(m_defaults, kPronunciationsKey, toJson(m_pronunciations));
    // The merged list is rebuilt after every change to either rule list.
    applyPronunciations();
}

void ReadingSettings::setSharedPronunciations(std::vector<PronunciationRule> rules)
{
    m_sharedPronunciations = std::move(rules);
    emit sharedPronunciationsChanged();
    storeJson(m_defaults, kSharedPronunciationsKey, toJson(m_sharedPronunciations));
    applyPronunciations();
}

void ReadingSettings::setUseSharedPronunciations(bool use)
{
    m_useSharedPronunciations = use;
    emit useSharedPronunciationsChanged();
    m_defaults.setValue(kUseSharedPronunciationsKey, use);
    // Toggling the shared rules rebuilds the merged list with or without them.
    applyPronunciations();
}

void ReadingSettings::setSharePronunciations(bool share)
{
    m_sharePronunciations = share;
    emit sharePronunciationsChanged();
    // Sharing does not enter the merged list, so nothing is rebuilt.
    m_defaults.setValue(kSharePronunciationsKey, share);
}

void ReadingSettings::setAppVoices(std::vector<AppVoiceRule> rules)
{
    m_appVoices = std::move(rules);
    emit appVoicesChanged();
    // The whole list is stored as one JSON document through AppVoiceRule::toJson.
    storeJson(m_defaults, kAppVoicesKey, AppVoiceRule::toJson(m_appVoices));
}

std::optional<AppVoiceRule> ReadingSettings::appVoice(const std::optional<std::string>& bundleID) const
{
    if (!bundleID) {
        // No id means no rule, even when a rule's bundleID is empty.
        return std::nullopt;
    }
    for (const auto& rule : m_appVoices) {
        // Exact comparison; with duplicate ids the earliest rule wins.
        if (rule.bundleID == *bundleID) {
            return rule;
        }
    }
    return std::nullopt;
}

void ReadingSettings::setMeasuredWPM(MeasuredWPM measured)
{
    m_measuredWPM = std::move(measured);
    emit measuredWPMChanged();
}

// The user's own rules win over shared ones for the same word; the core compiles the result.
void ReadingSettings::applyPronunciations()
{
    // A static empty list lets the shared argument stay a reference when shared rules are off.
    static const std::vector<PronunciationRule> kNoRules;
    Pronunciations::setRules(
        Pronunciations::combined(m_pronunciations, m_useSharedPronunciations ? m_sharedPronunciations : kNoRules));
}

} // namespace sayloft
