#include "AtSpiFocusSearch.h"

#include "AtSpiRoles.h"

#include <utility>

namespace sayloft::atspi::AtSpiFocusSearch {

namespace {

bool has(std::uint64_t states, AtSpiRoles::State state)
{
    return ((states >> static_cast<std::uint32_t>(state)) & 1U) != 0;
}

// Drops the objects of `objects` that lie below no focused object.
void keepBelowFocus(std::vector<AtSpiRef>& objects, std::vector<bool>& belowFocus)
{
    std::vector<AtSpiRef> kept;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (belowFocus[i]) {
            kept.push_back(std::move(objects[i]));
        }
    }
    objects = std::move(kept);
    belowFocus.assign(objects.size(), true);
}

} // namespace

std::optional<AtSpiRef> find(std::vector<AtSpiRef> top, const AskLevel& ask, const HasText& hasText)
{
    std::vector<AtSpiRef> level = std::move(top);
    // Whether each object of `level` lies below an object with the focused state.
    std::vector<bool> belowFocus(level.size(), false);
    std::vector<AtSpiRef> onlyVisible; // children of objects that are visible but not said to be showing
    std::vector<bool> onlyVisibleBelowFocus;
    std::optional<AtSpiRef> withoutText; // the first focused object found, which holds no text
    int levelsAfter = 0;
    int asked = 0;
    while (asked < kLimit && !(level.empty() && onlyVisible.empty())) {
        if (level.empty()) {
            level = std::exchange(onlyVisible, {});
            belowFocus = std::exchange(onlyVisibleBelowFocus, {});
        }
        if (static_cast<int>(level.size()) > kLimit - asked) {
            level.resize(static_cast<std::size_t>(kLimit - asked));
        }
        const auto answers = ask(level);
        std::vector<AtSpiRef> next;
        std::vector<bool> nextBelowFocus;
        for (std::size_t i = 0; i < level.size() && i < answers.size(); ++i) {
            const auto& answer = answers[i];
            // An object that does not say is searched as if shown.
            const auto states = answer.states.value_or(std::uint64_t { 1 } << AtSpiRoles::Showing);
            const bool focused = has(states, AtSpiRoles::Focused);
            if (focused) {
                if (hasText(level[i])) {
                    return level[i];
                }
                if (!withoutText) {
                    withoutText = level[i];
                }
            }
            const auto& kids = answer.children;
            const bool kidsBelowFocus = focused || belowFocus[i];
            if (has(states, AtSpiRoles::Showing)) {
                next.insert(next.end(), kids.begin(), kids.end());
                nextBelowFocus.insert(nextBelowFocus.end(), kids.size(), kidsBelowFocus);
            } else if (has(states, AtSpiRoles::Visible)) {
                onlyVisible.insert(onlyVisible.end(), kids.begin(), kids.end());
                onlyVisibleBelowFocus.insert(onlyVisibleBelowFocus.end(), kids.size(), kidsBelowFocus);
            }
        }
        asked += static_cast<int>(level.size());
        level = std::move(next);
        belowFocus = std::move(nextBelowFocus);
        if (withoutText && ++levelsAfter > kLevelsAfterFocus) {
            // Far from the first focused object, only what lies below a focused object is searched on.
            keepBelowFocus(level, belowFocus);
            keepBelowFocus(onlyVisible, onlyVisibleBelowFocus);
            if (level.size() + onlyVisible.size() > kMaxDeepLevel) {
                break;
            }
        }
    }
    return withoutText;
}

} // namespace sayloft::atspi::AtSpiFocusSearch
