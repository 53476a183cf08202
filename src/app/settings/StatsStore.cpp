#include "settings/StatsStore.h"

#include "defaults/Defaults.h"

#include "Calendar.h"
#include "Json.h"
#include "NumberConversion.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace sayloft {

namespace {

constexpr double kMinimumSecondsForPace = 20.0;

// The JSON held as bytes under `key`; nothing when the key is absent. `unreadable` is set when a
// value is there but is not bytes or not JSON.
std::optional<nlohmann::json> storedJson(const Defaults& defaults, const char* key, bool& unreadable)
{
    const auto value = defaults.value(key);
    if (!value) {
        return std::nullopt;
    }
    const auto* bytes = value->get<DefaultsBytes>();
    auto json = bytes ? Json::parse(bytes->bytes) : std::nullopt;
    unreadable = !json;
    return json;
}

std::optional<std::vector<ListenEntry>> decodeEntries(const nlohmann::json& json)
{
    if (!json.is_array()) {
        return std::nullopt;
    }
    std::vector<ListenEntry> entries;
    entries.reserve(json.size());
    for (const auto& element : json) {
        auto entry = ListenEntry::fromJson(element);
        if (!entry) {
            return std::nullopt;
        }
        entries.push_back(std::move(*entry));
    }
    return entries;
}

} // namespace

StatsStore::StatsStore(
    Defaults& defaults, const Calendar& calendar, std::function<double()> currentDate, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_calendar(calendar)
    , m_currentDate(std::move(currentDate))
{
    if (const auto json = storedJson(m_defaults, kStatsKey, m_keepUnreadableStats)) {
        if (auto stats = ListeningStats::fromJson(*json)) {
            m_stats = std::move(*stats);
        } else {
            m_keepUnreadableStats = true;
        }
    }
    if (const auto json = storedJson(m_defaults, kRecentKey, m_keepUnreadableRecent)) {
        if (auto entries = decodeEntries(*json)) {
            m_recent = std::move(*entries);
        } else {
            m_keepUnreadableRecent = true;
        }
    }
}

void StatsStore::record(std::int64_t words, double seconds)
{
    m_stats.record(words, seconds, m_currentDate(), m_calendar);
    emit statsChanged();
    store(kStatsKey, m_stats.toJson(), m_keepUnreadableStats);
}

void StatsStore::addEntry(ListenEntry entry)
{
    if (entry.words < 1) {
        return;
    }
    m_recent.insert(m_recent.begin(), std::move(entry));
    if (m_recent.size() > kMaxRecent) {
        m_recent.resize(kMaxRecent);
    }
    emit recentChanged();
    nlohmann::json array = nlohmann::json::array();
    for (const auto& kept : m_recent) {
        array.push_back(kept.toJson());
    }
    store(kRecentKey, array, m_keepUnreadableRecent);
}

std::optional<std::int64_t> StatsStore::averageWPM() const
{
    if (!(m_stats.totalSeconds > kMinimumSecondsForPace)) {
        return std::nullopt;
    }
    // Stored totals are outside data: a huge word count over a short time is beyond int64.
    const double pace = double(m_stats.totalWords) / (m_stats.totalSeconds / 60.0);
    return saturatingInt(std::round(pace));
}

void StatsStore::store(const char* key, const nlohmann::json& value, bool& keepUnreadable)
{
    // A stored value this build could not read (a newer build's, or a damaged one) is kept once
    // under another key, so the history it holds is not lost by the first overwrite.
    if (keepUnreadable) {
        if (const auto old = m_defaults.value(key)) {
            m_defaults.setValue(std::string(key) + ".unreadable", *old);
        }
        keepUnreadable = false;
    }
    m_defaults.setValue(key, DefaultsValue(DefaultsBytes { Json::dump(value) }));
}

} // namespace sayloft
