/*
 * Pure list edits for the exclusion list: each returns a new vector and leaves the input
 * untouched.
 */
#include "forms/ExclusionRules.h"

#include "settings/SpacesAndTabs.h"

#include <algorithm>

namespace sayloft::ExclusionRules {

std::optional<std::vector<std::string>> added(const std::vector<std::string>& list, const QString& typed)
{
    const QString id = trimmedOfSpacesAndTabs(typed);
    if (id.isEmpty()) {
        return std::nullopt;
    }
    return chosen(list, id.toStdString());
}

std::optional<std::vector<std::string>> chosen(const std::vector<std::string>& list, const std::string& id)
{
    // An empty or already listed id gives no list, telling the caller there is nothing to store.
    if (id.empty() || std::find(list.begin(), list.end(), id) != list.end()) {
        return std::nullopt;
    }
    std::vector<std::string> result = list;
    result.push_back(id);
    return result;
}

std::vector<std::string> removed(const std::vector<std::string>& list, const std::string& id)
{
    std::vector<std::string> result;
    // Every match is dropped, so {"a","b","a"} without "a" is {"b"}; an absent id returns an equal
    // copy.
    std::copy_if(
        list.begin(), list.end(), std::back_inserter(result), [&id](const std::string& entry) { return entry != id; });
    return result;
}

} // namespace sayloft::ExclusionRules
