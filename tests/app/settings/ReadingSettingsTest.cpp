/*
 * Tests ReadingSettings, which reads each setting from a Defaults store at construction and
 * exposes it through getters. Each assignment emits a change signal and then writes its key to the
 * standard domain. The everyKey table pairs each key with stored values of many kinds and the text
 * its getter should show, so one loop covers tolerant reading and checks that construction writes
 * nothing. Other tests cover reading values back after a restart and measured words per minute
 * kept in memory. They also cover how the settings drive the process-wide SpeechCleanup switch and
 * Pronunciations rule list, which the fixture resets after each test.
 */
#include "settings/ReadingSettings.h"

#include "defaults/FakeDefaults.h"
#include "defaults/JsonFileDefaults.h"
#include "defaults/UserFolders.h"

#include "Json.h"
#include "SpeechCleanup.h"
#include "Uuid.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <sys/stat.h>

using namespace sayloft;

namespace {

using Voice = AppVoiceRule::Voice;

// Each rule gets a fresh id from createUuid, so rules sharing a word are still separate entries.
PronunciationRule rule(std::u16string word, std::u16string sayAs)
{
    return { createUuid(), std::move(word), std::move(sayAs) };
}

// Serialises JSON into the bytes form that hotkeys, rule lists and app voices are stored in.
DefaultsBytes jsonBytes(const nlohmann::json& json)
{
    return { Json::dump(json) };
}

// Stores the given text as it stands, used for malformed or hand-written JSON.
DefaultsBytes jsonBytes(const char* text)
{
    return { text };
}

// The describe overloads turn every getter's result into text so one Reader type fits every key.
// Absent reads as none and present text is quoted, so an empty string shows as "" and stays
// distinct from none.
std::string describe(const std::optional<std::string>& text)
{
    return text ? "\"" + *text + "\"" : "none";
}

std::string describe(const std::optional<HotkeyCombo>& combo)
{
    return combo ? combo->display : "none";
}

std::string describe(bool flag)
{
    return flag ? "true" : "false";
}

// Joins items inside brackets: {"a","b"} gives [a,b]. The comma goes in once text holds more than
// the opening bracket.
std::string describe(const std::vector<std::string>& list)
{
    std::string text = "[";
    for (const auto& item : list) {
        text += (text.size() > 1 ? "," : "") + item;
    }
    return text + "]";
}

// Lists rules by word only, narrowing each UTF-16 unit to one char; the table words are plain
// ASCII.
std::string describe(const std::vector<PronunciationRule>& rules)
{
    std::vector<std::string> words;
    for (const auto& r : rules) {
        words.push_back(std::string(r.word.begin(), r.word.end()));
    }
    return describe(words);
}

std::string describe(const std::vector<AppVoiceRule>& rules)
{
    std::vector<std::string> ids;
    for (const auto& r : rules) {
        ids.push_back(r.bundleID);
    }
    return describe(ids);
}

class ReadingSettingsTest : public ::testing::Test
{
protected:
    // SpeechCleanup and Pronunciations are process-wide and change whenever settings are built or
    // assigned. Restoring cleanup on and an empty rule list keeps each test from seeing the last
    // one's state.
    void TearDown() override
    {
        SpeechCleanup::setEnabled(true);
        Pronunciations::setRules({});
    }
};

// How each property reads, as text, so that one table can cover every key.
using Reader = std::function<std::string(const ReadingSettings&)>;

// One key under test: its name in the standard domain, how to show its reading, and pairs of
// stored value and expected reading.
struct KeyCase
{
    std::string key;
    Reader read;
    // Stored value (nothing = absent) and the reading expected from it.
    std::vector<std::pair<std::optional<DefaultsValue>, std::string>> cases;
};

// Builds the table of every key with the stored values each must cope with. The helper lambdas
// supply shared sets of rows, one set per kind of reading, while the keys with their own rules get
// rows written out in full.
std::vector<KeyCase> everyKey()
{
    // Stores a combo the way the settings do, as JSON bytes from HotkeyCombo::toJson.
    const auto validCombo = [](std::uint32_t keyCode, std::uint32_t modifiers, const char* display) {
        return DefaultsValue(jsonBytes(HotkeyCombo { keyCode, modifiers, display }.toJson()));
    };
    // Empty bytes: the same value that setHoldKey(nullopt) writes to switch a shortcut off.
    const DefaultsValue zeroBytes(DefaultsBytes {});
    // JSON cut off after a comma, so it cannot be parsed.
    const DefaultsValue brokenJson(jsonBytes("{\"keyCode\": 15,"));
    // Parses, but has no display field; every combo reader treats it as unreadable.
    const DefaultsValue noDisplay(jsonBytes(R"({"keyCode":15,"modifiers":768})"));
    const DefaultsValue someText("fast");

    // A stored string reads back as is, empty included. Numbers, bytes and broken JSON read as
    // none.
    const auto optionalText = [&](const char* key, auto getter) {
        return KeyCase { key, [getter](const ReadingSettings& s) { return describe((s.*getter)()); },
            { { std::nullopt, "none" }, { DefaultsValue("v-1"), "\"v-1\"" }, { DefaultsValue(""), "\"\"" },
                { DefaultsValue(5), "none" }, { zeroBytes, "none" }, { brokenJson, "none" } } };
    };
    // Only a stored true or false counts. Strings, numbers and bytes all read as the fallback, so
    // showPlayerPanel falls back to false and instantStart to true.
    const auto strictBool = [&](const char* key, auto getter, bool fallback) {
        const std::string f = describe(fallback);
        return KeyCase { key, [getter](const ReadingSettings& s) { return describe((s.*getter)()); },
            { { std::nullopt, f }, { DefaultsValue(true), "true" }, { DefaultsValue(false), "false" },
                { DefaultsValue("YES"), f }, { DefaultsValue("no"), f }, { DefaultsValue(1), f },
                { DefaultsValue(0), f }, { zeroBytes, f } } };
    };
    // Strings and numbers are converted: "YES" and " 1" read true, "no" false, 2 true and 0.0
    // false. Absent and empty bytes read false.
    const auto plainBool = [&](const char* key, auto getter) {
        return KeyCase { key, [getter](const ReadingSettings& s) { return describe((s.*getter)()); },
            { { std::nullopt, "false" }, { DefaultsValue(true), "true" }, { DefaultsValue(false), "false" },
                { DefaultsValue("YES"), "true" }, { DefaultsValue(" 1"), "true" }, { DefaultsValue("no"), "false" },
                { DefaultsValue(2), "true" }, { DefaultsValue(0.0), "false" }, { zeroBytes, "false" } } };
    };
    // Shortcuts that are on by default: absent gives the default, anything unreadable turns them off.
    const auto optionalCombo = [&](const char* key, auto getter, const char* fallback) {
        return KeyCase { key, [getter](const ReadingSettings& s) { return describe((s.*getter)()); },
            { { std::nullopt, fallback }, { validCombo(97, 0, "F6"), "F6" }, { someText, "none" },
                { zeroBytes, "none" }, { brokenJson, "none" }, { noDisplay, "none" } } };
    };
    // The second element of secondBroken has only id and word. The whole list then reads as empty
    // rather than keeping the good first rule.
    const auto ruleList = [&](const char* key, auto getter) {
        const auto good = jsonBytes(toJson(std::vector { rule(u"nginx", u"engine x"), rule(u"SQL", u"sequel") }));
        const auto secondBroken = jsonBytes(nlohmann::json::array(
            { toJson(rule(u"nginx", u"engine x")), { { "id", createUuid() }, { "word", "SQL" } } }));
        return KeyCase { key, [getter](const ReadingSettings& s) { return describe((s.*getter)()); },
            { { std::nullopt, "[]" }, { good, "[nginx,SQL]" }, { secondBroken, "[]" },
                { DefaultsValue(DefaultsArray {}), "[]" }, { zeroBytes, "[]" }, { brokenJson, "[]" } } };
    };
    // readHotkey returns a plain HotkeyCombo, not an optional, so bad data falls back to the
    // default instead of none.
    const auto comboText = [](const HotkeyCombo& combo) { return combo.display; };

    using S = ReadingSettings;
    // pace matches exactly, so "Fast" and "fast " read as normal. elevenModel swaps
    // eleven_flash_v2_5 and non-strings for eleven_v4_turbo but keeps an empty string. exclusions
    // read as empty unless every element is a string. An appVoices entry whose voice holds two
    // kinds at once empties the list.
    return {
        optionalText("voiceIdentifier", &S::voiceIdentifier),
        { "pace", [](const S& s) { return std::string(toString(s.pace())); },
            { { std::nullopt, "normal" }, { DefaultsValue("fast"), "fast" }, { DefaultsValue("veryFast"), "veryFast" },
                { DefaultsValue("Fast"), "normal" }, { DefaultsValue("fast "), "normal" },
                { DefaultsValue(3), "normal" }, { zeroBytes, "normal" }, { brokenJson, "normal" } } },
        { "readHotkey", [comboText](const S& s) { return comboText(s.readHotkey()); },
            { { std::nullopt, "⇧⌘R" }, { validCombo(15, 6144, "⌃⌥R"), "⌃⌥R" }, { someText, "⇧⌘R" },
                { zeroBytes, "⇧⌘R" }, { brokenJson, "⇧⌘R" }, { noDisplay, "⇧⌘R" } } },
        optionalCombo("holdKey", &S::holdKey, "` (key below Esc)"),
        optionalCombo("pauseHotkey", &S::pauseHotkey, "⌥⇧⌘R"),
        { "stopHotkey", [](const S& s) { return describe(s.stopHotkey()); },
            { { std::nullopt, "none" }, { validCombo(47, 6144, "⌃⌥."), "⌃⌥." }, { someText, "none" },
                { zeroBytes, "none" }, { brokenJson, "none" } } },
        { "exclusions", [](const S& s) { return describe(s.exclusions()); },
            { { std::nullopt, "[]" },
                { DefaultsValue(DefaultsArray { DefaultsValue("firefox"), DefaultsValue("org.gnome.TextEditor") }),
                    "[firefox,org.gnome.TextEditor]" },
                { DefaultsValue(DefaultsArray { DefaultsValue("firefox"), DefaultsValue(1) }), "[]" },
                { DefaultsValue("firefox"), "[]" }, { zeroBytes, "[]" } } },
        strictBool("showPlayerPanel", &S::showPlayer, false),
        plainBool("diagnosticsEnabled", &S::diagnosticsEnabled),
        plainBool("elevenEnabled", &S::elevenEnabled),
        optionalText("elevenVoiceID", &S::elevenVoiceID),
        optionalText("elevenVoiceName", &S::elevenVoiceName),
        { "elevenModel", [](const S& s) { return s.elevenModel(); },
            { { std::nullopt, "eleven_v4_turbo" }, { DefaultsValue("eleven_flash_v2_5"), "eleven_v4_turbo" },
                { DefaultsValue("eleven_multilingual_v2"), "eleven_multilingual_v2" }, { DefaultsValue(""), "" },
                { DefaultsValue(2.5), "eleven_v4_turbo" }, { zeroBytes, "eleven_v4_turbo" } } },
        plainBool("premiumEnabled", &S::premiumEnabled),
        optionalText("premiumVoiceID", &S::premiumVoiceID),
        optionalText("premiumVoiceName", &S::premiumVoiceName),
        strictBool("instantStart", &S::instantStart, true),
        strictBool("skipSymbols", &S::skipSymbols, true),
        strictBool("speakOtherLanguages", &S::speakOtherLanguages, true),
        optionalCombo("saveHotkey", &S::saveHotkey, "⌃⌥S"),
        ruleList("pronunciations", &S::pronunciations),
        ruleList("sharedPronunciations", &S::sharedPronunciations),
        strictBool("useSharedPronunciations", &S::useSharedPronunciations, true),
        plainBool("sharePronunciations", &S::sharePronunciations),
        { "appVoices", [](const S& s) { return describe(s.appVoices()); },
            { { std::nullopt, "[]" },
                { jsonBytes(AppVoiceRule::toJson({ { "firefox", "Firefox", Voice::eleven() } })), "[firefox]" },
                { jsonBytes(R"([{"bundleID":"a","appName":"A","voice":{"eleven":{}}},)"
                            R"({"bundleID":"b","appName":"B","voice":{"apple":{},"eleven":{}}}])"),
                    "[]" },
                { DefaultsValue(DefaultsArray {}), "[]" }, { zeroBytes, "[]" }, { brokenJson, "[]" } } },
    };
}

} // namespace

// The switches are first set against the defaults. An empty FakeDefaults must then give every
// default, and construction must still reset cleanup to on and the rules to empty. No write is
// made and no standard domain is created.
TEST_F(ReadingSettingsTest, FirstRunGivesTheDefaultsAndWritesNothing)
{
    SpeechCleanup::setEnabled(false);
    Pronunciations::setRules({ rule(u"left", u"over") });
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    EXPECT_EQ(settings.voiceIdentifier(), std::nullopt);
    EXPECT_EQ(settings.pace(), PacePreset::Normal);
    EXPECT_EQ(settings.readHotkey(), (HotkeyCombo { 15, 768, "⇧⌘R" }));
    EXPECT_EQ(settings.holdKey(), (HotkeyCombo { 50, 0, "` (key below Esc)" }));
    EXPECT_EQ(settings.pauseHotkey(), (HotkeyCombo { 15, 2816, "⌥⇧⌘R" }));
    EXPECT_EQ(settings.stopHotkey(), std::nullopt);
    EXPECT_EQ(settings.saveHotkey(), (HotkeyCombo { 1, 6144, "⌃⌥S" }));
    EXPECT_TRUE(settings.exclusions().empty());
    EXPECT_FALSE(settings.showPlayer());
    EXPECT_FALSE(settings.diagnosticsEnabled());
    EXPECT_FALSE(settings.elevenEnabled());
    EXPECT_EQ(settings.elevenModel(), "eleven_v4_turbo");
    EXPECT_FALSE(settings.premiumEnabled());
    EXPECT_TRUE(settings.instantStart());
    EXPECT_TRUE(settings.skipSymbols());
    EXPECT_TRUE(settings.pronunciations().empty());
    EXPECT_TRUE(settings.sharedPronunciations().empty());
    EXPECT_TRUE(settings.useSharedPronunciations());
    EXPECT_FALSE(settings.sharePronunciations());
    EXPECT_TRUE(settings.appVoices().empty());
    EXPECT_TRUE(settings.measuredWPM().empty());
    // The core's switches follow the settings from the start.
    EXPECT_TRUE(SpeechCleanup::enabled());
    EXPECT_TRUE(Pronunciations::rules().empty());
    EXPECT_TRUE(defaults.writes().empty());
    EXPECT_EQ(defaults.persistentDomain(Defaults::kStandardDomain), std::nullopt);
}

// Each pair gets a new FakeDefaults holding only that key. The reading must match, and the domain
// must stay unchanged with no writes, so tolerant reading never repairs stored data.
TEST_F(ReadingSettingsTest, EveryKeyReadsAsItsRuleSaysAndConstructionWritesNothing)
{
    for (const auto& keyCase : everyKey()) {
        for (const auto& [stored, expected] : keyCase.cases) {
            SCOPED_TRACE(keyCase.key + " expecting " + expected);
            FakeDefaults defaults;
            DefaultsDictionary domain;
            // A pair with no stored value leaves the domain empty, which is how the absent case is
            // tested.
            if (stored) {
                domain.emplace(keyCase.key, *stored);
            }
            defaults.setDomain(Defaults::kStandardDomain, domain);
            ReadingSettings settings(defaults);
            EXPECT_EQ(keyCase.read(settings), expected);
            EXPECT_TRUE(defaults.writes().empty());
            EXPECT_EQ(defaults.persistentDomain(Defaults::kStandardDomain), domain);
        }
    }
}

// Each row assigns once and expects one signal, seen before any write, and then one write of the
// expected value to the standard domain. Assigning the same value again signals and writes again,
// so setters do not compare with the current value.
TEST_F(ReadingSettingsTest, EveryAssignmentPublishesThenWritesItsKey)
{
    using S = ReadingSettings;
    const HotkeyCombo f5 { 96, 0, "F5" };
    const auto rules = std::vector { rule(u"nginx", u"engine x") };
    const std::vector<AppVoiceRule> voices = { { "firefox", "Firefox", Voice::apple("en") } };
    struct Row
    {
        const char* key;
        std::function<void(S&)> assign;
        void (S::*signal)();
        std::optional<DefaultsValue> stored; // nothing: the key is removed
    };
    const Row rows[] = {
        { "voiceIdentifier", [](S& s) { s.setVoiceIdentifier("en-gb"); }, &S::voiceIdentifierChanged,
            DefaultsValue("en-gb") },
        { "voiceIdentifier", [](S& s) { s.setVoiceIdentifier(std::nullopt); }, &S::voiceIdentifierChanged,
            std::nullopt },
        { "pace", [](S& s) { s.setPace(PacePreset::VeryFast); }, &S::paceChanged, DefaultsValue("veryFast") },
        { "readHotkey", [&](S& s) { s.setReadHotkey(f5); }, &S::readHotkeyChanged,
            DefaultsValue(jsonBytes(f5.toJson())) },
        { "holdKey", [](S& s) { s.setHoldKey(std::nullopt); }, &S::holdKeyChanged, DefaultsValue(DefaultsBytes {}) },
        { "pauseHotkey", [&](S& s) { s.setPauseHotkey(f5); }, &S::pauseHotkeyChanged,
            DefaultsValue(jsonBytes(f5.toJson())) },
        { "stopHotkey", [](S& s) { s.setStopHotkey(std::nullopt); }, &S::stopHotkeyChanged,
            DefaultsValue(DefaultsBytes {}) },
        { "saveHotkey", [](S& s) { s.setSaveHotkey(std::nullopt); }, &S::saveHotkeyChanged,
            DefaultsValue(DefaultsBytes {}) },
        { "exclusions",
            [](S& s) {
                s.setExclusions({ "firefox", "org.gnome.TextEditor" });
            },
            &S::exclusionsChanged,
            DefaultsValue(DefaultsArray { DefaultsValue("firefox"), DefaultsValue("org.gnome.TextEditor") }) },
        { "showPlayerPanel", [](S& s) { s.setShowPlayer(true); }, &S::showPlayerChanged, DefaultsValue(true) },
        { "diagnosticsEnabled", [](S& s) { s.setDiagnosticsEnabled(true); }, &S::diagnosticsEnabledChanged,
            DefaultsValue(true) },
        { "elevenEnabled", [](S& s) { s.setElevenEnabled(true); }, &S::elevenEnabledChanged, DefaultsValue(true) },
        { "elevenVoiceID", [](S& s) { s.setElevenVoiceID("v1"); }, &S::elevenVoiceIDChanged, DefaultsValue("v1") },
        { "elevenVoiceName", [](S& s) { s.setElevenVoiceName(std::nullopt); }, &S::elevenVoiceNameChanged,
            std::nullopt },
        { "elevenModel", [](S& s) { s.setElevenModel("eleven_multilingual_v2"); }, &S::elevenModelChanged,
            DefaultsValue("eleven_multilingual_v2") },
        { "premiumEnabled", [](S& s) { s.setPremiumEnabled(false); }, &S::premiumEnabledChanged, DefaultsValue(false) },
        { "premiumVoiceID", [](S& s) { s.setPremiumVoiceID("r1"); }, &S::premiumVoiceIDChanged, DefaultsValue("r1") },
        { "premiumVoiceName", [](S& s) { s.setPremiumVoiceName("Rachel"); }, &S::premiumVoiceNameChanged,
            DefaultsValue("Rachel") },
        { "instantStart", [](S& s) { s.setInstantStart(true); }, &S::instantStartChanged, DefaultsValue(true) },
        { "skipSymbols", [](S& s) { s.setSkipSymbols(true); }, &S::skipSymbolsChanged, DefaultsValue(true) },
        { "speakOtherLanguages", [](S& s) { s.setSpeakOtherLanguages(false); }, &S::speakOtherLanguagesChanged,
            DefaultsValue(false) },
        { "pronunciations", [&](S& s) { s.setPronunciations(rules); }, &S::pronunciationsChanged,
            DefaultsValue(jsonBytes(toJson(rules))) },
        { "sharedPronunciations", [](S& s) { s.setSharedPronunciations({}); }, &S::sharedPronunciationsChanged,
            DefaultsValue(jsonBytes("[]")) },
        { "useSharedPronunciations", [](S& s) { s.setUseSharedPronunciations(false); },
            &S::useSharedPronunciationsChanged, DefaultsValue(false) },
        { "sharePronunciations", [](S& s) { s.setSharePronunciations(true); }, &S::sharePronunciationsChanged,
            DefaultsValue(true) },
        { "appVoices", [&](S& s) { s.setAppVoices(voices); }, &S::appVoicesChanged,
            DefaultsValue(jsonBytes(AppVoiceRule::toJson(voices))) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        FakeDefaults defaults;
        // Stored values give the nullopt rows a key to remove. clearWrites keeps these two setup
        // writes out of the count.
        defaults.setValue("voiceIdentifier", "old");
        defaults.setValue("elevenVoiceName", "old");
        defaults.clearWrites();
        ReadingSettings settings(defaults);
        QSignalSpy published(&settings, row.signal);
        // The change is published before the write.
        std::size_t writesWhenPublished = 99;
        // Connected after the spy, this slot records how many writes existed when the signal
        // fired; 0 proves the signal comes first.
        QObject::connect(&settings, row.signal, &settings, [&] { writesWhenPublished = defaults.writes().size(); });
        row.assign(settings);
        EXPECT_EQ(published.count(), 1);
        EXPECT_EQ(writesWhenPublished, 0u);
        // A stored value of nullopt means the write removes the key.
        const std::vector<FakeDefaults::Write> expected = { { "com.sayloft.app", row.key, row.stored } };
        EXPECT_EQ(defaults.writes(), expected);
        // The same value again is published and written again.
        row.assign(settings);
        EXPECT_EQ(published.count(), 2);
        EXPECT_EQ(defaults.writes().size(), 2u);
        EXPECT_EQ(defaults.value(row.key), row.stored);
    }
}

// Values set through one ReadingSettings are read back by a second one on the same store. Measured
// words per minute are not kept. A hold key switched off stays off until the key is removed, when
// the first hold key preset returns.
TEST_F(ReadingSettingsTest, AssignedValuesAreReadBackByTheNextStart)
{
    FakeDefaults defaults;
    const std::vector<AppVoiceRule> voices = { { "firefox", "Firefox", Voice::eleven() } };
    // A character outside the BMP survives the stored JSON.
    const auto rules = std::vector { rule(u"SQL", u"sequel \U0001F600") };
    {
        ReadingSettings settings(defaults);
        settings.setPace(PacePreset::Maximum);
        settings.setHoldKey(std::nullopt);
        settings.setStopHotkey(HotkeyCombo { 47, 6144, "⌃⌥." });
        settings.setExclusions({ "firefox" });
        settings.setSkipSymbols(false);
        settings.setPronunciations(rules);
        settings.setAppVoices(voices);
        settings.setMeasuredWPM({ { PacePreset::Normal, 180 } });
    }
    ReadingSettings again(defaults);
    EXPECT_EQ(again.pace(), PacePreset::Maximum);
    EXPECT_EQ(again.holdKey(), std::nullopt); // off stays off
    EXPECT_EQ(again.stopHotkey(), (HotkeyCombo { 47, 6144, "⌃⌥." }));
    EXPECT_EQ(again.exclusions(), std::vector<std::string> { "firefox" });
    EXPECT_FALSE(again.skipSymbols());
    EXPECT_EQ(again.pronunciations(), rules);
    EXPECT_EQ(again.appVoices(), voices);
    EXPECT_TRUE(again.measuredWPM().empty());

    // Removing the key altogether brings the hold key's default back.
    defaults.remove("holdKey");
    EXPECT_EQ(ReadingSettings(defaults).holdKey(), HotkeyCombo::holdKeyPresets().front());
}

// A retired model name reads as eleven_v4_turbo, but construction leaves it stored. Only an
// explicit set, even of the value just read, replaces it.
TEST_F(ReadingSettingsTest, RetiredModelReadsAsTheDefaultButStaysStoredUntilSet)
{
    FakeDefaults defaults;
    defaults.setValue("elevenModel", "eleven_flash_v2_5");
    ReadingSettings settings(defaults);
    EXPECT_EQ(settings.elevenModel(), "eleven_v4_turbo");
    EXPECT_EQ(defaults.value("elevenModel"), DefaultsValue("eleven_flash_v2_5"));
    settings.setElevenModel(settings.elevenModel());
    EXPECT_EQ(defaults.value("elevenModel"), DefaultsValue("eleven_v4_turbo"));
}

// setMeasuredWPM signals once and keeps the values in memory only, with no write.
TEST_F(ReadingSettingsTest, MeasuredWordsPerMinuteStayInMemory)
{
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    QSignalSpy published(&settings, &ReadingSettings::measuredWPMChanged);
    settings.setMeasuredWPM({ { PacePreset::Fast, 210 }, { PacePreset::Slow, 120 } });
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(settings.measuredWPM().at(PacePreset::Fast), 210);
    EXPECT_TRUE(defaults.writes().empty());
}

// skipSymbols sets SpeechCleanup::enabled at construction and again on each assignment.
TEST_F(ReadingSettingsTest, SkipSymbolsDrivesTheSpeechCleanup)
{
    FakeDefaults defaults;
    defaults.setValue("skipSymbols", false);
    ReadingSettings settings(defaults);
    EXPECT_FALSE(SpeechCleanup::enabled());
    settings.setSkipSymbols(true);
    EXPECT_TRUE(SpeechCleanup::enabled());
    settings.setSkipSymbols(false);
    EXPECT_FALSE(SpeechCleanup::enabled());
}

// User rules come first. A shared rule is dropped when a user rule has the same word ignoring
// case, but words are not trimmed, so " nginx" stays. Shared rules that clash only with each other
// are both kept. Turning useShared off drops every shared rule.
TEST_F(ReadingSettingsTest, UserRulesWinOverSharedRules)
{
    const auto user = rule(u"nginx", u"engine x");
    const auto sharedSameWord = rule(u"NGINX", u"en jinx");
    const auto sharedA = rule(u"SQL", u"sequel");
    const auto sharedB = rule(u"sql", u"ess cue ell");
    const auto sharedUntrimmed = rule(u" nginx", u"spaced");
    struct Row
    {
        const char* label;
        std::vector<PronunciationRule> user;
        std::vector<PronunciationRule> shared;
        bool useShared;
        std::vector<PronunciationRule> merged;
    };
    const Row rows[] = {
        { "same word in other case", { user }, { sharedSameWord }, true, { user } },
        { "shared switched off", { user }, { sharedSameWord, sharedA }, false, { user } },
        { "shared rules for one word both stay", {}, { sharedA, sharedB }, true, { sharedA, sharedB } },
        { "user rules first, then the kept shared ones", { user }, { sharedA, sharedSameWord, sharedB }, true,
            { user, sharedA, sharedB } },
        { "words compare untrimmed", { user }, { sharedUntrimmed }, true, { user, sharedUntrimmed } },
        { "nothing", {}, {}, true, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        FakeDefaults defaults;
        defaults.setValue("pronunciations", jsonBytes(toJson(row.user)));
        defaults.setValue("sharedPronunciations", jsonBytes(toJson(row.shared)));
        defaults.setValue("useSharedPronunciations", row.useShared);
        ReadingSettings settings(defaults);
        EXPECT_EQ(Pronunciations::rules(), row.merged);
    }
}

// Each of the three rule setters merges again at once, so Pronunciations::rules follows the latest
// values. Once the user rule is deleted the shared one applies, turning nginx into en jinx.
TEST_F(ReadingSettingsTest, EachRuleAssignmentMergesAgainAtOnce)
{
    const auto user = rule(u"nginx", u"engine x");
    const auto shared = rule(u"Nginx", u"en jinx");
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    settings.setSharedPronunciations({ shared });
    EXPECT_EQ(Pronunciations::rules(), std::vector { shared });
    settings.setPronunciations({ user });
    EXPECT_EQ(Pronunciations::rules(), std::vector { user });
    settings.setUseSharedPronunciations(false);
    settings.setPronunciations({});
    EXPECT_TRUE(Pronunciations::rules().empty());
    settings.setUseSharedPronunciations(true);
    EXPECT_EQ(Pronunciations::rules(), std::vector { shared });
    settings.setPronunciations({ user });
    settings.setPronunciations({});
    // The user rule deleted: the shared one is active in the same step.
    EXPECT_EQ(Pronunciations::rules(), std::vector { shared });
    EXPECT_EQ(Pronunciations::apply(u"nginx"), u"en jinx");
}

// appVoice returns the first rule whose bundle id matches exactly, with case counting. No id gives
// nothing, and an empty id matches a rule stored with an empty id.
TEST_F(ReadingSettingsTest, AppVoiceLookup)
{
    FakeDefaults defaults;
    ReadingSettings settings(defaults);
    const AppVoiceRule unnamed { "", "Nameless", Voice::eleven() };
    const AppVoiceRule first { "firefox", "Firefox", Voice::apple("en-gb") };
    const AppVoiceRule second { "firefox", "Firefox again", Voice::eleven() };
    settings.setAppVoices({ unnamed, first, second });
    const std::pair<std::optional<std::string>, std::optional<AppVoiceRule>> rows[] = {
        { std::nullopt, std::nullopt },
        { "firefox", first },
        { "Firefox", std::nullopt },
        { "", unnamed },
        { "org.gnome.TextEditor", std::nullopt },
    };
    for (const auto& [bundleID, expected] : rows) {
        SCOPED_TRACE(bundleID.value_or("(none)"));
        EXPECT_EQ(settings.appVoice(bundleID), expected);
    }
}

// Uses JsonFileDefaults with its default locations, so the standard domain goes to
// sayloft/<domain>.json under the user config home. The file must be owner-only, and a new store
// must read the pace back.
TEST_F(ReadingSettingsTest, PaceReachesAPrivateFileInTheConfigFolder)
{
    const auto file = UserFolders::configHome() / "sayloft" / "com.sayloft.app.json";
    // Removing any file left from a previous run makes the test check that the file is created.
    std::filesystem::remove(file);
    {
        JsonFileDefaults defaults;
        ReadingSettings settings(defaults);
        settings.setPace(PacePreset::Fast);
    }
    struct stat info = {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    JsonFileDefaults defaults;
    EXPECT_EQ(ReadingSettings(defaults).pace(), PacePreset::Fast);
}
