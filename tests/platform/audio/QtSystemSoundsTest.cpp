/*
 * Checks the bundled system sounds. Each sound's URL path is opened as a Qt resource and its WAV
 * header is read by hand: a canonical 44-byte header, mono 16-bit PCM, and a data size that fills
 * the rest of the file. The samples are then checked for length, peak level and quiet ends.
 * Further cases load each sound through QSoundEffect, play sounds with QtSystemSounds, and confirm
 * that the fake records the names played.
 */
#include "audio/QtSystemSounds.h"
#include "audio/FakeSystemSounds.h"

#include <QFile>
#include <QSignalSpy>
#include <QSoundEffect>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace sayloft;

namespace {

// Reads little-endian: byte at+3 is shifted in first and byte at last, so the bytes 01 00 00 00
// give 1.
std::uint32_t read32(const QByteArray& bytes, int at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// Each byte is made unsigned before the shift, so a byte above 127 does not sign-extend into the
// result.
std::uint16_t read16(const QByteArray& bytes, int at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Each frame is one 16-bit mono sample, so frame n starts 2n bytes into the data. The unsigned
// value is reinterpreted as signed, so 0xFFFF reads as -1.
std::int16_t sampleAt(const QByteArray& bytes, int dataStart, int frame)
{
    return static_cast<std::int16_t>(read16(bytes, dataStart + 2 * frame));
}

} // namespace

TEST(QtSystemSoundsTest, EachSoundIsAShortAudibleWavWithoutClicks)
{
    for (const SystemSound sound : { SystemSound::Tink, SystemSound::Pop }) {
        SCOPED_TRACE(std::string(toString(sound)));
        const QUrl url = QtSystemSounds::source(sound);
        // The URL's path with a leading colon names the file in Qt's resource system.
        QFile file(QStringLiteral(":") + url.path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << url.toString().toStdString();
        const QByteArray bytes = file.readAll();
        // 44 bytes is the least that every header offset read below needs.
        ASSERT_GE(bytes.size(), 44);
        EXPECT_EQ(bytes.left(4), "RIFF");
        EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(read16(bytes, 20), 1); // PCM
        EXPECT_EQ(read16(bytes, 22), 1); // mono
        const std::uint32_t rate = read32(bytes, 24);
        EXPECT_EQ(read16(bytes, 34), 16);
        EXPECT_EQ(bytes.mid(36, 4), "data");
        const std::uint32_t dataBytes = read32(bytes, 40);
        // This also proves that no chunk follows the data, so the samples start at byte 44.
        ASSERT_EQ(dataBytes + 44, static_cast<std::uint32_t>(bytes.size()));

        // At two bytes per frame, 4800 data bytes at 24000 Hz give 2400 frames, which is 0.1
        // seconds.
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

TEST(QtSystemSoundsTest, QtLoadsEachSound)
{
    for (const SystemSound sound : { SystemSound::Tink, SystemSound::Pop }) {
        SCOPED_TRACE(std::string(toString(sound)));
        QSoundEffect effect;
        QSignalSpy statusChanged(&effect, &QSoundEffect::statusChanged);
        effect.setSource(QtSystemSounds::source(sound));
        // Null and Loading both mean the status has not settled. A wait of 5 seconds with no
        // change ends the loop, and the check below then reports the status as it stands.
        while (effect.status() == QSoundEffect::Loading || effect.status() == QSoundEffect::Null) {
            if (!statusChanged.wait(5000))
                break;
        }
        EXPECT_EQ(effect.status(), QSoundEffect::Ready);
    }
}

TEST(QtSystemSoundsTest, PlayingWithoutAnOutputDeviceStaysSilentAndHarmless)
{
    QtSystemSounds sounds;
    sounds.play(SystemSound::Tink);
    sounds.play(SystemSound::Pop);
    sounds.play(SystemSound::Tink);
    SUCCEED();
}

TEST(QtSystemSoundsTest, TheFakeRecordsTheNamesPlayed)
{
    FakeSystemSounds sounds;
    sounds.play(SystemSound::Tink);
    sounds.play(SystemSound::Pop);
    EXPECT_EQ(sounds.played(), (std::vector<std::string> { "Tink", "Pop" }));
}
