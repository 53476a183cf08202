#include "AtSpiFocusSearch.h"

#include "AtSpiRoles.h"

#include <utility>

namespace sayloft::atspi::AtSpiFocusSearch {

namespace {

bool has(std::uint64_t states, AtSpiRoles::State state)
{
    return ((states >> static_cast<std::uint32_t>(state)) & 1U) != 0;
}

} // namespace

std::optional<AtSpiRef> find(std::vector<AtSpiRef> top, const AskLevel& ask)
{
    std::vector<AtSpiRef> level = std::move(top);
    std::vector<AtSpiRef> onlyVisible; // children of objects that are visible but not said to be showing
    int asked = 0;
    while (asked < kLimit && !(level.empty() && onlyVisible.empty())) {
        if (level.empty()) {
            level = std::exchange(onlyVisible, {});
        }
        if (static_cast<int>(level.size()) > kLimit - asked) {
            level.resize(static_cast<std::size_t>(kLimit - asked));
        }
        const auto answers = ask(level);
        std::vector<AtSpiRef> next;
        for (std::size_t i = 0; i < level.size() && i < answers.size(); ++i) {
            const auto& answer = answers[i];
            // An object that does not say is searched as if shown.
            const auto states = answer.states.value_or(std::uint64_t { 1 } << AtSpiRoles::Showing);
            if (has(states, AtSpiRoles::Focused)) {
                return level[i];
            }
            const auto& kids = answer.children;
            if (has(states, AtSpiRoles::Showing)) {
                next.insert(next.end(), kids.begin(), kids.end());
            } else if (has(states, AtSpiRoles::Visible)) {
                onlyVisible.insert(onlyVisible.end(), kids.begin(), kids.end());
            }
        }
        asked += static_cast<int>(level.size());
        level = std::move(next);
    }
    return std::nullopt;
}

} // namespace sayloft::atspi::AtSpiFocusSearch
