#include "dashboard/QueueActions.h"

#include <algorithm>

namespace sayloft {

QueueActions queueActions(const std::vector<QueueItem>& items, const std::optional<QString>& playingID)
{
    QueueActions actions;
    actions.canPlayAll = std::any_of(items.begin(), items.end(), [](const QueueItem& item) { return !item.listened; });
    actions.showsStop = playingID.has_value();
    actions.showsClearListened
        = std::any_of(items.begin(), items.end(), [](const QueueItem& item) { return item.listened; });
    return actions;
}

} // namespace sayloft
