#pragma once

#include "settings/AppVoiceRule.h"
#include "settings/ListenEntry.h"
#include "speech/SpeechSynthesizer.h"
#include "workspace/Workspace.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

class ReadingSettings;

// The logic of "Voice by app": which applications the add menu offers, the voices a rule's menu
// lists, and the changes to the stored rules (each written through the settings at once). Rules are
// identified by their application id; a lookup takes the first rule with the id. Main thread.
namespace AppVoiceCandidates {

// The add menu offers at most this many applications.
inline constexpr std::size_t kMaxCandidates = 14;
// A rule's menu lists at most this many system voices.
inline constexpr int kFeaturedVoices = 8;

// An application the add menu offers: the name shown (and stored in its rule) and its id.
struct Candidate
{
    QString name;
    std::string bundleID;
    bool operator==(const Candidate&) const = default;
};

// The recently read applications (newest first), then the running regular ones in the workspace's
// order, once each, without those that have a rule and without this program (`ownIDs`), at most
// kMaxCandidates. A listen without an id is skipped; an application without a name is offered
// under its id.
std::vector<Candidate> candidates(const std::vector<AppVoiceRule>& rules, const std::vector<std::string>& ownIDs,
    const std::vector<ListenEntry>& recent, const std::vector<ApplicationInfo>& running);

// The name under which the online voice is offered: the stored voice name (else "ElevenLabs") up to
// its first " - ".
QString elevenName(const std::optional<std::string>& elevenVoiceName);

// One entry of a rule's voice menu.
struct VoiceOption
{
    QString label;
    AppVoiceRule::Voice voice;
    bool operator==(const VoiceOption&) const = default;
};
// A rule's menu: the featured system voices (found for the rule's own system voice), then, when the
// online voice can be had (a key and a chosen voice) or the rule already uses it, the online voice.
std::vector<VoiceOption> voiceOptions(const AppVoiceRule& rule, const std::vector<VoiceInfo>& featured,
    bool hasElevenKey, const std::optional<std::string>& elevenVoiceID,
    const std::optional<std::string>& elevenVoiceName);
// The system voice whose featured list a rule's menu shows: its own, for a system voice.
std::optional<std::string> currentSystemVoice(const AppVoiceRule& rule);

// The voice shown for a row: the first stored rule's with the row's id, else the row's own.
AppVoiceRule::Voice boundVoice(const ReadingSettings& settings, const AppVoiceRule& row);
// Gives the first stored rule with the row's id that voice; nothing when no rule has the id.
void setBoundVoice(ReadingSettings& settings, const AppVoiceRule& row, AppVoiceRule::Voice voice);
// Deletes every stored rule with this id; the others keep their order.
void remove(ReadingSettings& settings, const std::string& bundleID);
// The voice of a new rule: the main system voice, else the first featured one, else the online voice.
AppVoiceRule::Voice newRuleVoice(
    const std::optional<std::string>& mainVoice, const std::vector<VoiceInfo>& firstFeatured);
// Appends a rule for the application with that voice (callers offer only applications without one).
void add(ReadingSettings& settings, const QString& name, const std::string& bundleID, AppVoiceRule::Voice voice);

// The application of a desktop file picked in the file dialog: its id and its Name (else the file's
// name without ".desktop"); nothing when it is not an application's entry or already has a rule.
// The entry is only read; nothing it names is run.
std::optional<Candidate> pickedApplication(const QString& file, const std::vector<AppVoiceRule>& rules);

} // namespace AppVoiceCandidates
} // namespace sayloft
