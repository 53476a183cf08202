#include "ax/AtSpiBoundedBatches.h"

#include "Clock.h"
#include "ax/AtSpiBus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using sayloft::AtSpiBus;
using sayloft::AXError;
using sayloft::ManualClock;
using sayloft::atspi::AtSpiBoundedBatches;

namespace {

// A scripted application: each batch costs it `secondsPerBatch` on the clock; it answers each
// question with its own number and records what it was sent.
struct ScriptedSender
{
    ManualClock& clock;
    double secondsPerBatch;
    std::vector<std::size_t> batchSizes;
    std::vector<std::vector<int>> timeouts;

    AtSpiBoundedBatches::Send send()
    {
        return [this](const std::vector<QDBusMessage>& asks, const std::vector<int>& given) {
            batchSizes.push_back(asks.size());
            timeouts.push_back(given);
            clock.advance(secondsPerBatch);
            std::vector<QDBusMessage> answers;
            for (const auto& ask : asks) {
                answers.push_back(ask.createReply(ask.arguments()));
            }
            return answers;
        };
    }
};

std::vector<QDBusMessage> questions(int count)
{
    std::vector<QDBusMessage> out;
    for (int i = 0; i < count; ++i) {
        auto m = QDBusMessage::createMethodCall(QStringLiteral(":1.5"), QStringLiteral("/cell"),
            QStringLiteral("org.a11y.atspi.Table"), QStringLiteral("GetAccessibleAt"));
        m.setArguments({ i, 0 });
        out.push_back(m);
    }
    return out;
}

struct BatchCase
{
    const char* what;
    int questions;
    int timeoutMs;
    double secondsPerBatch;
    std::vector<std::size_t> batchSizes; // what the application was sent, batch by batch
};

// A batch is waited for before the next is sent; once the deadline has passed no more are sent, and
// the questions left are answered as timed out, so a caller tells them from cells that are not there.
TEST(AtSpiBoundedBatchesTest, QuestionsGoInBatchesUntilTheDeadline)
{
    const BatchCase cases[] = {
        { "a row of cells: one batch", 64, 1000, 0.01, { 64 } },
        { "a screenful, answered in time", 600, 1000, 0.01, { 256, 256, 88 } },
        { "a sheet zoomed far out, answered slowly", 12800, 1000, 0.4, { 256, 256, 256 } },
        { "an application that never answers: the first batch alone", 12800, 1000, 1.0, { 256 } },
        { "nothing to ask", 0, 1000, 0.01, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock(100);
        ScriptedSender app { clock, c.secondsPerBatch, {}, {} };
        AtSpiBoundedBatches batches(app.send(), clock, c.timeoutMs);
        const auto asks = questions(c.questions);
        const auto answers = batches.callAll(asks, std::vector<int>(asks.size(), c.timeoutMs));
        EXPECT_EQ(app.batchSizes, c.batchSizes);
        std::size_t sent = 0;
        for (const auto size : c.batchSizes) {
            sent += size;
        }
        ASSERT_EQ(answers.sent, sent);
        ASSERT_EQ(answers.replies.size(), asks.size());
        for (std::size_t i = 0; i < asks.size(); ++i) {
            if (i < sent) {
                ASSERT_EQ(answers.replies[i].type(), QDBusMessage::ReplyMessage) << i;
                EXPECT_EQ(answers.replies[i].arguments().value(0).toInt(), static_cast<int>(i));
            } else {
                ASSERT_EQ(AtSpiBus::error(answers.replies[i]), AXError::CannotComplete) << i;
            }
        }
    }
}

// Each batch waits no longer than the time left, nor than each question's own time-out.
TEST(AtSpiBoundedBatchesTest, EachBatchWaitsNoLongerThanTheTimeLeft)
{
    ManualClock clock;
    ScriptedSender app { clock, 0.3, {}, {} };
    AtSpiBoundedBatches batches(app.send(), clock, 1000);
    const auto asks = questions(600);
    std::vector<int> own(asks.size(), 5000);
    own[1] = 200;
    own[300] = 600;
    (void)batches.callAll(asks, own);
    ASSERT_EQ(app.timeouts.size(), 3U);
    EXPECT_EQ(app.timeouts[0][0], 1000);
    EXPECT_EQ(app.timeouts[0][1], 200);
    EXPECT_EQ(app.timeouts[1][0], 700);
    EXPECT_EQ(app.timeouts[1][300 - 256], 600);
    EXPECT_EQ(app.timeouts[2][0], 400);
    EXPECT_FALSE(batches.isOver());
    clock.advance(0.5);
    EXPECT_TRUE(batches.isOver());
    EXPECT_EQ(batches.left(5000), 1);
}

// Work that is not a batch of questions (the roles of many cells) is split and stopped the same way.
TEST(AtSpiBoundedBatchesTest, WorkIsSplitAndStopsAtTheDeadline)
{
    ManualClock clock;
    AtSpiBoundedBatches batches(AtSpiBoundedBatches::Send(), clock, 1000);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    const auto done = batches.each(1000, 300, [&](std::size_t from, std::size_t to) {
        ranges.emplace_back(from, to);
        clock.advance(0.4);
    });
    EXPECT_EQ(done, 900U);
    const std::vector<std::pair<std::size_t, std::size_t>> expected { { 0, 300 }, { 300, 600 }, { 600, 900 } };
    EXPECT_EQ(ranges, expected);
}

} // namespace
