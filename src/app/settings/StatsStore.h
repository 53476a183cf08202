#pragma once

#include "settings/ListenEntry.h"

#include "ListeningStats.h"

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

namespace sayloft {

class Calendar;
class Defaults;

// The listening history: running totals with words per day, and the most recent readings (newest
// first, at most 200). Both live in the standard defaults domain as JSON bytes under
// "listeningStats" and "recentListening" and are rewritten whole on every change. Lives on the main
// thread; the defaults layer writes its file later, off this thread.
class StatsStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kStatsKey = "listeningStats";
    static constexpr const char* kRecentKey = "recentListening";
    static constexpr std::size_t kMaxRecent = 200;

    // `currentDate` answers the wall-clock time in reference seconds (the day keys' source).
    // Loading never writes, except that a stored value that cannot be read is copied once to
    // "<key>.unreadable" before its key is first overwritten.
    StatsStore(
        Defaults& defaults, const Calendar& calendar, std::function<double()> currentDate, QObject* parent = nullptr);

    const ListeningStats& stats() const { return m_stats; }
    const std::vector<ListenEntry>& recent() const { return m_recent; }

    // Adds words and seconds to the totals and to today's words, then stores the totals (also when
    // nothing changed).
    void record(std::int64_t words, double seconds);
    // Puts the entry first, keeps the newest 200 and stores the list; an entry of no words is ignored.
    void addEntry(ListenEntry entry);
    // Words per minute over all time, rounded half away from zero; nothing up to 20 s heard.
    std::optional<std::int64_t> averageWPM() const;

signals:
    void statsChanged();
    void recentChanged();

private:
    void store(const char* key, const nlohmann::json& value, bool& keepUnreadable);

    Defaults& m_defaults;
    const Calendar& m_calendar;
    std::function<double()> m_currentDate;
    ListeningStats m_stats;
    std::vector<ListenEntry> m_recent;
    bool m_keepUnreadableStats = false;
    bool m_keepUnreadableRecent = false;
};

} // namespace sayloft
