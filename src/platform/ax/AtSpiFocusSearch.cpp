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

std::optional<AtSpiRef> find(std::vector<AtSpiRef> top, const AskLevel& ask, const HasText& hasText)
{
    std::vector<AtSpiRef> level = std::move(top);
    std::vector<AtSpiRef> onlyVisible; // children of objects that are visible but not said to be showing
    std::optional<AtSpiRef> withoutText; // the first focused object found, which holds no text
    int levelsAfter = 0;
    int asked = 0;
    while (asked < kLimit && !(level.empty() && onlyVisible.empty()) && levelsAfter <= kLevelsAfterFocus) {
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
                if (hasText(level[i])) {
                    return level[i];
                }
                if (!withoutText) {
                    withoutText = level[i];
                }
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
        if (withoutText) {
            ++levelsAfter;
        }
    }
    return withoutText;
}

} // namespace sayloft::atspi::AtSpiFocusSearch
