#include "audio/StreamMuter.h"

#include <algorithm>

namespace sayloft {

bool StreamSelection::picks(int processId, std::string_view applicationName) const
{
    return std::find(processIds.begin(), processIds.end(), processId) != processIds.end()
        && (applicationNames.empty()
            || std::find(applicationNames.begin(), applicationNames.end(), applicationName) != applicationNames.end());
}

// Out of line so that the interface has one home for its vtable.
StreamMuter::~StreamMuter() = default;

} // namespace sayloft
