#include "AXHitDescent.h"

#include "AXValue.h"
#include "Clock.h"

#include <string>
#include <vector>

namespace sayloft::AXHitDescent {

namespace {

std::vector<AXElement> childrenOf(const AXElement& element)
{
    std::vector<AXElement> out;
    const auto value = element.attribute("AXChildren");
    const auto* list = value.ok() ? value.value().as<AXValue::List>() : nullptr;
    if (!list) {
        return out;
    }
    for (const auto& item : *list) {
        if (const auto* child = item.as<AXElement>(); child && out.size() < kMaxChildren) {
            out.push_back(*child);
        }
    }
    return out;
}

struct Place
{
    std::optional<ScreenRect> frame; // absent when not reported or empty
    bool pageTab = false; // its frame is the tab label alone: its page lies outside it
};

Place placeOf(const AXElement& element)
{
    Place place;
    const auto values = element.attributes({ "AXPosition", "AXSize", "AXSubrole" });
    if (!values.ok()) {
        return place;
    }
    const auto& v = values.value();
    const auto* position = v.size() > 0 && v[0].ok() ? v[0].value().as<ScreenPoint>() : nullptr;
    const auto* size = v.size() > 1 && v[1].ok() ? v[1].value().as<AXSize>() : nullptr;
    const auto* subrole = v.size() > 2 && v[2].ok() ? v[2].value().as<std::u16string>() : nullptr;
    if (position && size && size->width > 0 && size->height > 0) {
        place.frame = ScreenRect(position->x, position->y, size->width, size->height);
    }
    place.pageTab = subrole && *subrole == u"AXTabButton";
    return place;
}

bool isStaticText(const AXElement& element)
{
    const auto role = element.attribute("AXRole");
    const auto* text = role.ok() ? role.value().as<std::u16string>() : nullptr;
    return text && *text == u"AXStaticText";
}

bool holdsCharacterAt(const AXElement& text, ScreenPoint point)
{
    const auto range = text.parameterizedAttribute("AXRangeForPosition", AXValue(point));
    const auto* r = range.ok() ? range.value().as<Utf16Range>() : nullptr;
    return r && r->isFound();
}

} // namespace

std::optional<AXElement> textHolding(const AXElement& text, ScreenPoint point, const Clock& clock, double deadline)
{
    if (holdsCharacterAt(text, point)) {
        return text;
    }
    const auto parent = text.attribute("AXParent");
    const auto* parentElement = parent.ok() ? parent.value().as<AXElement>() : nullptr;
    if (!parentElement) {
        return std::nullopt;
    }
    for (const auto& sibling : childrenOf(*parentElement)) {
        if (clock.now() > deadline) {
            return std::nullopt;
        }
        if (sibling == text) {
            continue;
        }
        const auto place = placeOf(sibling);
        if (!place.frame || !place.frame->contains(point)) {
            continue;
        }
        if (isStaticText(sibling)) {
            if (holdsCharacterAt(sibling, point)) {
                return sibling;
            }
            continue;
        }
        for (const auto& inner : childrenOf(sibling)) {
            const auto innerPlace = placeOf(inner);
            if (innerPlace.frame && innerPlace.frame->contains(point) && isStaticText(inner)
                && holdsCharacterAt(inner, point)) {
                return inner;
            }
        }
    }
    return std::nullopt;
}

std::vector<AXElement> besides(
    const AXElement& end, const AXElement& top, ScreenPoint point, const Clock& clock, double deadline)
{
    std::vector<AXElement> out;
    AXElement from = end;
    for (int level = 0; level < kMaxLevels && !(from == top); ++level) {
        const auto parent = from.attribute("AXParent");
        const auto* parentElement = parent.ok() ? parent.value().as<AXElement>() : nullptr;
        if (!parentElement || parentElement->isNull()) {
            break;
        }
        const auto siblings = childrenOf(*parentElement);
        for (auto it = siblings.rbegin(); it != siblings.rend(); ++it) {
            if (clock.now() > deadline) {
                return out;
            }
            if (*it == from) {
                continue;
            }
            const auto place = placeOf(*it);
            if (place.frame && place.frame->contains(point)) {
                out.push_back(*it);
            }
        }
        if (*parentElement == top) {
            break;
        }
        from = *parentElement;
    }
    return out;
}

std::optional<AXElement> below(const AXElement& stop, ScreenPoint point, const Clock& clock, double deadline)
{
    std::vector<AXElement> level { stop };
    for (int depth = 0; depth < kMaxLevels && !level.empty(); ++depth) {
        std::optional<AXElement> found;
        std::vector<AXElement> through;
        for (const auto& parent : level) {
            for (const auto& child : childrenOf(parent)) {
                if (clock.now() > deadline) {
                    return std::nullopt;
                }
                const auto place = placeOf(child);
                if (place.frame && place.frame->contains(point)) {
                    found = child;
                } else if (!place.frame || place.pageTab) {
                    through.push_back(child);
                }
            }
        }
        if (found) {
            return found;
        }
        level = std::move(through);
    }
    return std::nullopt;
}

} // namespace sayloft::AXHitDescent
