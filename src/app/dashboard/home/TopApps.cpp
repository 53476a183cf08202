/*
 * Sums each application's words over the last kWindow seconds and orders the totals largest first;
 * top() trims that ranking to kShown rows and scale() turns its first total into the bars'
 * denominator.
 */
#include "dashboard/home/TopApps.h"

#include "NumberConversion.h"

#include <algorithm>
#include <unordered_map>

namespace sayloft::TopApps {

std::vector<AppTotal> rank(const std::vector<ListenEntry>& entries, double now)
{
    const double cutoff = now - kWindow;
    std::vector<AppTotal> totals;
    std::unordered_map<std::u16string, std::size_t> indexByName;
    for (const ListenEntry& entry : entries) {
        // Negated so a NaN date is skipped as well; a listen dated exactly at the cutoff is
        // skipped too.
        if (!(entry.date > cutoff)) {
            continue;
        }
        // Only a name's first listen adds a row, so its bundleID comes from that listen and later
        // ones only add words.
        auto [it, added] = indexByName.try_emplace(entry.appName, totals.size());
        if (added) {
            totals.push_back(AppTotal { entry.appName, 0, entry.bundleID });
        }
        AppTotal& total = totals[it->second];
        // Held at the largest count instead of wrapping on absurd stored values.
        total.words = saturatingAdd(total.words, entry.words);
    }
    std::stable_sort(
        totals.begin(), totals.end(), [](const AppTotal& a, const AppTotal& b) { return a.words > b.words; });
    return totals;
}

std::vector<AppTotal> top(const std::vector<ListenEntry>& entries, double now)
{
    std::vector<AppTotal> ranked = rank(entries, now);
    if (ranked.size() > kShown) {
        ranked.resize(kShown);
    }
    return ranked;
}

std::int64_t scale(const std::vector<AppTotal>& ranked)
{
    return ranked.empty() ? 1 : std::max<std::int64_t>(ranked.front().words, 1);
}

} // namespace sayloft::TopApps
