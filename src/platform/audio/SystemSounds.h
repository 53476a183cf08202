#pragma once

#include <string_view>

namespace sayloft {

// The program's short feedback sounds: Tink when a reading fails or a save finds nothing, Pop when
// a highlight is saved.
enum class SystemSound { Tink, Pop };
// "Tink", "Pop".
std::string_view toString(SystemSound sound);

// Plays the short feedback sounds. Main thread; play() returns at once and never fails: without an
// output device, or while the sound is still loading and then cannot be, nothing is heard.
// Owned by the composition root and passed by reference.
class SystemSounds
{
public:
    SystemSounds() = default;
    virtual ~SystemSounds();
    SystemSounds(const SystemSounds&) = delete;
    SystemSounds& operator=(const SystemSounds&) = delete;

    // Starts the sound from its beginning, cutting off an earlier play of the same sound.
    virtual void play(SystemSound sound) = 0;
};

} // namespace sayloft
