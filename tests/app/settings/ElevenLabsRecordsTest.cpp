/*
 * Tests the ElevenLabs record types decoding JSON on their own, without the client or a server.
 * Each record's fromJson throws DecodingError when a required field is missing or any present
 * field has the wrong type. The list readers parse a whole reply body and fail as a whole on one
 * bad element. The voice subtitle is built from a fixed choice of labels in a fixed order.
 */
#include "settings/ElevenLabsRecords.h"

#include "HttpTestSupport.h"
#include "settings/StrictJson.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace sayloft {
namespace {

TEST(ElevenLabsRecords, EachRecordNeedsItsRequiredFieldsWithTheirTypes)
{
    // Each lambda discards the decoded record, so all three record types fit one table as the same
    // callable type.
    const auto voice = [](const char* json) { ElevenLabsVoice::fromJson(nlohmann::json::parse(json)); };
    const auto shared = [](const char* json) { ElevenLabsSharedVoice::fromJson(nlohmann::json::parse(json)); };
    const auto usage = [](const char* json) { ElevenLabsSubscription::fromJson(nlohmann::json::parse(json)); };
    // Unknown keys such as fine_tuning and a null tier are accepted. An optional field that is
    // present must still have its type, so preview_url false is refused. Counts and the reset time
    // must be whole numbers, so 2.5 and 1.5 are refused.
    const struct
    {
        std::function<void(const char*)> decode;
        const char* json;
        bool decodes;
    } cases[] = {
        { voice, R"({"voice_id":"a","name":"A","fine_tuning":{}})", true },
        { voice, R"({"voice_id":"a"})", false },
        { voice, R"({"voice_id":7,"name":"A"})", false },
        { voice, R"({"voice_id":"a","name":"A","preview_url":false})", false },
        { voice, R"(["a","A"])", false },
        { shared, R"({"public_owner_id":"o","voice_id":"v","name":"N"})", true },
        { shared, R"({"voice_id":"v","name":"N"})", false },
        { shared, R"({"public_owner_id":"o","voice_id":"v","name":"N","free_users_allowed":"yes"})", false },
        { shared, R"({"public_owner_id":"o","voice_id":"v","name":"N","cloned_by_count":2.5})", false },
        { usage, R"({"character_count":0,"character_limit":10000,"tier":null})", true },
        { usage, R"({"character_count":0,"character_limit":"10000"})", false },
        { usage, R"({"character_count":0,"character_limit":1,"next_character_count_reset_unix":1.5})", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        if (c.decodes) {
            EXPECT_NO_THROW(c.decode(c.json));
        } else {
            EXPECT_THROW(c.decode(c.json), DecodingError);
        }
    }
}

TEST(ElevenLabsRecords, AListFailsWholeForOneBadVoice)
{
    // Two valid voices decode in reply order. Dropping one voice's name refuses the whole list
    // rather than skipping that voice.
    const QByteArray good(R"({"voices":[{"voice_id":"a","name":"A"},{"voice_id":"b","name":"B"}]})");
    const auto voices = ElevenLabsVoice::listFromReply(good);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[1].voice_id, QStringLiteral("b"));
    EXPECT_THROW(
        ElevenLabsVoice::listFromReply(R"({"voices":[{"voice_id":"a","name":"A"},{"voice_id":"b"}]})"), DecodingError);
    // "voices" must be an array, and an empty array gives an empty list rather than an error.
    EXPECT_THROW(ElevenLabsSharedVoice::listFromReply(R"({"voices":{}})"), DecodingError);
    EXPECT_TRUE(ElevenLabsSharedVoice::listFromReply(R"({"voices":[]})").empty());
}

TEST(ElevenLabsRecords, SubtitleReadsAccentGenderAndAgeInThatOrder)
{
    ElevenLabsVoice voice { QStringLiteral("id"), QStringLiteral("Name"), std::nullopt, std::nullopt, std::nullopt };
    EXPECT_EQ(voice.subtitle(), QString());
    // The map holds age, use_case and gender, and the subtitle shows gender before age while
    // ignoring use_case. Adding an accent puts it first.
    voice.labels = std::map<QString, QString> { { QStringLiteral("age"), QStringLiteral("young") },
        { QStringLiteral("use_case"), QStringLiteral("news") }, { QStringLiteral("gender"), QStringLiteral("male") } };
    EXPECT_EQ(voice.subtitle(), QStringLiteral("Male, young"));
    voice.labels->emplace(QStringLiteral("accent"), QStringLiteral("british"));
    EXPECT_EQ(voice.subtitle(), QStringLiteral("British, male, young"));
}

} // namespace
} // namespace sayloft
