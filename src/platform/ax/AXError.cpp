#include "AXError.h"

#include <array>

namespace sayloft {

namespace {
constexpr std::array<std::pair<AXError, std::string_view>, 10> kNames { {
    { AXError::Success, "success" },
    { AXError::Failure, "failure" },
    { AXError::IllegalArgument, "illegalArgument" },
    { AXError::InvalidElement, "invalidElement" },
    { AXError::CannotComplete, "cannotComplete" },
    { AXError::AttributeUnsupported, "attributeUnsupported" },
    { AXError::NotImplemented, "notImplemented" },
    { AXError::ApiDisabled, "apiDisabled" },
    { AXError::NoValue, "noValue" },
    { AXError::ParameterizedAttributeUnsupported, "parameterizedAttributeUnsupported" },
} };
} // namespace

std::string_view toString(AXError error)
{
    for (const auto& [value, name] : kNames) {
        if (value == error) {
            return name;
        }
    }
    return "failure";
}

std::optional<AXError> axErrorFromString(std::string_view raw)
{
    for (const auto& [value, name] : kNames) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace sayloft
