#include "ExclusionPolicy.h"

#include "UnicodeText.h"

namespace sayloft::ExclusionPolicy {

namespace {

std::u16string folded(std::string_view identifier)
{
    return Unicode::toLower(Unicode::fromUtf8(identifier));
}

} // namespace

bool isExcluded(std::optional<std::string_view> bundleID, const std::vector<std::string>& userExclusions)
{
    if (!bundleID) {
        return false;
    }
    const std::u16string wanted = folded(*bundleID);
    for (const std::string_view entry : kDefaultExcluded) {
        if (folded(entry) == wanted) {
            return true;
        }
    }
    for (const std::string& entry : userExclusions) {
        if (folded(entry) == wanted) {
            return true;
        }
    }
    return false;
}

} // namespace sayloft::ExclusionPolicy
