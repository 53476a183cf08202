#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files and its tests.

#include "AtSpiBus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sayloft::atspi {

// The search for an application's focused object when its focus events named none: level by level
// from its windows, asking one level's states and children in one round trip. Only what is shown
// can hold the focus, but toolkits say so differently: GTK 3 and Qt set "showing" on every
// container on screen, while GTK 4.8 sets it on its windows alone and only "visible" below them.
// So the children of showing objects are searched first, and those of objects that are only
// visible (GTK 4's containers, or a hidden notebook page elsewhere) when the first ones hold no
// focus. Pure logic over the answers it is given; any thread.
namespace AtSpiFocusSearch {

// What one object answered: its states (nothing when it did not say) and its children.
struct Answer
{
    std::optional<std::uint64_t> states;
    std::vector<AtSpiRef> children;
};

// Asks a level of objects; one answer per object, in order.
using AskLevel = std::function<std::vector<Answer>(const std::vector<AtSpiRef>& level)>;
// Whether a focused object holds text.
using HasText = std::function<bool(const AtSpiRef& object)>;

inline constexpr int kLimit = 4000; // objects asked at most
// Levels searched on through the whole application for a focused object with text once one
// without was found: Qt 5 also calls a tab of its tab bar focused, one level above its focused text
// view, and a PDF viewer its document, one level above the focused page. Below a focused object the
// search goes on deeper: Qt 5 also calls the containers around the focused widget focused, and in
// KWrite the focused text lies five levels below the first of them.
inline constexpr int kLevelsAfterFocus = 2;
// Below those levels, a level of more objects than this below focused objects ends the search:
// the deeper search is for the nested containers around a focused text, while LibreOffice calls the
// frame around a whole window focused, and asking hundreds of its controls at once holds up its
// answers to the reading at the pointer.
inline constexpr std::size_t kMaxDeepLevel = 64;

// The first object with the focused state that holds text, searching from `top` (in the order
// given), level by level; else the first one with the focused state; nothing when there is none
// within kLimit objects.
std::optional<AtSpiRef> find(std::vector<AtSpiRef> top, const AskLevel& ask, const HasText& hasText);

} // namespace AtSpiFocusSearch
} // namespace sayloft::atspi
