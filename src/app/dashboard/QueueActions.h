#pragma once

#include "settings/QueueItem.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <vector>

namespace sayloft {

// Which of the Queue page's buttons show and which can be pressed, from the queue and the item
// the coordinator is reading from it.
struct QueueActions
{
    bool canPlayAll = false; // "Play all": enabled while an item is unlistened
    bool showsStop = false; // "Stop": only while the queue plays
    bool showsClearListened = false; // "Clear listened": only with a listened item

    bool operator==(const QueueActions&) const = default;
};

QueueActions queueActions(const std::vector<QueueItem>& items, const std::optional<QString>& playingID);

// The line under a saved item: its application, the words of its whole text with the locale's
// grouping, and when it was saved, relative to `now` ("Mousepad, 1,204 words, saved yesterday").
// Dates in reference seconds.
QString queueMetaLine(const QueueItem& item, double now, const QLocale& locale);

} // namespace sayloft
