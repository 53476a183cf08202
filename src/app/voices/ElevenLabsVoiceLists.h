#pragma once

#include "settings/ElevenLabsRecords.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace sayloft {

// What the ElevenLabs account card and its two voice lists show, as plain functions of the card's
// state: the plan, the usage row, the account voices after the search and the Narrators filter,
// the fields of each row and the state control of a library voice. No state; any thread.
namespace ElevenLabsVoiceLists {

// The model ids behind the "Quality" segments.
inline constexpr const char* kFastModel = "eleven_v4_turbo";
inline constexpr const char* kNaturalModel = "eleven_v4";
// A voice label that lets the Narrators filter keep it.
inline constexpr const char* kNarratorWords[] = { "narrat", "deep", "audiobook" };

// The part of a voice name before the first " - "; the whole name when it holds none.
QString shortName(const QString& name);
// The account's plan is the free one ("free" in any letter case); false without usage or a tier.
bool isFree(const std::optional<ElevenLabsSubscription>& usage);
// Whether the text of the key field lets "Connect" act: something besides spaces and tabs.
bool canConnect(const QString& keyField);

// Characters left this period, never below 0.
std::int64_t charactersLeft(const ElevenLabsSubscription& usage);
// The usage bar shows characters used out of this (the limit, at least 1).
std::int64_t usageBarMaximum(const ElevenLabsSubscription& usage);

// The "Quality" segment of a model id: 0 "Fast", 1 "Most natural", -1 another id.
int modelSegment(const std::string& model);
const char* modelOfSegment(int segment);

// A voice a free account cannot read with: one with a category other than "premade".
bool isLocked(const ElevenLabsVoice& voice, bool isFree);

// One account voice's searchable text: name, category and label values, joined by spaces, in
// lower case. Kept per voice, so that a keystroke only compares.
QString haystack(const ElevenLabsVoice& voice);

// The search of "My voices" made ready: trimmed of spaces and tabs, lower-cased, split at ordinary
// spaces (runs of them count once).
std::vector<QString> searchWords(const QString& search);
// Whether a voice with this haystack stays listed.
bool matches(const QString& haystack, const std::vector<QString>& words, bool narratorsOnly);

// Every position in `voices` in the order of the list: by name in code-point order, stable.
std::vector<std::size_t> sortedByName(const std::vector<ElevenLabsVoice>& voices);
// The positions of `order` whose voice matches, in that order. `haystacks` hold one per voice.
std::vector<std::size_t> filtered(const std::vector<std::size_t>& order, const std::vector<QString>& haystacks,
    const QString& search, bool narratorsOnly);
// The positions in `voices` that "My voices" lists, in the order it lists them: the voices that
// match, sorted by name. `haystacks` belong to `voices`, one each.
std::vector<std::size_t> shownVoices(const std::vector<ElevenLabsVoice>& voices, const std::vector<QString>& haystacks,
    const QString& search, bool narratorsOnly);

// The fixed fields of an account voice's row (selection, playing and the actions come from the state).
struct AccountRow
{
    QString name; // short name
    QString detail; // the labels' subtitle, else the category capitalised word by word
    std::optional<QString> badge; // "Paid plan" on a locked voice
    bool enabled = true;
    bool operator==(const AccountRow&) const = default;
};
AccountRow accountRow(const ElevenLabsVoice& voice, bool isFree);

// The second line of a library row: accent, gender, age and use, described.
QString libraryDetail(const ElevenLabsSharedVoice& voice);

// What stands at the end of a library row; the first that applies, in this order.
enum class LibraryState {
    Added, // a voice of the account has its voice_id
    Adding, // its add is running
    PaidPlan, // the free plan cannot use library voices
    Add, // the "Add" button
};
LibraryState libraryState(const ElevenLabsSharedVoice& voice, const std::vector<ElevenLabsVoice>& accountVoices,
    const std::optional<QString>& adding, bool isFree);

// The text a failed request shows: the client's own texts, a fixed one for an unreadable reply.
QString errorText(const std::exception_ptr& error);

} // namespace ElevenLabsVoiceLists
} // namespace sayloft
