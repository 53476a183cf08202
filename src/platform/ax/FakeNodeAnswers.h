#pragma once

#include "AXElement.h"
#include "AXError.h"
#include "AXValue.h"
#include "FakeAccessibilityTree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class AccessibilityBackend;

namespace fakeax {

// What one element of a fake tree answers: its fixture's attributes, the attributes its fields
// stand for (role, frame, children, parent, selection, text markers), the names of both, and the
// parameterised text queries, computed from its text and character grid. Made for one request
// while FakeAccessibilityBackend holds its lock, on that request's thread; never kept.
class NodeAnswers
{
public:
    // `backend` makes the handles of the elements answered.
    NodeAnswers(AccessibilityBackend* backend, Tree& tree, std::size_t index);

    AXResult<AXValue> attribute(std::string_view name) const;
    std::vector<std::string> attributeNames() const;
    std::vector<std::string> parameterizedNames() const;
    AXResult<AXValue> parameterized(std::string_view name, const AXValue& parameter) const;

private:
    AXElement handle(std::size_t index) const { return AXElement(m_backend, index + 1); }
    // A fixture's attribute value as the element answers it.
    AXResult<AXValue> value(const nlohmann::json& v) const;
    // An attribute one of the element's fields stands for, or nothing when it has none.
    std::optional<AXResult<AXValue>> derived(std::string_view name) const;

    AccessibilityBackend* m_backend;
    Tree& m_tree;
    std::size_t m_index;
    const Node& m_node;
};

} // namespace fakeax
} // namespace sayloft
