/*
 * Turns the ElevenLabs account state into what the card shows: the plan and usage figures, the
 * ordered and filtered positions of the account voices, each row's fields and the control of each
 * library voice. Searching compares against haystacks built once per voice by haystack(). On each
 * query, searchWords splits the text and matches tests every word against a haystack. shownVoices
 * sorts all positions by name before filtering, so the kept ones stay in name order.
 */
#include "voices/ElevenLabsVoiceLists.h"

#include "common/HttpClient.h"
#include "settings/ElevenLabsClient.h"
#include "settings/SpacesAndTabs.h"
#include "settings/StrictJson.h"
#include "voices/VoiceOrder.h"

#include <QStringView>

#include <algorithm>
#include <limits>

namespace sayloft::ElevenLabsVoiceLists {

namespace {

const QString kSeparator = QStringLiteral(" - ");

QString capitalisedWords(const QString& text)
{
    QString result = text.toLower();
    bool wordStart = true;
    // Lower-cases everything, then upper-cases each first letter after whitespace: "NARRATIVE
    // story" becomes "Narrative Story".
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else if (wordStart) {
            c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}

} // namespace

QString shortName(const QString& name)
{
    const qsizetype at = name.indexOf(kSeparator);
    // Only the first separator counts: "Calm voice - warm - slow" gives "Calm voice".
    return at < 0 ? name : name.left(at);
}

bool isFree(const std::optional<ElevenLabsSubscription>& usage)
{
    // The tier is compared lower-cased, so "Free" and "FREE" both count.
    return usage && usage->tier && usage->tier->toLower() == QLatin1String("free");
}

bool canConnect(const QString& keyField)
{
    return !trimmedOfSpacesAndTabs(keyField).isEmpty();
}

std::int64_t charactersLeft(const ElevenLabsSubscription& usage)
{
    // Both come from the server: subtract without overflowing.
    if (usage.character_count >= usage.character_limit) {
        // A count at or above the limit gives 0 rather than a negative number: 12000 used of 10000
        // gives 0.
        return 0;
    }
    std::int64_t left = 0;
    // The builtin reports whether the difference overflowed; such a result is answered with the
    // largest int64. Normally 10000 less 2500 gives 7500.
    if (__builtin_sub_overflow(usage.character_limit, usage.character_count, &left)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return left;
}

std::int64_t usageBarMaximum(const ElevenLabsSubscription& usage)
{
    // A limit of 0 or below becomes 1, so the bar never has an empty range.
    return std::max<std::int64_t>(usage.character_limit, 1);
}

int modelSegment(const std::string& model)
{
    if (model == kFastModel) {
        return 0;
    }
    if (model == kNaturalModel) {
        return 1;
    }
    return -1;
}

const char* modelOfSegment(int segment)
{
    // Any segment other than 1, including -1, maps back to the fast model.
    return segment == 1 ? kNaturalModel : kFastModel;
}

bool isLocked(const ElevenLabsVoice& voice, bool isFree)
{
    // A voice without a category is never locked, even on the free plan.
    return isFree && voice.category && *voice.category != QLatin1String("premade");
}

QString haystack(const ElevenLabsVoice& voice)
{
    QString text = voice.name + QLatin1Char(' ') + voice.category.value_or(QString());
    if (voice.labels) {
        // Only label values are searched, never their keys.
        for (const auto& [key, value] : *voice.labels) {
            text += QLatin1Char(' ') + value;
        }
    }
    return text.toLower();
}

std::vector<QString> searchWords(const QString& search)
{
    std::vector<QString> words;
    const QString query = trimmedOfSpacesAndTabs(search).toLower();
    // The query is split at ordinary spaces only, so a tab inside the query stays part of a word.
    for (const QStringView word : QStringView(query).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words.push_back(word.toString());
    }
    return words;
}

bool matches(const QString& haystack, const std::vector<QString>& words, bool narratorsOnly)
{
    // The Narrators filter needs one of kNarratorWords anywhere in the haystack, the name
    // included; with no search words, all_of then keeps every voice that passed.
    if (narratorsOnly && std::none_of(std::begin(kNarratorWords), std::end(kNarratorWords), [&](const char* word) {
            return haystack.contains(QLatin1String(word));
        })) {
        return false;
    }
    return std::all_of(words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word); });
}

std::vector<std::size_t> sortedByName(const std::vector<ElevenLabsVoice>& voices)
{
    std::vector<QString> names;
    names.reserve(voices.size());
    for (const ElevenLabsVoice& voice : voices) {
        names.push_back(voice.name);
    }
    return VoiceOrder::order(names);
}

std::vector<std::size_t> filtered(const std::vector<std::size_t>& order, const std::vector<QString>& haystacks,
    const QString& search, bool narratorsOnly)
{
    const std::vector<QString> words = searchWords(search);
    std::vector<std::size_t> kept;
    for (std::size_t at : order) {
        // A position past the end of haystacks is dropped rather than read.
        if (at < haystacks.size() && matches(haystacks[at], words, narratorsOnly)) {
            kept.push_back(at);
        }
    }
    return kept;
}

std::vector<std::size_t> shownVoices(const std::vector<ElevenLabsVoice>& voices, const std::vector<QString>& haystacks,
    const QString& search, bool narratorsOnly)
{
    // Sorting all, then filtering, gives the order of sorting the kept ones: the sort is stable.
    return filtered(sortedByName(voices), haystacks, search, narratorsOnly);
}

AccountRow accountRow(const ElevenLabsVoice& voice, bool isFree)
{
    AccountRow row;
    row.name = shortName(voice.name);
    row.detail = voice.subtitle();
    if (row.detail.isEmpty()) {
        // A category "cloned" gives "Cloned"; with neither a subtitle nor a category the detail
        // stays empty.
        row.detail = capitalisedWords(voice.category.value_or(QString()));
    }
    const bool locked = isLocked(voice, isFree);
    if (locked) {
        row.badge = QStringLiteral("Paid plan");
    }
    row.enabled = !locked;
    return row;
}

QString libraryDetail(const ElevenLabsSharedVoice& voice)
{
    return ElevenLabsClient::describe({ voice.accent, voice.gender, voice.age, voice.use_case });
}

LibraryState libraryState(const ElevenLabsSharedVoice& voice, const std::vector<ElevenLabsVoice>& accountVoices,
    const std::optional<QString>& adding, bool isFree)
{
    const bool added = std::any_of(accountVoices.begin(), accountVoices.end(),
        [&](const ElevenLabsVoice& own) { return own.voice_id == voice.voice_id; });
    if (added) {
        return LibraryState::Added;
    }
    // Added is checked first, so once the account list holds the voice it shows Added even while
    // `adding` still names it.
    if (adding && *adding == voice.id()) {
        return LibraryState::Adding;
    }
    // On the free plan, a voice that is neither added nor being added shows PaidPlan instead of
    // Add.
    return isFree ? LibraryState::PaidPlan : LibraryState::Add;
}

QString errorText(const std::exception_ptr& error)
{
    try {
        // The rethrow lets the catch clauses sort the error by type, tried in order; any other
        // type falls through to the generic text.
        std::rethrow_exception(error);
    } catch (const ElevenLabsClient::APIError& apiError) {
        return apiError.description();
    } catch (const DecodingError&) {
        return QStringLiteral("ElevenLabs sent an answer that could not be read");
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong");
}

} // namespace sayloft::ElevenLabsVoiceLists
