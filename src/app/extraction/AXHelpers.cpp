#include "extraction/AXHelpers.h"

#include "NumberConversion.h"

namespace sayloft::AX {

namespace {
std::optional<AXValue> read(const AXElement& element, std::string_view attribute)
{
    return element.attribute(attribute).optional();
}

std::set<std::string> names(AXResult<std::vector<std::string>> result)
{
    if (!result.ok()) {
        return {};
    }
    return { result.value().begin(), result.value().end() };
}
} // namespace

std::optional<std::u16string> string(const AXElement& element, std::string_view attribute)
{
    return string(element.attribute(attribute));
}

std::optional<std::int64_t> integer(const AXElement& element, std::string_view attribute)
{
    const auto value = read(element, attribute);
    return integer(value ? &*value : nullptr);
}

std::optional<AXElement> element(const AXElement& element, std::string_view attribute)
{
    const auto value = read(element, attribute);
    const auto* found = value ? value->as<AXElement>() : nullptr;
    return found && !found->isNull() ? std::optional<AXElement>(*found) : std::nullopt;
}

std::vector<AXElement> children(const AXElement& element)
{
    return elements(element.attribute("AXChildren"));
}

bool isSecure(const AXElement& element)
{
    if (string(element, "AXSubrole") == u"AXSecureTextField") {
        return true;
    }
    return string(element, "AXRole") == u"AXSecureTextField";
}

std::set<std::string> attributeNames(const AXElement& element)
{
    return names(element.attributeNames());
}

std::set<std::string> parameterizedNames(const AXElement& element)
{
    return names(element.parameterizedAttributeNames());
}

namespace {

std::map<std::string, AXValue> byName(
    const AXResult<std::vector<AXResult<AXValue>>>& answer, const std::vector<std::string>& attributes)
{
    std::map<std::string, AXValue> out;
    if (!answer.ok()) {
        return out;
    }
    const auto& values = answer.value();
    const auto count = std::min(values.size(), attributes.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i].ok()) {
            out.insert_or_assign(attributes[i], values[i].value());
        }
    }
    return out;
}

} // namespace

std::map<std::string, AXValue> multiple(const AXElement& element, const std::vector<std::string>& attributes)
{
    return byName(element.attributes(attributes), attributes);
}

std::vector<std::map<std::string, AXValue>> multipleOfEach(
    const std::vector<AXElement>& elements, const std::vector<std::string>& attributes)
{
    std::vector<std::map<std::string, AXValue>> out;
    out.reserve(elements.size());
    for (const auto& answer : attributesOfEach(elements, attributes)) {
        out.push_back(byName(answer, attributes));
    }
    return out;
}

std::optional<std::int64_t> integer(const AXValue* value)
{
    const auto* number = value ? value->as<double>() : nullptr;
    return number ? std::optional<std::int64_t>(saturatingInt(*number)) : std::nullopt;
}

const AXValue* find(const std::map<std::string, AXValue>& values, std::string_view attribute)
{
    const auto it = values.find(std::string(attribute));
    return it == values.end() ? nullptr : &it->second;
}

std::optional<std::u16string> string(const AXValue* value)
{
    const auto* text = value ? value->as<std::u16string>() : nullptr;
    return text ? std::optional<std::u16string>(*text) : std::nullopt;
}

std::optional<std::u16string> string(const AXResult<AXValue>& result)
{
    return string(result.ok() ? &result.value() : nullptr);
}

std::vector<AXElement> elements(const AXValue* value)
{
    std::vector<AXElement> out;
    const auto* list = value ? value->as<AXValue::List>() : nullptr;
    if (!list) {
        return out;
    }
    out.reserve(list->size());
    for (const auto& entry : *list) {
        if (const auto* element = entry.as<AXElement>(); element && !element->isNull()) {
            out.push_back(*element);
        }
    }
    return out;
}

std::vector<AXElement> elements(const AXResult<AXValue>& result)
{
    return elements(result.ok() ? &result.value() : nullptr);
}

std::optional<Utf16Range> range(const AXValue* value)
{
    const auto* found = value ? value->as<Utf16Range>() : nullptr;
    return found ? std::optional<Utf16Range>(*found) : std::nullopt;
}

std::optional<Utf16Range> range(const AXResult<AXValue>& result)
{
    return range(result.ok() ? &result.value() : nullptr);
}

std::optional<ScreenRect> rect(const AXValue* value)
{
    const auto* found = value ? value->as<ScreenRect>() : nullptr;
    return found ? std::optional<ScreenRect>(*found) : std::nullopt;
}

std::optional<ScreenRect> rect(const AXResult<AXValue>& result)
{
    return rect(result.ok() ? &result.value() : nullptr);
}

std::optional<ScreenRect> frame(const AXValue* position, const AXValue* size)
{
    const auto* point = position ? position->as<ScreenPoint>() : nullptr;
    const auto* extent = size ? size->as<AXSize>() : nullptr;
    // Written so that NaN fails too.
    if (!point || !extent || !(extent->width > 0) || !(extent->height > 0)) {
        return std::nullopt;
    }
    return ScreenRect(point->x, point->y, extent->width, extent->height);
}

std::optional<ScreenRect> frame(const AXElement& element)
{
    const auto values = multiple(element, { "AXPosition", "AXSize" });
    return frame(find(values, "AXPosition"), find(values, "AXSize"));
}

} // namespace sayloft::AX
