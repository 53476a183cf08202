#include "x11/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace sayloft::X11Windows {

std::vector<unsigned long> longProperty(Display* display, XId window, XId property, XId type, long most)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(
            display, window, property, 0, most, False, type, &actualType, &actualFormat, &count, &remaining, &data)
            == Success
        && data && actualType == type && actualFormat == 32) {
        // Xlib hands each 32-bit item over as a long, sign-extended: 2^31 and above would come out
        // as numbers near 2^64.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.reserve(count);
        for (unsigned long i = 0; i < count; ++i)
            items.push_back(values[i] & 0xffffffffUL);
    }
    if (data)
        XFree(data);
    return items;
}

std::string textProperty(Display* display, XId window, XId property, XId type)
{
    Atom actualType = 0;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(
            display, window, property, 0, 256, False, type, &actualType, &actualFormat, &count, &remaining, &data)
            == Success
        && data && actualType == type && actualFormat == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data)
        XFree(data);
    return text;
}

std::optional<std::int32_t> processId(Display* display, XId window, XId pidProperty)
{
    const std::vector<unsigned long> pid = longProperty(display, window, pidProperty, XA_CARDINAL, 1);
    if (pid.empty() || pid.front() == 0 || pid.front() > 0x7fffffffUL)
        return std::nullopt;
    return std::int32_t(pid.front());
}

std::vector<XId> children(Display* display, XId window, XId* parent)
{
    Window rootReturn = 0;
    Window parentReturn = 0;
    Window* list = nullptr;
    unsigned int count = 0;
    std::vector<XId> result;
    if (XQueryTree(display, window, &rootReturn, &parentReturn, &list, &count)) {
        result.assign(list, list + count);
        if (parent)
            *parent = parentReturn;
    }
    if (list)
        XFree(list);
    return result;
}

void internAtoms(Display* display, const std::vector<std::pair<const char*, XId*>>& atoms)
{
    std::vector<char*> names;
    for (const auto& entry : atoms)
        names.push_back(const_cast<char*>(entry.first)); // Xlib's prototype lacks const; it only reads them
    std::vector<Atom> found(names.size(), None);
    XInternAtoms(display, names.data(), int(names.size()), False, found.data());
    for (std::size_t i = 0; i < names.size(); ++i)
        *atoms[i].second = found[i];
}

} // namespace sayloft::X11Windows
