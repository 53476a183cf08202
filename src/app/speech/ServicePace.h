#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sayloft {

// Maps the reading paces onto the speech service's rate (-100 to 100, 0 the voice's own pace) so that
// each pace reads as many words a minute with a service voice as with espeak-ng. Each voice's normal
// pace is measured once, from the first long enough sentence it speaks through without a pause (the
// service cannot render silently), assuming, as the modules roughly do, that each 100 of rate doubles
// the speed; until then the voice's own pace counts as normal. Main thread; kept by the engine.
class ServicePace
{
public:
    // Sentences shorter than this say too little of a voice's pace.
    static constexpr std::int64_t kMinimumWords = 8;

    // The service's rate for `rate` on the system scale (0.5 normal), clamped to -100..100.
    int serviceRate(const std::string& voice, float rate) const;
    // A sentence of `words` took `seconds` at `serviceRate`: the first such fact about a voice fixes
    // its normal pace; later ones change nothing.
    void observe(const std::string& voice, int serviceRate, std::int64_t words, double seconds);
    // Words a minute the voice reads at rate 0; absent until measured.
    std::optional<double> normalWordsPerMinute(const std::string& voice) const;

private:
    std::map<std::string, double> m_normal;
};

} // namespace sayloft
