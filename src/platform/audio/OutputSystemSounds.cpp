#include "audio/OutputSystemSounds.h"

#include "audio/AudioOutput.h"

#include <QByteArray>
#include <QFile>

namespace sayloft {

namespace {

std::uint32_t read32(const QByteArray& bytes, qsizetype at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint16_t read16(const QByteArray& bytes, qsizetype at)
{
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

// Our own generator writes the canonical 44-byte header: "fmt " then "data", PCM, mono, 16 bits.
std::optional<AudioBuffer> decodeWav(const QByteArray& bytes)
{
    constexpr qsizetype kHeader = 44;
    if (bytes.size() < kHeader || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " || read16(bytes, 20) != 1
        || read16(bytes, 22) != 1 || read16(bytes, 34) != 16 || bytes.mid(36, 4) != "data")
        return std::nullopt;
    const std::uint32_t rate = read32(bytes, 24);
    const qsizetype dataBytes = std::min<qsizetype>(read32(bytes, 40), bytes.size() - kHeader);
    if (rate == 0 || rate > 192000)
        return std::nullopt;
    AudioBuffer buffer { {}, static_cast<int>(rate) };
    buffer.samples.reserve(static_cast<std::size_t>(dataBytes / 2));
    for (qsizetype at = kHeader; at + 1 < kHeader + dataBytes; at += 2)
        buffer.samples.push_back(static_cast<float>(static_cast<std::int16_t>(read16(bytes, at))) / 32768.0f);
    return buffer;
}

} // namespace

OutputSystemSounds::OutputSystemSounds(AudioOutput& output)
    : m_output(output)
    , m_tink(load(SystemSound::Tink))
    , m_pop(load(SystemSound::Pop))
{
    m_output.setOnFailure([this] { failed(); });
}

OutputSystemSounds::~OutputSystemSounds()
{
    m_output.setOnFailure({});
    m_output.stopPlayer();
}

void OutputSystemSounds::play(SystemSound sound)
{
    m_retried = false;
    start(sound);
}

void OutputSystemSounds::start(SystemSound sound)
{
    const std::optional<AudioBuffer>& buffer = sound == SystemSound::Pop ? m_pop : m_tink;
    if (!buffer)
        return;
    // Playing again while the sound still plays starts it over, as a fresh event should sound.
    m_output.stopPlayer();
    // Stopped when the server went away: starting asks for a server again.
    m_output.start();
    m_playing = sound;
    const std::uint64_t serial = ++m_serial;
    m_output.schedule(*buffer, [this, serial] {
        if (serial == m_serial)
            m_playing.reset();
    });
    m_output.play();
}

void OutputSystemSounds::failed()
{
    // The server went away under the sound, or was found gone when it began: once more, on the
    // server that answers now (a restarted one), and no more, so a server that stays away costs
    // one attempt per sound.
    if (!m_playing || m_retried)
        return;
    m_retried = true;
    start(*m_playing);
}

QUrl OutputSystemSounds::source(SystemSound sound)
{
    return QUrl(sound == SystemSound::Pop ? QStringLiteral("qrc:/sayloft/sounds/pop.wav")
                                          : QStringLiteral("qrc:/sayloft/sounds/tink.wav"));
}

std::optional<AudioBuffer> OutputSystemSounds::load(SystemSound sound)
{
    QFile file(QStringLiteral(":") + source(sound).path());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return decodeWav(file.readAll());
}

} // namespace sayloft
