#pragma once

#include <cstdint>

namespace sayloft {

// Converts a number that came from outside the program (another process's coordinates and
// sizes, a server's reply) to a whole number without undefined behaviour: the fraction is
// dropped (toward zero), values beyond the range of int64 are held at its ends, and NaN gives 0.
std::int64_t saturatingInt(double value);

// a + b and a - b held at the ends of int64 instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b);

} // namespace sayloft
