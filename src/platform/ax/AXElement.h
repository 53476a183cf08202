#pragma once

#include "AXError.h"
#include "Geometry.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

class AccessibilityBackend;
class AXValue;

// The backend's name for one element of another application's tree; 0 names nothing.
using AXNodeId = std::uint64_t;

// A handle to one user-interface element of another application, as the accessibility backend
// exposes it. A plain value: copying it copies the reference, not the element, and two handles are
// equal when they name the same element of the same backend. The backend must outlive every
// handle. Each request is one message to the other application: it blocks the calling thread
// until the application answers or the element's messaging time-out passes (then it fails with
// CannotComplete). Call it only on an extractor's worker thread, never on the main thread.
// A null handle answers every request with InvalidElement.
class AXElement
{
public:
    AXElement() = default;
    AXElement(AccessibilityBackend* backend, AXNodeId node)
        : m_backend(backend)
        , m_node(node)
    {
    }

    bool isNull() const { return m_backend == nullptr || m_node == 0; }
    AccessibilityBackend* backend() const { return m_backend; }
    AXNodeId node() const { return m_node; }

    // One attribute ("AXRole", "AXChildren" ...).
    AXResult<AXValue> attribute(std::string_view name) const;
    // Several attributes in one request; an attribute that cannot be read comes back as its error,
    // in its place. The answer may be shorter than the request.
    AXResult<std::vector<AXResult<AXValue>>> attributes(const std::vector<std::string>& names) const;
    AXResult<std::vector<std::string>> attributeNames() const;
    AXResult<std::vector<std::string>> parameterizedAttributeNames() const;
    // A parameterised attribute ("AXStringForRange" with a range, "AXRangeForPosition" with a point ...).
    AXResult<AXValue> parameterizedAttribute(std::string_view name, const AXValue& parameter) const;
    AXError setAttribute(std::string_view name, const AXValue& value) const;
    // Does what a user's gesture on the element would do. "AXScrollDownByPage" and
    // "AXScrollUpByPage" on a scroll bar move its view by about one screen, as a click in the bar's
    // trough does; "AXIncrement" and "AXDecrement" by a line, as its arrows do. "AXScrollToVisible"
    // scrolls the views that hold the element until its top is at their top (or as near as they
    // scroll). NotImplemented when the element offers no such action.
    AXError performAction(std::string_view action) const;
    // Scrolls the views that hold the element so that its top-left corner comes to `topLeft`
    // (global top-left screen points), as far as they scroll: puts a view back where it stood when
    // the element's frame was read. NotImplemented when the application cannot.
    AXError scrollToPoint(ScreenPoint topLeft) const;
    // The deepest element at a point of the global top-left screen space, searched within this
    // element's application. Success with a null handle means nothing lies there.
    AXResult<AXElement> elementAtPosition(ScreenPoint point) const;
    // The process that owns the element.
    AXResult<std::int32_t> pid() const;
    // How long each later request to this element may wait for an answer, in seconds.
    void setMessagingTimeout(double seconds) const;

    bool operator==(const AXElement&) const = default;

private:
    AccessibilityBackend* m_backend = nullptr;
    AXNodeId m_node = 0;
};

// The same attributes of several elements, one answer per element in order, each as
// AXElement::attributes gives it; the elements of one backend are asked for together.
std::vector<AXResult<std::vector<AXResult<AXValue>>>> attributesOfEach(
    const std::vector<AXElement>& elements, const std::vector<std::string>& names);

} // namespace sayloft
