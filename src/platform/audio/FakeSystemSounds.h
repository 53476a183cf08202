#pragma once

#include "audio/SystemSounds.h"

#include <string>
#include <vector>

namespace sayloft {

// Test double: records the name of every sound played, in order, and plays nothing.
class FakeSystemSounds final : public SystemSounds
{
public:
    void play(SystemSound sound) override { m_played.emplace_back(toString(sound)); }

    // "Tink", "Pop", in the order played.
    const std::vector<std::string>& played() const { return m_played; }
    void clear() { m_played.clear(); }

private:
    std::vector<std::string> m_played;
};

} // namespace sayloft
