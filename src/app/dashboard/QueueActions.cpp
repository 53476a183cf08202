/*
 * Derives the queue page's button states and a row's meta line from the queue items and the
 * playing id.
 */
#include "dashboard/QueueActions.h"

#include "ListeningStats.h"
#include "ui/Format.h"

#include <algorithm>

namespace sayloft {

QueueActions queueActions(const std::vector<QueueItem>& items, const std::optional<QString>& playingID)
{
    QueueActions actions;
    // An empty queue offers neither Play all nor Clear listened; Stop depends only on something
    // playing.
    actions.canPlayAll = std::any_of(items.begin(), items.end(), [](const QueueItem& item) { return !item.listened; });
    actions.showsStop = playingID.has_value();
    actions.showsClearListened
        = std::any_of(items.begin(), items.end(), [](const QueueItem& item) { return item.listened; });
    return actions;
}

QString queueMetaLine(const QueueItem& item, double now, const QLocale& locale)
{
    // Reads as the app name, the word count, then "saved" and the relative date.
    return QString::fromStdU16String(item.appName) + QStringLiteral(", ")
        + Format::words(ListeningStats::countWords(item.text), locale) + QStringLiteral(", saved ")
        + Format::relative(item.date, now, locale);
}

} // namespace sayloft
