#include "NumberSpeech.h"
#include "Pronunciations.h"
#include "SpeechCleanup.h"
#include "Uuid.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace sayloft;

namespace {

// One chunk as the reading session cuts it: 320 units of English with markup, numbers and a link.
std::u16string chunk()
{
    std::u16string text = u"The **quarterly** report (see https://www.example.com/reports/q3?id=7) shows revenue of "
                          u"$5.2M, up 12% on the quarter; costs fell 3\u20135% [12]. Dr. Smith's team in New York "
                          u"shipped the API, the SDK and a GIF viewer \u2014 the nginx setup ran at 2.5K requests a "
                          u"second, with a loss of (1,250.00) on hardware. Next: the Kubernetes rollout.";
    text.resize(320, u' ');
    return text;
}

std::u16string syntheticWord(std::u16string_view prefix, int n)
{
    std::u16string word(prefix);
    for (int i = 0; i < 3; ++i) {
        word.push_back(static_cast<char16_t>(u'a' + n % 26));
        n /= 26;
    }
    return word;
}

// 200 user rules and 5,000 shared ones. A handful name words of the chunk; the rest are the long
// tail of names that a shared list holds and a given text never contains.
std::vector<PronunciationRule> loadedRules()
{
    std::vector<PronunciationRule> user = {
        { createUuid(), u"API", u"A P I" },
        { createUuid(), u"SDK", u"S D K" },
        { createUuid(), u"GIF", u"jif" },
        { createUuid(), u"New York", u"the big apple" },
    };
    for (int i = static_cast<int>(user.size()); i < 200; ++i) {
        user.push_back({ createUuid(), syntheticWord(u"user", i), u"spoken user word" });
    }
    std::vector<PronunciationRule> shared = {
        { createUuid(), u"nginx", u"engine x" },
        { createUuid(), u"Kubernetes", u"koo ber net ease" },
        { createUuid(), u"gif", u"gift" },
    };
    for (int i = static_cast<int>(shared.size()); i < 5000; ++i) {
        shared.push_back({ createUuid(), syntheticWord(i % 2 ? u"shared " : u"sh", i), u"spoken shared word" });
    }
    return Pronunciations::combined(user, shared);
}

// What the spoken form of a chunk costs in this area: cleanup, numbers, pronunciations.
std::u16string spokenForm(std::u16string_view text)
{
    auto spoken = SpeechCleanup::clean(text);
    spoken = NumberSpeech::normalize(spoken);
    return Pronunciations::apply(spoken);
}

} // namespace

static void BM_SpokenFormNoRules(benchmark::State& state)
{
    Pronunciations::setRules({});
    const auto text = chunk();
    for (auto _ : state) {
        benchmark::DoNotOptimize(spokenForm(text));
    }
}
BENCHMARK(BM_SpokenFormNoRules)->Unit(benchmark::kMicrosecond);

static void BM_SpokenFormWith5200Rules(benchmark::State& state)
{
    Pronunciations::setRules(loadedRules());
    const auto text = chunk();
    for (auto _ : state) {
        benchmark::DoNotOptimize(spokenForm(text));
    }
    Pronunciations::setRules({});
}
BENCHMARK(BM_SpokenFormWith5200Rules)->Unit(benchmark::kMicrosecond);

static void BM_CompileRuleSet(benchmark::State& state)
{
    const auto rules = loadedRules();
    for (auto _ : state) {
        Pronunciations::setRules(rules);
    }
    Pronunciations::setRules({});
}
BENCHMARK(BM_CompileRuleSet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
