#pragma once

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// How the settings form edits the user's list of applications that are never read (desktop-file
// ids, in the order added). Comparisons are exact and case-sensitive: two ids that differ only in
// letter case are two entries (the exclusion test itself ignores case). Pure.
namespace ExclusionRules {

// The list with the typed id (spaces and tabs trimmed at both ends) appended; none when it is empty or already listed,
// so that nothing is stored. The form empties its field either way.
std::optional<std::vector<std::string>> added(const std::vector<std::string>& list, const QString& typed);

// The list with a chosen application's id appended, as it is; none when it is listed already.
std::optional<std::vector<std::string>> chosen(const std::vector<std::string>& list, const std::string& id);

// The list without any entry equal to `id`, the others in their order.
std::vector<std::string> removed(const std::vector<std::string>& list, const std::string& id);

} // namespace ExclusionRules
} // namespace sayloft
