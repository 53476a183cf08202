#include "defaults/JsonFileDefaults.h"
#include "settings/ReadingSettings.h"

#include "Json.h"
#include "Uuid.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

std::u16string syntheticWord(std::u16string_view prefix, int n)
{
    std::u16string word(prefix);
    for (int i = 0; i < 4; ++i) {
        word.push_back(static_cast<char16_t>(u'a' + n % 26));
        n /= 26;
    }
    return word;
}

std::vector<PronunciationRule> rules(std::u16string_view prefix, int count)
{
    std::vector<PronunciationRule> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        list.push_back({ createUuid(), syntheticWord(prefix, i), u"spoken " + syntheticWord(u"", i * 7) });
    }
    return list;
}

// A settings domain as a long-time user has it: 200 rules of their own and 5,000 shared ones
// (about 400 KB of file), plus the ordinary keys.
class StoredDomain
{
public:
    StoredDomain()
    {
        JsonFileDefaults defaults = open();
        ReadingSettings settings(defaults);
        settings.setPronunciations(rules(u"user", 200));
        settings.setSharedPronunciations(rules(u"shared", 5000));
        settings.setExclusions({ "firefox", "org.gnome.TextEditor" });
        settings.setPace(PacePreset::Fast);
        settings.setAppVoices({ { "firefox", "Firefox", AppVoiceRule::Voice::eleven() } });
    }

    JsonFileDefaults open() const { return JsonFileDefaults(folder(), folder()); }
    std::filesystem::path folder() const { return std::filesystem::path(m_dir.path().toStdString()) / "sayloft"; }

private:
    QTemporaryDir m_dir;
};

// Start-up: the first read of the domain file, every key decoded, the rules merged and compiled.
void BM_ConstructReadingSettings(benchmark::State& state)
{
    StoredDomain stored;
    for (auto _ : state) {
        // At start-up no rule set is compiled yet, so none is freed while the new one is published.
        state.PauseTiming();
        Pronunciations::setRules({});
        state.ResumeTiming();
        auto defaults = std::make_unique<JsonFileDefaults>(stored.folder(), stored.folder());
        auto settings = std::make_unique<ReadingSettings>(*defaults);
        benchmark::DoNotOptimize(settings->sharedPronunciations().size());
        state.PauseTiming();
        settings.reset();
        defaults.reset();
        state.ResumeTiming();
    }
    state.counters["file_kB"] = double(std::filesystem::file_size(stored.folder() / "com.sayloft.app.json")) / 1000.0;
}
BENCHMARK(BM_ConstructReadingSettings)->Unit(benchmark::kMillisecond);

// What one switch in the settings costs the main thread; the file write happens on the writer thread.
void BM_AssignBoolean(benchmark::State& state)
{
    StoredDomain stored;
    JsonFileDefaults defaults = stored.open();
    ReadingSettings settings(defaults);
    bool show = false;
    for (auto _ : state) {
        show = !show;
        settings.setShowPlayer(show);
    }
}
BENCHMARK(BM_AssignBoolean)->Unit(benchmark::kMicrosecond);

// One write of the whole domain: snapshot, encoding, a private temporary file flushed to disk, rename.
void BM_CoalescedWrite(benchmark::State& state)
{
    StoredDomain stored;
    JsonFileDefaults defaults = stored.open();
    ReadingSettings settings(defaults);
    bool show = false;
    for (auto _ : state) {
        show = !show;
        settings.setShowPlayer(show);
        defaults.flush();
    }
}
BENCHMARK(BM_CoalescedWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
