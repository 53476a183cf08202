#pragma once

#include "AXElement.h"
#include "Geometry.h"
#include "UTF16Text.h"

#include <concepts>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

struct AXSize
{
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};

// A value only its backend understands (a text marker or a text-marker range); callers hand it
// back to the element that gave it and never look inside.
struct AXMarker
{
    std::string data;
    bool operator==(const AXMarker&) const = default;
};

// An address ("AXURL"), as the application reported it.
struct AXUrl
{
    std::string text; // UTF-8
    bool operator==(const AXUrl&) const = default;
};

// What an attribute holds, and what a parameterised attribute takes and gives. Text is UTF-16 as
// the application reported it; positions, sizes and rectangles are in global top-left screen
// points; ranges are in UTF-16 code units (a location of kNotFound means "no range").
class AXValue
{
public:
    using List = std::vector<AXValue>;
    enum class Kind { String, Number, Boolean, Point, Size, Rect, Range, Element, List, Marker, Url };

    AXValue(std::u16string text)
        : m_data(std::move(text))
    {
    }
    AXValue(const char16_t* text)
        : m_data(std::u16string(text))
    {
    }
    // Narrow text would silently become a Boolean; spell it as u"...".
    AXValue(const char*) = delete;
    AXValue(double number)
        : m_data(number)
    {
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) AXValue(I number)
        : m_data(static_cast<double>(number))
    {
    }
    AXValue(bool flag)
        : m_data(flag)
    {
    }
    AXValue(ScreenPoint point)
        : m_data(point)
    {
    }
    AXValue(AXSize size)
        : m_data(size)
    {
    }
    AXValue(ScreenRect rect)
        : m_data(rect)
    {
    }
    AXValue(Utf16Range range)
        : m_data(range)
    {
    }
    AXValue(AXElement element)
        : m_data(element)
    {
    }
    AXValue(List list)
        : m_data(std::move(list))
    {
    }
    AXValue(AXMarker marker)
        : m_data(std::move(marker))
    {
    }
    AXValue(AXUrl url)
        : m_data(std::move(url))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_data.index()); }
    // The value when it is of kind T (std::u16string, double, bool, ScreenPoint, AXSize, ScreenRect,
    // Utf16Range, AXElement, List, AXMarker, AXUrl), else null.
    template <typename T> const T* as() const { return std::get_if<T>(&m_data); }

    bool operator==(const AXValue&) const = default;

private:
    std::variant<std::u16string, double, bool, ScreenPoint, AXSize, ScreenRect, Utf16Range, AXElement, List, AXMarker,
        AXUrl>
        m_data;
};

} // namespace sayloft
