#include "audio/PulseAudioStream.h"

#include "PulseAudioServer.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace sayloft;
using sayloft::test::PulseAudioServer;

namespace {

constexpr int kBoundMilliseconds = 10000;

// A source of `frames` frames of tone, counting what the stream pulled.
struct Source
{
    std::int64_t left = 0;
    std::int64_t pulled = 0;

    std::int64_t pull(float* out, std::int64_t frames)
    {
        const std::int64_t n = std::min(frames, left);
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = 0.3f * static_cast<float>(std::sin(0.1 * static_cast<double>(pulled + i)));
        left -= n;
        pulled += n;
        return n;
    }
};

} // namespace

// The stream pulls what the server has room for, tells once when the server goes, and opens again
// on the server that came back.
TEST(PulseAudioStreamTest, PullsItsAudioTellsWhenTheServerGoesAndOpensOnTheNextOne)
{
    PulseAudioServer& server = *PulseAudioServer::current();
    Source source;
    PulseAudioStream stream([&](float* out, std::int64_t frames) { return source.pull(out, frames); });
    QSignalSpy failed(&stream, &PulseAudioStream::failed);
    ASSERT_TRUE(stream.open(80));

    source.left = PulseAudioStream::kSampleRate / 2;
    stream.feed();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.left == 0; }, kBoundMilliseconds)) << "the server takes it all";

    server.crash();
    ASSERT_TRUE(failed.wait(kBoundMilliseconds));
    stream.close();
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.open(80)) << "no server to open on";

    ASSERT_TRUE(server.start()) << server.log();
    EXPECT_TRUE(stream.open(80));
    source.left = PulseAudioStream::kSampleRate / 10;
    stream.feed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return source.left == 0; }, kBoundMilliseconds));
    EXPECT_EQ(failed.count(), 1);
}
