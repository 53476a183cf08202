/*
 * Holds the stateless logic behind per-application voice rules: it builds the add menu's offer
 * list from recent listens and running applications, builds a rule's voice menu, and edits the
 * stored rule list. Each edit reads the whole list from the settings, changes the copy and writes
 * it back with one setAppVoices call, so listeners see one change per edit. Rules are matched only
 * by bundleID, and the settings stay the single source of truth; nothing here keeps state between
 * calls.
 */
#include "dashboard/voicespage/AppVoiceCandidates.h"

#include "settings/ReadingSettings.h"
#include "speech/VoiceCatalog.h"
#include "ui/DesktopFilePicker.h"
#include "voices/ElevenLabsVoiceLists.h"

#include <algorithm>
#include <set>

namespace sayloft::AppVoiceCandidates {

std::vector<Candidate> candidates(const std::vector<AppVoiceRule>& rules, const std::vector<std::string>& ownIDs,
    const std::vector<ListenEntry>& recent, const std::vector<ApplicationInfo>& running)
{
    // The set starts with this program's ids and every ruled id, and insert(...).second then
    // doubles as the "not seen yet" test. So an application that is both recently read and running
    // is offered once, from its recent entry, and duplicates within either list are dropped.
    std::set<std::string> excluded(ownIDs.begin(), ownIDs.end());
    for (const AppVoiceRule& rule : rules) {
        excluded.insert(rule.bundleID);
    }
    std::vector<Candidate> found;
    for (const ListenEntry& listen : recent) {
        // The cap is checked before each entry, so the result never exceeds kMaxCandidates; with
        // 14 found among the recent listens, the running loop returns on its first pass.
        if (found.size() == kMaxCandidates) {
            return found;
        }
        if (!listen.bundleID) {
            continue;
        }
        // Listen ids are UTF-16; they are turned into the UTF-8 std::string that rules and running
        // applications use, so the set lookups compare like with like.
        const std::string id = QString::fromStdU16String(*listen.bundleID).toStdString();
        if (excluded.insert(id).second) {
            found.push_back({ QString::fromStdU16String(listen.appName), id });
        }
    }
    for (const ApplicationInfo& application : running) {
        if (found.size() == kMaxCandidates) {
            return found;
        }
        if (application.bundleID.empty()) {
            continue;
        }
        if (excluded.insert(application.bundleID).second) {
            const QString name = application.localizedName.isEmpty() ? QString::fromStdString(application.bundleID)
                                                                     : application.localizedName;
            found.push_back({ name, application.bundleID });
        }
    }
    return found;
}

QString elevenName(const std::optional<std::string>& elevenVoiceName)
{
    return ElevenLabsVoiceLists::shortName(
        elevenVoiceName ? QString::fromStdString(*elevenVoiceName) : QStringLiteral("ElevenLabs"));
}

std::optional<std::string> currentSystemVoice(const AppVoiceRule& rule)
{
    if (rule.voice.kind == AppVoiceRule::Voice::Kind::Apple) {
        return rule.voice.identifier;
    }
    return std::nullopt;
}

std::vector<VoiceOption> voiceOptions(const AppVoiceRule& rule, const std::vector<VoiceInfo>& featured,
    bool hasElevenKey, const std::optional<std::string>& elevenVoiceID,
    const std::optional<std::string>& elevenVoiceName)
{
    std::vector<VoiceOption> options;
    for (const VoiceInfo& voice : featured) {
        options.push_back(
            { QString::fromStdString(VoiceCatalog::nameWithEngine(voice)), AppVoiceRule::Voice::apple(voice.id) });
    }
    const bool ruleIsEleven = rule.voice.kind == AppVoiceRule::Voice::Kind::Eleven;
    // With no key but a rule already on the online voice, the option is still listed so the menu
    // can show the rule's current choice; with a key but no chosen online voice id, a system-voice
    // rule gets no online option.
    if ((hasElevenKey && elevenVoiceID) || ruleIsEleven) {
        options.push_back(
            { elevenName(elevenVoiceName) + QStringLiteral(" (ElevenLabs)"), AppVoiceRule::Voice::eleven() });
    }
    return options;
}

AppVoiceRule::Voice boundVoice(const ReadingSettings& settings, const AppVoiceRule& row)
{
    if (const std::optional<AppVoiceRule> stored = settings.appVoice(row.bundleID)) {
        return stored->voice;
    }
    return row.voice;
}

void setBoundVoice(ReadingSettings& settings, const AppVoiceRule& row, AppVoiceRule::Voice voice)
{
    // The whole list is copied, edited and written back, because the settings are changed only
    // through setAppVoices.
    std::vector<AppVoiceRule> rules = settings.appVoices();
    const auto it = std::find_if(
        rules.begin(), rules.end(), [&](const AppVoiceRule& rule) { return rule.bundleID == row.bundleID; });
    if (it == rules.end()) {
        return; // the rule went away meanwhile
    }
    it->voice = std::move(voice);
    settings.setAppVoices(std::move(rules));
}

void remove(ReadingSettings& settings, const std::string& bundleID)
{
    std::vector<AppVoiceRule> rules = settings.appVoices();
    // Every rule with the id goes, not just the first, so duplicate ids cannot leave a stale row
    // behind.
    std::erase_if(rules, [&](const AppVoiceRule& rule) { return rule.bundleID == bundleID; });
    settings.setAppVoices(std::move(rules));
}

AppVoiceRule::Voice newRuleVoice(
    const std::optional<std::string>& mainVoice, const std::vector<VoiceInfo>& firstFeatured)
{
    // Fallback order: the main system voice, then the first featured voice, and only when neither
    // exists the online voice, even without a key.
    if (mainVoice) {
        return AppVoiceRule::Voice::apple(*mainVoice);
    }
    if (!firstFeatured.empty()) {
        return AppVoiceRule::Voice::apple(firstFeatured.front().id);
    }
    return AppVoiceRule::Voice::eleven();
}

void add(ReadingSettings& settings, const QString& name, const std::string& bundleID, AppVoiceRule::Voice voice)
{
    std::vector<AppVoiceRule> rules = settings.appVoices();
    rules.push_back(AppVoiceRule { bundleID, name.toStdString(), std::move(voice) });
    settings.setAppVoices(std::move(rules));
}

std::optional<Candidate> pickedApplication(const QString& file, const std::vector<AppVoiceRule>& rules)
{
    const std::optional<DesktopEntries::Entry> entry = DesktopFilePicker::read(file);
    // An entry that cannot be read, or has no id to key a rule by, is treated like a cancelled
    // pick.
    if (!entry || entry->id.empty()) {
        return std::nullopt;
    }
    // An already ruled id yields nothing, so "Choose an app…" cannot add a second rule for the
    // same application.
    const bool ruled
        = std::any_of(rules.begin(), rules.end(), [&](const AppVoiceRule& rule) { return rule.bundleID == entry->id; });
    if (ruled) {
        return std::nullopt;
    }
    QString name = entry->name;
    if (name.isEmpty()) {
        // stem() drops the directory and the last extension, so "editor.desktop" is offered as
        // "editor".
        name = QString::fromStdString(entry->file.stem().string());
    }
    return Candidate { name, entry->id };
}

} // namespace sayloft::AppVoiceCandidates
