#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

// Raw bytes kept under a defaults key (a "data" value), such as UTF-8 JSON text.
struct DefaultsBytes
{
    std::string bytes;
    bool operator==(const DefaultsBytes&) const = default;
};

// A point in time kept under a defaults key: seconds since 2001-01-01 00:00:00 UTC.
struct DefaultsDate
{
    double referenceSeconds = 0.0;
    bool operator==(const DefaultsDate&) const = default;
};

class DefaultsValue;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue, std::less<>>;

// One value of the user defaults: a boolean, a whole number, a floating-point number, UTF-8 text,
// bytes, a date, or an array or dictionary of such values. A plain value; equal when the kind and
// the contents are equal (a whole number never equals a floating-point one).
class DefaultsValue
{
public:
    using Variant = std::variant<bool, std::int64_t, double, std::string, DefaultsBytes, DefaultsDate, DefaultsArray,
        DefaultsDictionary>;

    DefaultsValue(bool value)
        : m_value(value)
    {
    }
    DefaultsValue(int value)
        : m_value(std::int64_t { value })
    {
    }
    DefaultsValue(std::int64_t value)
        : m_value(value)
    {
    }
    DefaultsValue(double value)
        : m_value(value)
    {
    }
    DefaultsValue(std::string value)
        : m_value(std::move(value))
    {
    }
    DefaultsValue(const char* value)
        : m_value(std::string(value))
    {
    }
    DefaultsValue(DefaultsBytes value)
        : m_value(std::move(value))
    {
    }
    DefaultsValue(DefaultsDate value)
        : m_value(value)
    {
    }
    DefaultsValue(DefaultsArray value)
        : m_value(std::move(value))
    {
    }
    DefaultsValue(DefaultsDictionary value)
        : m_value(std::move(value))
    {
    }

    // The value as the given kind; null when it is of another kind.
    template <typename T> const T* get() const { return std::get_if<T>(&m_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    const Variant& variant() const { return m_value; }

    bool operator==(const DefaultsValue&) const = default;

private:
    Variant m_value;
};

// The value as it can be stored: numbers and dates that are not finite cannot be written to a file
// and read back, so they are left out (an array loses the element, a dictionary the key). Nothing
// when the value itself is such a number or date.
std::optional<DefaultsValue> storableDefaultsValue(const DefaultsValue& value);

// The lenient boolean reading of a stored value: a boolean is itself; a number is true when it is
// not zero; a text is true when, after leading white space, it starts with Y, y, T, t or a digit
// 1-9; anything else (bytes, dates, arrays, dictionaries, absence) is false.
bool plainBoolean(const std::optional<DefaultsValue>& value);

} // namespace sayloft
