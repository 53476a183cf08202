#include "audio/OutputSystemSounds.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakeSystemSounds.h"

#include "Clock.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace sayloft;

namespace {

std::uint32_t read32(const QByteArray& bytes, int at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint16_t read16(const QByteArray& bytes, int at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

std::int16_t sampleAt(const QByteArray& bytes, int dataStart, int frame)
{
    return static_cast<std::int16_t>(read16(bytes, dataStart + 2 * frame));
}

} // namespace

TEST(OutputSystemSoundsTest, EachSoundIsAShortAudibleWavWithoutClicks)
{
    for (const SystemSound sound : { SystemSound::Tink, SystemSound::Pop }) {
        SCOPED_TRACE(std::string(toString(sound)));
        const QUrl url = OutputSystemSounds::source(sound);
        QFile file(QStringLiteral(":") + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        const QByteArray bytes = file.readAll();
        ASSERT_GE(bytes.size(), 44);
        EXPECT_EQ(bytes.left(4), "RIFF");
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(read16(bytes, 20), 1); // PCM
        EXPECT_EQ(read16(bytes, 22), 1); // mono
        const std::uint32_t rate = read32(bytes, 24);
        EXPECT_EQ(read16(bytes, 34), 16);
        EXPECT_EQ(bytes.mid(36, 4), "data");
        const std::uint32_t dataBytes = read32(bytes, 40);
        ASSERT_EQ(dataBytes + 44, static_cast<std::uint32_t>(bytes.size()));

        const int frames = static_cast<int>(dataBytes / 2);
        const double seconds = static_cast<double>(frames) / rate;
        EXPECT_GT(seconds, 0.03);
        EXPECT_LT(seconds, 0.25);
        int peak = 0;
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(sampleAt(bytes, 44, i))));
        EXPECT_GT(peak, 8000); // clearly audible
        EXPECT_LT(peak, 32767); // never clipped
        // Both ends start and end near silence, so the sound does not click.
        EXPECT_LT(std::abs(sampleAt(bytes, 44, 0)), 500);
        EXPECT_LT(std::abs(sampleAt(bytes, 44, frames - 1)), 500);
    }
}

TEST(OutputSystemSoundsTest, EachSoundDecodesToItsSamples)
{
    for (const SystemSound sound : { SystemSound::Tink, SystemSound::Pop }) {
        SCOPED_TRACE(std::string(toString(sound)));
        QFile file(QStringLiteral(":") + OutputSystemSounds::source(sound).path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto buffer = OutputSystemSounds::load(sound);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->sampleRate, static_cast<int>(read32(bytes, 24)));
        ASSERT_EQ(buffer->samples.size(), (bytes.size() - 44) / 2);
        // Scaled, not clipped or shifted: a sample in the middle is the file's sample over 32768.
        const std::size_t middle = buffer->samples.size() / 2;
        EXPECT_FLOAT_EQ(buffer->samples[middle], sampleAt(bytes, 44, static_cast<int>(middle)) / 32768.0f);
    }
}

// A small fixture: the sounds on a fake output that plays whatever it is given at once.
class OutputSystemSoundsPlayTest : public ::testing::Test
{
protected:
    OutputSystemSoundsPlayTest() { m_output.setPace(FakeAudioOutput::Pace::AsFastAsGiven); }

    // How many times each sound's samples were handed to the output.
    std::size_t handedOver(SystemSound sound) const
    {
        const auto samples = OutputSystemSounds::load(sound);
        std::size_t count = 0;
        for (const auto& buffer : m_output.input())
            count += buffer == *samples ? 1 : 0;
        return count;
    }

    ManualClock m_clock;
    FakeAudioOutput m_output { m_clock };
};

TEST_F(OutputSystemSoundsPlayTest, EverySoundDueIsHandedToTheOutputAndPlayed)
{
    OutputSystemSounds sounds(m_output);
    const std::vector<SystemSound> due { SystemSound::Pop, SystemSound::Pop, SystemSound::Tink, SystemSound::Pop,
        SystemSound::Tink, SystemSound::Tink };
    for (const SystemSound sound : due)
        sounds.play(sound);
    EXPECT_EQ(handedOver(SystemSound::Pop), 3u);
    EXPECT_EQ(handedOver(SystemSound::Tink), 3u);
    EXPECT_TRUE(m_output.isRunning());
    EXPECT_TRUE(m_output.isPlaying());
    EXPECT_FALSE(m_output.hasAudio()) << "nothing is left waiting behind an earlier sound";
}

// The sound server goes away under a sound: the output stops. The sound is played once more on the
// server that answers then, and the next sound starts the output again.
TEST_F(OutputSystemSoundsPlayTest, ASoundCutOffByTheServerGoingAwayIsPlayedAgainAndLaterSoundsStartTheOutput)
{
    OutputSystemSounds sounds(m_output);
    m_output.setPace(FakeAudioOutput::Pace::OnDemand);
    sounds.play(SystemSound::Pop);
    m_output.failDevice();
    ASSERT_FALSE(m_output.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_output.isRunning(); }, 5000)) << "started again after the failure";
    EXPECT_EQ(handedOver(SystemSound::Pop), 2u);
    EXPECT_GT(m_output.renderAll(), 0);

    // Gone for good this time: one more attempt, then the output stays stopped until the next sound.
    m_output.failDevice();
    m_output.setHasDevice(false);
    sounds.play(SystemSound::Tink);
    ASSERT_TRUE(QTest::qWaitFor([&] { return handedOver(SystemSound::Tink) == 2; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(handedOver(SystemSound::Tink), 2u) << "a server that stays away costs one retry per sound";

    m_output.setHasDevice(true);
    sounds.play(SystemSound::Tink);
    EXPECT_TRUE(m_output.isRunning());
    EXPECT_GT(m_output.renderAll(), 0);
}

TEST(OutputSystemSoundsTest, TheFakeRecordsTheNamesPlayed)
{
    FakeSystemSounds sounds;
    sounds.play(SystemSound::Tink);
    sounds.play(SystemSound::Pop);
    EXPECT_EQ(sounds.played(), (std::vector<std::string> { "Tink", "Pop" }));
}
