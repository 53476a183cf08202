#pragma once

#include "ax/AXElement.h"
#include "ax/AXValue.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Reading answers of an accessibility backend in tests and test tools, without the extraction's
// helpers: the text of an answer, an element's children, a search of a tree. Header-only; any thread.
namespace sayloft::test {

// The text an answer holds; absent for an error or a value of another kind.
inline std::optional<std::u16string> textIn(const AXResult<AXValue>& v)
{
    if (!v.ok() || !v.value().as<std::u16string>()) {
        return std::nullopt;
    }
    return *v.value().as<std::u16string>();
}

// The elements of an element's "AXChildren", in order; empty when it cannot be read.
inline std::vector<AXElement> childrenOf(const AXElement& e)
{
    std::vector<AXElement> out;
    const auto v = e.attribute("AXChildren");
    if (v.ok() && v.value().as<AXValue::List>()) {
        for (const auto& item : *v.value().as<AXValue::List>()) {
            if (const auto* element = item.as<AXElement>()) {
                out.push_back(*element);
            }
        }
    }
    return out;
}

// The first element below `root` (itself included) in document order that `match` accepts, among
// the first `limit` looked at.
inline std::optional<AXElement> findFirst(
    const AXElement& root, const std::function<bool(const AXElement&)>& match, int limit = 6000)
{
    std::vector<AXElement> stack { root };
    while (!stack.empty() && limit-- > 0) {
        const auto e = stack.back();
        stack.pop_back();
        if (match(e)) {
            return e;
        }
        auto kids = childrenOf(e);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return std::nullopt;
}

} // namespace sayloft::test
