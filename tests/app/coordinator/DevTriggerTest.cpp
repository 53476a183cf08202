/*
 * These tests check how DevTrigger::pointFrom turns comma-separated text into a screen point, and
 * how deliver passes that point to its callback. Empty pieces and pieces that are not numbers are
 * dropped. What remains must be exactly two finite decimals; anything else gives no point. deliver
 * calls the callback once for every signal. Its argument is the point parsed from the signal's
 * text, or none, which means reading at the pointer.
 */
#include "coordinator/DevTrigger.h"

#include <QVariantList>
#include <gtest/gtest.h>

using namespace sayloft;

namespace {

TEST(DevTriggerTest, OnlyTwoFiniteDecimalsMakeAPoint)
{
    // Each case pairs a text with the point expected from it. SCOPED_TRACE names the failing text.
    const struct
    {
        const char* text;
        std::optional<ScreenPoint> point;
    } cases[] = {
        { "100,200", ScreenPoint { 100, 200 } },
        { "-12.5,0.25", ScreenPoint { -12.5, 0.25 } },
        { ",100,,200,", ScreenPoint { 100, 200 } }, // empty pieces are dropped
        { "1e2,3", ScreenPoint { 100, 3 } },
        { "100,a,200", ScreenPoint { 100, 200 } }, // pieces that are no numbers are dropped
        { "100", std::nullopt },
        { "a,b", std::nullopt },
        { "1,2,3", std::nullopt },
        { "nan,5", std::nullopt },
        { "inf,1", std::nullopt },
        { "-infinity,1", std::nullopt },
        { "0x10,2", std::nullopt },
        { "1e999,2", std::nullopt }, // overflows to infinity
        { " 100,200", std::nullopt }, // " 100" is no number
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DevTrigger::pointFrom(QString::fromUtf8(c.text)), c.point);
    }
}

TEST(DevTriggerTest, ASignalWithoutTextReadsAtThePointer)
{
    std::vector<std::optional<ScreenPoint>> asked;
    DevTrigger trigger([&](std::optional<ScreenPoint> point) { asked.push_back(point); });
    trigger.deliver({ QStringLiteral("100,200") });
    // A non-text argument, an empty signal, and text that parses to only one number all give
    // nullopt, so each of these reads at the pointer.
    trigger.deliver({ 42 });
    trigger.deliver({});
    trigger.deliver({ QStringLiteral("100") });
    EXPECT_EQ(asked,
        (std::vector<std::optional<ScreenPoint>> {
            ScreenPoint { 100, 200 }, std::nullopt, std::nullopt, std::nullopt }));
}

} // namespace
