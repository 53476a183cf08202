#include "AXElement.h"

#include "AccessibilityBackend.h"

namespace sayloft {

AXResult<AXValue> AXElement::attribute(std::string_view name) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->attribute(m_node, name);
}

AXResult<std::vector<AXResult<AXValue>>> AXElement::attributes(const std::vector<std::string>& names) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->attributes(m_node, names);
}

AXResult<std::vector<std::string>> AXElement::attributeNames() const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->attributeNames(m_node);
}

AXResult<std::vector<std::string>> AXElement::parameterizedAttributeNames() const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->parameterizedAttributeNames(m_node);
}

AXResult<AXValue> AXElement::parameterizedAttribute(std::string_view name, const AXValue& parameter) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->parameterizedAttribute(m_node, name, parameter);
}

AXError AXElement::setAttribute(std::string_view name, const AXValue& value) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->setAttribute(m_node, name, value);
}

AXError AXElement::performAction(std::string_view action) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->performAction(m_node, action);
}

AXError AXElement::scrollToPoint(ScreenPoint topLeft) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->scrollToPoint(m_node, topLeft);
}

AXResult<AXElement> AXElement::elementAtPosition(ScreenPoint point) const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->elementAtPosition(m_node, point);
}

AXResult<std::int32_t> AXElement::pid() const
{
    if (isNull()) {
        return AXError::InvalidElement;
    }
    return m_backend->pid(m_node);
}

void AXElement::setMessagingTimeout(double seconds) const
{
    if (!isNull()) {
        m_backend->setMessagingTimeout(m_node, seconds);
    }
}

AXResult<std::int32_t> AccessibilityBackend::focusedApplicationPid()
{
    return AXError::NotImplemented;
}

AXResult<std::vector<std::int32_t>> AccessibilityBackend::shownApplicationPids()
{
    return AXError::NotImplemented;
}

AXError AccessibilityBackend::performAction(AXNodeId, std::string_view)
{
    return AXError::NotImplemented;
}

AXError AccessibilityBackend::scrollToPoint(AXNodeId, ScreenPoint)
{
    return AXError::NotImplemented;
}

std::vector<AXResult<std::vector<AXResult<AXValue>>>> AccessibilityBackend::attributesOfEach(
    const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names)
{
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> out;
    out.reserve(nodes.size());
    for (const auto node : nodes) {
        out.push_back(attributes(node, names));
    }
    return out;
}

std::vector<AXResult<std::vector<AXResult<AXValue>>>> attributesOfEach(
    const std::vector<AXElement>& elements, const std::vector<std::string>& names)
{
    // The elements of the first one's backend together; any other (there is one backend in the
    // program) and null handles alone.
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> out(elements.size(), AXError::InvalidElement);
    AccessibilityBackend* backend = nullptr;
    std::vector<std::size_t> places;
    std::vector<AXNodeId> nodes;
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (!backend && !elements[i].isNull()) {
            backend = elements[i].backend();
        }
        if (!elements[i].isNull() && elements[i].backend() == backend) {
            places.push_back(i);
            nodes.push_back(elements[i].node());
        } else {
            out[i] = elements[i].attributes(names);
        }
    }
    if (backend) {
        auto answers = backend->attributesOfEach(nodes, names);
        for (std::size_t k = 0; k < places.size() && k < answers.size(); ++k) {
            out[places[k]] = std::move(answers[k]);
        }
    }
    return out;
}

} // namespace sayloft
