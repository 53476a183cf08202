#pragma once

#include <optional>
#include <string_view>
#include <utility>

namespace sayloft {

// Why an accessibility request gave no answer. The numbers are the codes that trace lines print.
enum class AXError {
    Success = 0,
    Failure = -25200, // the request failed for an unspecified reason
    IllegalArgument = -25201, // a parameter was of the wrong kind or out of range
    InvalidElement = -25202, // the element no longer exists (its application quit) or is a null handle
    CannotComplete = -25204, // the application did not answer within the element's messaging time-out
    AttributeUnsupported = -25205, // the element has no such attribute
    NotImplemented = -25208, // the application does not implement the request
    ApiDisabled = -25211, // this program may not use the accessibility bus
    NoValue = -25212, // the attribute exists but holds no value, or nothing lies at a position
    ParameterizedAttributeUnsupported = -25213, // the element has no such parameterised attribute
};

inline int code(AXError error)
{
    return static_cast<int>(error);
}
// Lower camel case names ("cannotComplete"), as test fixtures write them.
std::string_view toString(AXError error);
std::optional<AXError> axErrorFromString(std::string_view raw);

// The answer of one accessibility request: a value, or the error that stands in its place.
template <typename T> class AXResult
{
public:
    AXResult(T value)
        : m_value(std::move(value))
    {
    }
    // `error` must not be Success; a Success passed here counts as Failure.
    AXResult(AXError error)
        : m_error(error == AXError::Success ? AXError::Failure : error)
    {
    }

    bool ok() const { return m_value.has_value(); }
    AXError error() const { return m_value ? AXError::Success : m_error; }
    // Only when ok().
    const T& value() const& { return *m_value; }
    T&& value() && { return std::move(*m_value); }
    // The value, or absent on an error.
    const std::optional<T>& optional() const& { return m_value; }
    std::optional<T>&& optional() && { return std::move(m_value); }

private:
    std::optional<T> m_value;
    AXError m_error = AXError::Success;
};

} // namespace sayloft
