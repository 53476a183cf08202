#include "AtSpiPlacement.h"

#include "AtSpiFrameOffset.h"

#include "AtSpiNodes.h"
#include "AtSpiRequests.h"

#include <algorithm>

namespace sayloft::atspi {

std::optional<Placement> Backend::placement(AXNodeId id)
{
    auto n = node(id);
    while (n && n->kind != Kind::Object && n->owner != 0) {
        id = n->owner;
        n = node(id);
    }
    if (!n) {
        return std::nullopt;
    }
    const double factor = scale(n->ref.bus, timeoutMs(id));
    const auto textScale = textInDevicePixels(n->ref.bus, timeoutMs(id)) ? std::optional<double>(1.0) : std::nullopt;
    // What the window embedded in this one misplaces; the top-level window itself is placed where
    // the X server has it, and a hit test starts at it with the point as it is.
    const auto shift = [&]() -> ScreenPoint {
        bool any = false;
        {
            std::lock_guard lock(mutex);
            any = !frameOffsets.isEmpty();
        }
        const auto window = any ? windowOf(id) : std::nullopt;
        std::lock_guard lock(mutex);
        return window && *window != id ? frameOffsets.value(*window) : ScreenPoint {};
    };
    if (!positionsInWindow(n->ref.bus, timeoutMs(id))) {
        return Placement { kScreen, shift(), factor, textScale };
    }
    const auto window = windowOf(id);
    const auto origin = window ? windowOrigin(*window) : std::nullopt;
    if (!origin) {
        return std::nullopt;
    }
    const auto offset = shift();
    return Placement { kWindowCoordinates, { origin->x + offset.x, origin->y + offset.y }, factor, textScale };
}

bool Backend::learnFrameOffset(AXNodeId holder, AXNodeId embedded, const Placement& place)
{
    // AT-SPI's role of a root pane: the top of a window's own tree, where a handed-on hit test
    // crosses into another window's coordinates.
    constexpr std::uint32_t kRootPaneRole = 46;
    const auto ident = identity(embedded);
    if (!ident.ok() || ident.value().role != kRootPaneRole) {
        return false;
    }
    const auto window = windowOf(embedded);
    const auto h = node(holder);
    const auto e = node(embedded);
    if (!window || !h || !e) {
        return false;
    }
    const auto answers = bus.callAll(
        { factMessage(h->ref, Fact::Extents, place.coordType), factMessage(e->ref, Fact::Extents, place.coordType) },
        timeoutMs(embedded));
    const auto outer = AtSpiMessage::rect(AtSpiMessage::first(answers[0]));
    const auto inner = AtSpiMessage::rect(AtSpiMessage::first(answers[1]));
    const auto shift = outer && inner ? embeddedFrameOffset(ScreenRect((*outer)[0], (*outer)[1], (*outer)[2], (*outer)[3]),
                                            ScreenRect((*inner)[0], (*inner)[1], (*inner)[2], (*inner)[3]))
                                      : std::nullopt;
    std::lock_guard lock(mutex);
    if (!shift) {
        frameOffsets.remove(*window);
        return false;
    }
    frameOffsets.insert(*window, ScreenPoint { shift->x * place.scale, shift->y * place.scale });
    return true;
}

std::optional<AXNodeId> Backend::windowOf(AXNodeId id)
{
    constexpr int kMaxClimb = 64;
    std::vector<AXNodeId> path;
    AXNodeId current = id;
    for (int step = 0; step < kMaxClimb; ++step) {
        const auto n = node(current);
        if (!n || n->kind != Kind::Object) {
            return std::nullopt;
        }
        std::optional<AXNodeId> found;
        if (n->window != 0) {
            found = n->window;
        } else if (auto ident = identity(current); !ident.ok()) {
            return std::nullopt;
        } else if (ident.value().mapping.shape == Shape::Window) {
            found = current;
        } else if (ident.value().mapping.shape == Shape::Application) {
            return std::nullopt;
        }
        if (found) {
            // Remember it on the way: the objects of one window are asked about together.
            std::lock_guard lock(mutex);
            for (const auto below : path) {
                if (auto* b = nodes.find(below)) {
                    b->window = *found;
                }
            }
            return found;
        }
        path.push_back(current);
        // A child list or an ancestor walk a moment ago named the parent: a walk places every
        // element it visits, and asking again costs a round trip each.
        auto parent = recentParent(current);
        if (!parent) {
            parent = AtSpiMessage::ref(
                AtSpiMessage::first(bus.call(factMessage(n->ref, Fact::Parent), timeoutMs(current))));
            // The ancestors of the object placed are asked for next, as the chain of a lookup.
            if (parent && !parent->isNull()) {
                rememberParentOf({ current }, *parent);
            }
        }
        if (!parent || parent->isNull()) {
            return std::nullopt;
        }
        current = object(*parent);
    }
    return std::nullopt;
}

void Backend::shareWindow(const std::vector<AXNodeId>& ids, AXNodeId holder)
{
    std::lock_guard lock(mutex);
    const auto* h = nodes.find(holder);
    const AXNodeId window = h ? h->window : 0;
    if (window == 0) {
        return;
    }
    for (const auto id : ids) {
        if (auto* n = nodes.find(id); n && n->kind == Kind::Object && n->window == 0) {
            n->window = window;
        }
    }
}

std::optional<ScreenPoint> Backend::windowOrigin(AXNodeId window)
{
    std::optional<WindowMatch> match;
    {
        std::lock_guard lock(mutex);
        if (const auto it = windowMatches.constFind(window); it != windowMatches.constEnd()) {
            match = it.value();
        }
    }
    if (match) {
        if (const auto origin = windows.originOf(match->xWindow)) {
            return ScreenPoint { origin->x + match->inset.x, origin->y + match->inset.y };
        }
        std::lock_guard lock(mutex);
        windowMatches.remove(window); // the window has gone: find it anew
    }
    const auto n = node(window);
    if (!n) {
        return std::nullopt;
    }
    const int timeout = timeoutMs(window);
    const auto pid = pidOfBus(n->ref.bus, timeout);
    if (!pid.ok()) {
        return std::nullopt;
    }
    const auto answers = bus.callAll(
        { factMessage(n->ref, Fact::Name), factMessage(n->ref, Fact::Extents, kWindowCoordinates) }, timeout);
    const QString title = AtSpiMessage::first(answers[0]).toString();
    const auto own = AtSpiMessage::rect(AtSpiMessage::first(answers[1]));
    const auto candidates = windows.windowsOf(pid.value());
    const AtSpiClientWindow* chosen = nullptr;
    for (const auto& w : candidates) {
        if (!title.isEmpty() && QString::fromStdString(w.title) == title) {
            chosen = &w;
        }
    }
    if (!chosen && candidates.size() == 1) {
        chosen = &candidates.front();
    }
    if (!chosen) {
        return std::nullopt;
    }
    // The toolkit's window begins inside the X window by the width of the shadows it draws. When
    // it does not say how wide they are, they are taken to be as wide on every side.
    WindowMatch found { chosen->window, {} };
    if (chosen->shadows) {
        found.inset = { static_cast<double>((*chosen->shadows)[0]), static_cast<double>((*chosen->shadows)[2]) };
    } else if (own) {
        const double factor = scale(n->ref.bus, timeout);
        found.inset = { std::max(0.0, (chosen->frame.width() - (*own)[2] * factor) / 2),
            std::max(0.0, (chosen->frame.height() - (*own)[3] * factor) / 2) };
    }
    {
        std::lock_guard lock(mutex);
        windowMatches.insert(window, found);
    }
    return ScreenPoint { chosen->frame.minX() + found.inset.x, chosen->frame.minY() + found.inset.y };
}

} // namespace sayloft::atspi
