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

} // namespace sayloft
