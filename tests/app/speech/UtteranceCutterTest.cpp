/*
 * Feeds scripted synthesis chunks to an UtteranceCutter over a fake audio output and records how
 * many samples had been played when each start, word and end mark's completion ran. The output is
 * rendered by hand one frame at a time, so each recorded count pins a mark to the frame after
 * which it fired. The cases expect a mark to run once the first frame it reports has been played.
 */
#include "speech/UtteranceCutter.h"

#include "Clock.h"
#include "audio/FakeAudioOutput.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sayloft;

namespace {

constexpr int kRate = AudioOutput::kSampleRate;

SynthesisChunk chunk(std::int64_t frames, std::vector<WordMark> words, bool isLast = false)
{
    SynthesisChunk c;
    c.audio = { std::vector<float>(static_cast<std::size_t>(frames), 0.5f), kRate };
    c.words = std::move(words);
    c.isLast = isLast;
    return c;
}

WordMark word(std::int64_t frame, std::int64_t location)
{
    return { frame, { location, 1 } };
}

// Each mark as "<frames played when it ran> <kind>", the word's location after a word.
std::vector<std::string> marksHeard(const std::vector<SynthesisChunk>& chunks)
{
    ManualClock clock;
    FakeAudioOutput output(clock);
    output.start();
    output.play();
    std::vector<std::string> heard;
    // The cutter asks for one completion per mark, and the played count is read inside the
    // completion when the output runs it, not when the cutter asks.
    UtteranceCutter cutter(output, [&](UtteranceCutter::MarkKind kind, Utf16Range range) {
        return AudioOutput::Completion([&heard, &output, kind, range] {
            const auto played = std::to_string(output.output().size());
            switch (kind) {
            case UtteranceCutter::MarkKind::Start:
                heard.push_back(played + " start");
                break;
            case UtteranceCutter::MarkKind::Word:
                heard.push_back(played + " word " + std::to_string(range.location));
                break;
            case UtteranceCutter::MarkKind::End:
                heard.push_back(played + " end");
                break;
            }
        });
    });
    for (const SynthesisChunk& c : chunks)
        cutter.add(c);
    // One frame at a time, so that each mark runs right after the frame it follows.
    QCoreApplication::processEvents();
    while (output.render(1) > 0)
        QCoreApplication::processEvents();
    return heard;
}

} // namespace

TEST(UtteranceCutterTest, MarksFollowTheFirstFrameOfWhatTheyReport)
{
    struct Case
    {
        const char* name;
        std::vector<SynthesisChunk> chunks;
        std::vector<std::string> heard;
    };
    // Traces: a word at 120 runs after frame 121 is played; in the second case the first chunk
    // ends at 200, so the word at 150 in the next chunk is heard at 200; in the third, a word at
    // 400, past the 100 frames of audio, runs at 100 before the end.
    const std::vector<Case> cases = {
        { "words inside the chunks", { chunk(200, { word(0, 0), word(120, 4) }), chunk(100, { word(250, 9) }, true) },
            { "1 start", "1 word 0", "121 word 4", "251 word 9", "300 end" } },
        { "a word placed in audio already handed over is reported at the next cut",
            { chunk(200, { word(0, 0) }), chunk(100, { word(150, 4) }, true) },
            { "1 start", "1 word 0", "200 word 4", "300 end" } },
        { "words placed past the audio come before the end",
            { chunk(100, { word(0, 0) }), chunk(0, { word(400, 4) }, true) },
            { "1 start", "1 word 0", "100 word 4", "100 end" } },
        { "a silent utterance starts and ends", { chunk(0, {}, true) }, { "0 start", "0 end" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marksHeard(c.chunks), c.heard);
    }
}
