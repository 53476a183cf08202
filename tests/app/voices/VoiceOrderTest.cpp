#include "voices/VoiceOrder.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

ElevenLabsVoice voice(const QString& id, const QString& name)
{
    return ElevenLabsVoice { id, name, std::nullopt, std::nullopt, std::nullopt };
}

TEST(VoiceOrderTest, SortsNamesByCodePointAfterComposition)
{
    struct Case
    {
        const char* name;
        std::vector<QString> names;
        std::vector<std::size_t> order;
    };
    const Case cases[] = {
        { "capitals before small letters", { u"Zoe"_qs, u"adam"_qs, u"Ava"_qs }, { 2, 0, 1 } },
        // U+1F600 is a surrogate pair whose first unit (D83D) is below E000: unit order would put it first.
        { "supplementary characters after the private use area",
            { QString::fromUtf8("A\xF0\x9F\x98\x80"), QString::fromUtf8("A\xEE\x80\x80"), u"AZ"_qs }, { 2, 1, 0 } },
        // "é" as e + U+0301 composes to U+00E9, which sorts after "ez"; uncomposed it would sort before.
        { "combining marks compare composed", { QString::fromUtf8("e\xCC\x81"), u"ez"_qs, u"ea"_qs }, { 2, 1, 0 } },
        { "equal names keep their order",
            { u"Ben"_qs, u"Al"_qs, u"Ben"_qs, QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81") },
            { 1, 0, 2, 3, 4 } },
        { "nothing", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VoiceOrder::order(c.names), c.order);
    }
    EXPECT_TRUE(VoiceOrder::nameLess(QString::fromUtf8("A\xEE\x80\x80"), QString::fromUtf8("A\xF0\x9F\x98\x80")));
    EXPECT_FALSE(VoiceOrder::nameLess(QString::fromUtf8("\xC3\xA9"), QString::fromUtf8("e\xCC\x81")));
}

TEST(VoiceOrderTest, SortsRelayVoicesStablyByName)
{
    const auto sorted = VoiceOrder::sortedByName({ voice(u"1"_qs, u"Zoe"_qs), voice(u"2"_qs, u"adam"_qs),
        voice(u"3"_qs, u"Ava"_qs), voice(u"4"_qs, u"Ava"_qs) });
    std::vector<QString> ids;
    for (const auto& v : sorted) {
        ids.push_back(v.voice_id);
    }
    EXPECT_EQ(ids, (std::vector<QString> { u"3"_qs, u"4"_qs, u"1"_qs, u"2"_qs }));
}

} // namespace
} // namespace sayloft
