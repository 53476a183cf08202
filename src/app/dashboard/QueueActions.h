#pragma once

#include "settings/QueueItem.h"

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

} // namespace sayloft
