/*
 * Tests the ElevenLabsVoiceLists helpers that turn account data into what the voice settings show.
 * They cover the Connect check, plan and usage figures, short names and the quality segments. They
 * also cover search and narrator filtering with name ordering, account rows with free-plan
 * locking, library labels and add state, and error sentences. The voice helper builds an
 * ElevenLabsVoice from an id, a name, an optional category and optional labels.
 */
#include "voices/ElevenLabsVoiceLists.h"

#include "settings/ElevenLabsClient.h"
#include "settings/StrictJson.h"

#include <gtest/gtest.h>

#include <map>

namespace sayloft {
namespace {

namespace Lists = ElevenLabsVoiceLists;

ElevenLabsVoice voice(QString id, QString name, std::optional<QString> category = std::nullopt,
    std::optional<std::map<QString, QString>> labels = std::nullopt)
{
    return ElevenLabsVoice { std::move(id), std::move(name), std::move(category), std::move(labels), std::nullopt };
}

TEST(ElevenLabsVoiceLists, ConnectNeedsMoreThanSpacesAndTabs)
{
    const struct
    {
        QString field;
        bool enabled;
    } cases[] = {
        { "", false }, { " \t  ", false }, { " sk-1 ", true },
        // Only spaces and tabs are looked at: line breaks enable the button, and the save then
        // finds nothing to store.
        { "\n", true }, { "\u00a0\u2009", false }, // other space separators count as spaces
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lists::canConnect(c.field), c.enabled) << c.field.toStdString();
    }
}

TEST(ElevenLabsVoiceLists, PlanShortNamesAndUsage)
{
    auto usage = [](std::optional<QString> tier, std::int64_t count = 0, std::int64_t limit = 0) {
        return std::optional(ElevenLabsSubscription { count, limit, std::nullopt, std::move(tier) });
    };
    // The tier match ignores case; an absent tier or an absent subscription is not free.
    EXPECT_TRUE(Lists::isFree(usage("free")));
    EXPECT_TRUE(Lists::isFree(usage("FrEe")));
    EXPECT_FALSE(Lists::isFree(usage("creator")));
    EXPECT_FALSE(Lists::isFree(usage(std::nullopt)));
    EXPECT_FALSE(Lists::isFree(std::nullopt));

    const struct
    {
        const char* name;
        const char* shortName;
    } names[] = {
        { "Rachel", "Rachel" },
        { "Zed - calm - narrator", "Zed" },
        { " - leading", "" },
        { "Dash\u2013joined", "Dash\u2013joined" },
        { "No-spaces-here", "No-spaces-here" },
    };
    // The name is cut at the first space-hyphen-space, so one starting with " - " shortens to
    // empty, while an en dash or hyphens without spaces leave it whole.
    for (const auto& n : names) {
        EXPECT_EQ(Lists::shortName(QString::fromUtf8(n.name)), QString::fromUtf8(n.shortName)) << n.name;
    }

    const struct
    {
        std::int64_t count;
        std::int64_t limit;
        std::int64_t left;
        std::int64_t barMaximum;
    } usages[] = {
        { 2500, 10000, 7500, 10000 },
        { 12000, 10000, 0, 10000 },
        { 0, 0, 0, 1 },
        { -5, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
            std::numeric_limits<std::int64_t>::max() },
    };
    // Characters left is limit minus count, floored at 0, so 12000 of 10000 leaves 0. The bar
    // maximum is the limit but at least 1, so a zero limit gives 1. A count of -5 against the
    // largest limit stays at the largest value instead of overflowing.
    for (const auto& u : usages) {
        const ElevenLabsSubscription subscription { u.count, u.limit, std::nullopt, std::nullopt };
        EXPECT_EQ(Lists::charactersLeft(subscription), u.left) << u.count << "/" << u.limit;
        EXPECT_EQ(Lists::usageBarMaximum(subscription), u.barMaximum) << u.count << "/" << u.limit;
    }
}

TEST(ElevenLabsVoiceLists, QualitySegments)
{
    // Only the two v4 model ids map to segments 0 and 1; any other id gives -1.
    EXPECT_EQ(Lists::modelSegment("eleven_v4_turbo"), 0);
    EXPECT_EQ(Lists::modelSegment("eleven_v4"), 1);
    EXPECT_EQ(Lists::modelSegment("eleven_multilingual_v2"), -1);
    EXPECT_STREQ(Lists::modelOfSegment(0), "eleven_v4_turbo");
    EXPECT_STREQ(Lists::modelOfSegment(1), "eleven_v4");
}

TEST(ElevenLabsVoiceLists, SearchAndNarratorsFilters)
{
    const std::vector<ElevenLabsVoice> voices {
        voice("1", "bob", "premade", std::map<QString, QString> { { "accent", "american" }, { "use_case", "news" } }),
        voice("2", "Zed", "cloned", std::map<QString, QString> { { "description", "narrative voice" } }),
        voice("3", "Ann", "generated", std::map<QString, QString> { { "accent", "british" }, { "tone", "deep" } }),
        voice("4", "Carl", std::nullopt, std::nullopt),
        voice("5", "Audiobook\tReader", "premade"),
        voice("6", "Zed", "premade", std::map<QString, QString> { { "accent", "american" } }),
    };
    // One haystack is built per voice in the same order, since shownVoices returns indices that
    // must hold for both vectors.
    std::vector<QString> haystacks;
    for (const auto& v : voices) {
        haystacks.push_back(Lists::haystack(v));
    }
    auto shown = [&](const QString& search, bool narrators) {
        std::vector<QString> ids;
        for (std::size_t i : Lists::shownVoices(voices, haystacks, search, narrators)) {
            ids.push_back(voices[i].voice_id);
        }
        return ids;
    };
    // Name order by code point puts Ann, Audiobook, Carl, Zed, Zed, bob, giving 3, 5, 4, 2, 6, 1
    // with the two Zeds in input order.
    const struct
    {
        const char* what;
        QString search;
        bool narrators;
        std::vector<QString> ids;
    } cases[] = {
        // Code-point order: capitals first; equal names keep their order.
        { "everything, by name", "", false, { "3", "5", "4", "2", "6", "1" } },
        { "spaces and tabs only", " \t ", false, { "3", "5", "4", "2", "6", "1" } },
        { "two capitalised words, two spaces apart, any order", "  AMERICAN  Premade ", false, { "6", "1" } },
        { "a word only one voice has with the other", "american news", false, { "1" } },
        { "category and labels count", "generated", false, { "3" } },
        { "a tab stays inside its word", "audiobook\treader", false, { "5" } },
        { "a line break is not trimmed", "bob\n", false, {} },
        { "narrators: narrat, deep or audiobook anywhere", "", true, { "3", "5", "2" } },
        { "narrators and a search", "zed", true, { "2" } },
        { "no match", "nobody", false, {} },
    };
    // Each space-separated search word must appear, in any case or order, in the name, category or
    // labels, so "AMERICAN Premade" keeps 6 and 1. Narrators keep 3 (deep), 5 (audiobook) and 2
    // (narrative).
    for (const auto& c : cases) {
        EXPECT_EQ(shown(c.search, c.narrators), c.ids) << c.what;
    }
}

TEST(ElevenLabsVoiceLists, AccountRowsAndLockedVoices)
{
    // Labels accent, gender and age become the detail in that order, the first capitalised and
    // underscores turned into hyphens. On a free plan, a category other than premade disables the
    // row with the note Paid plan.
    const auto labelled = voice("1", "Zed - calm", "cloned",
        std::map<QString, QString> { { "accent", "british" }, { "gender", "male" }, { "age", "middle_aged" } });
    const struct
    {
        const char* what;
        ElevenLabsVoice voice;
        bool isFree;
        Lists::AccountRow row;
    } cases[] = {
        { "labels make the detail; a paid plan locks nothing", labelled, false,
            { "Zed", "British, male, middle-aged", std::nullopt, true } },
        { "free plan, category other than premade", labelled, true,
            { "Zed", "British, male, middle-aged", QString("Paid plan"), false } },
        { "free plan, premade", voice("2", "Bob", "premade"), true, { "Bob", "Premade", std::nullopt, true } },
        { "free plan, no category", voice("3", "Ann"), true, { "Ann", "", std::nullopt, true } },
        { "category capitalised word by word", voice("4", "Eve", "pROFESSIONAL voice"), false,
            { "Eve", "Professional Voice", std::nullopt, true } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Lists::accountRow(c.voice, c.isFree), c.row) << c.what;
        // In each case isLocked must be the opposite of the row's enabled flag.
        EXPECT_EQ(Lists::isLocked(c.voice, c.isFree), !c.row.enabled) << c.what;
    }
}

TEST(ElevenLabsVoiceLists, DescribedLabels)
{
    ElevenLabsSharedVoice shared;
    shared.accent = "american";
    shared.gender = "";
    shared.age = "MIDDLE_AGED";
    shared.use_case = "narrative_story";
    // The empty gender is skipped, MIDDLE_AGED is lower-cased with its underscore made a hyphen,
    // and only the first part is capitalised.
    EXPECT_EQ(Lists::libraryDetail(shared), "American, middle-aged, narrative-story");
    EXPECT_EQ(Lists::libraryDetail(ElevenLabsSharedVoice {}), "");
    // describe turns underscores into hyphens, so _x_ becomes -x-.
    EXPECT_EQ(ElevenLabsClient::describe({ std::nullopt, QString("_x_") }), "-x-");
}

TEST(ElevenLabsVoiceLists, LibraryStatePrecedence)
{
    ElevenLabsSharedVoice shared;
    shared.public_owner_id = "owner";
    shared.voice_id = "v1";
    const std::vector<ElevenLabsVoice> has { voice("v1", "Mine") };
    const std::vector<ElevenLabsVoice> lacks { voice("v2", "Other") };
    // The adding key joins the shared voice's owner id and voice id with a slash, so owner/v1
    // names this voice and owner/v9 another.
    const std::optional<QString> addingThis = QString("owner/v1");
    const std::optional<QString> addingOther = QString("owner/v9");
    using State = Lists::LibraryState;
    const struct
    {
        const char* what;
        const std::vector<ElevenLabsVoice>& voices;
        std::optional<QString> adding;
        bool isFree;
        State state;
    } cases[] = {
        { "added beats everything", has, addingThis, true, State::Added },
        { "adding beats the plan", lacks, addingThis, true, State::Adding },
        { "another voice is being added", lacks, addingOther, true, State::PaidPlan },
        { "free plan", lacks, std::nullopt, true, State::PaidPlan },
        { "paid plan", lacks, std::nullopt, false, State::Add },
    };
    // Precedence runs, highest first: already in the list, being added, free plan, then Add.
    // Another voice being added leaves this one's state to the plan.
    for (const auto& c : cases) {
        EXPECT_EQ(Lists::libraryState(shared, c.voices, c.adding, c.isFree), c.state) << c.what;
    }
}

TEST(ElevenLabsVoiceLists, ErrorTexts)
{
    // errorText takes an exception pointer, so each error value is wrapped with
    // make_exception_ptr.
    auto text = [](auto error) { return Lists::errorText(std::make_exception_ptr(error)); };
    using APIError = ElevenLabsClient::APIError;
    // Key, quota and decoding errors each map to a fixed sentence.
    EXPECT_EQ(text(APIError::invalidKey()), "ElevenLabs rejected the API key");
    EXPECT_EQ(text(APIError::quotaExceeded(std::nullopt)), "ElevenLabs character quota or rate limit reached");
    EXPECT_EQ(text(DecodingError("voices: not an array")), "ElevenLabs sent an answer that could not be read");
}

} // namespace
} // namespace sayloft
