#pragma once

#include "audio/AudioBuffer.h"
#include "audio/SystemSounds.h"

#include <QUrl>

#include <cstdint>
#include <optional>

namespace sayloft {

class AudioOutput;

// The feedback sounds played through an audio output of their own, the same kind that speech
// plays through (PulseAudioOutput in the program), so that they reach the sound server the way
// speech does and reconnect as it does: an output stopped because the server went away is started
// again by the next sound, and a sound cut off by such a failure is played once more on the server
// that answers then. The sounds are short WAV files built into the program, decoded once, at
// construction. Main thread; owned by the composition root, which also owns the output.
class OutputSystemSounds final : public SystemSounds
{
public:
    // `output` must outlive this object and serve nothing else; its failure handler is taken.
    explicit OutputSystemSounds(AudioOutput& output);
    ~OutputSystemSounds() override;

    void play(SystemSound sound) override;

    // Where the sound's WAV file is, inside the program's resources.
    static QUrl source(SystemSound sound);
    // The sound's samples; nothing when its file is missing or not 16-bit PCM mono WAV.
    static std::optional<AudioBuffer> load(SystemSound sound);

private:
    void start(SystemSound sound);
    void failed();

    AudioOutput& m_output;
    std::optional<AudioBuffer> m_tink;
    std::optional<AudioBuffer> m_pop;
    // The sound being played and whether it was already played again after a failure.
    std::optional<SystemSound> m_playing;
    bool m_retried = false;
    std::uint64_t m_serial = 0; // tells a finished sound from a later one
};

} // namespace sayloft
