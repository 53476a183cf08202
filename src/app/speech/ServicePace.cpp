/*
 * Converts a reading pace into the service's logarithmic rate, measured against each voice's
 * normal speed. Until a voice has been measured, espeak-ng's normal pace stands in for it.
 * observe() records that measurement once per voice by undoing the rate's doubling.
 */
#include "speech/ServicePace.h"

#include "speech/EspeakSynthesizer.h"

#include <algorithm>
#include <cmath>

namespace sayloft {

namespace {

// espeak-ng's words a minute at normal pace: the pace every voice is brought to.
constexpr double kNormalWordsPerMinute = 175.0;

} // namespace

int ServicePace::serviceRate(const std::string& voice, float rate) const
{
    const double wanted = EspeakSynthesizer::wordsPerMinute(rate);
    const auto measured = normalWordsPerMinute(voice);
    const double normal = measured ? *measured : kNormalWordsPerMinute;
    // Each 100 of rate doubles the speed: wanting 350 words a minute from a voice measured at 175
    // gives log2(2) = 1, so 100.
    const double value = 100.0 * std::log2(wanted / normal);
    return static_cast<int>(std::lround(std::clamp(value, -100.0, 100.0)));
}

void ServicePace::observe(const std::string& voice, int serviceRate, std::int64_t words, double seconds)
{
    if (words < kMinimumWords || !(seconds > 0.0) || m_normal.contains(voice))
        return;
    const double perMinute = static_cast<double>(words) / seconds * 60.0;
    m_normal[voice] = perMinute / std::exp2(serviceRate / 100.0);
}

std::optional<double> ServicePace::normalWordsPerMinute(const std::string& voice) const
{
    const auto found = m_normal.find(voice);
    return found == m_normal.end() ? std::nullopt : std::optional<double>(found->second);
}

} // namespace sayloft
