#include "AtSpiNodes.h"


#include <algorithm>
#include <cmath>

namespace sayloft::atspi {

namespace {

QString keyOf(const Node& n)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
        .arg(static_cast<int>(n.kind))
        .arg(n.ref.bus, n.ref.path)
        .arg(n.owner)
        .arg(n.index)
        .arg(n.start)
        .arg(n.end)
        .arg(n.fromName ? 1 : 0);
}

} // namespace

// ---- the node table ----------------------------------------------------------------

AXNodeId Backend::intern(Node n)
{
    const QString key = keyOf(n);
    std::lock_guard lock(mutex);
    return nodes.intern(key, std::move(n), [](Node& existing, Node&& fresh) {
        if (fresh.kind == Kind::Run) {
            existing.text = std::move(fresh.text);
            existing.unitStart = fresh.unitStart;
            existing.unitEnd = fresh.unitEnd;
        }
    });
}

AXNodeId Backend::object(const AtSpiRef& ref)
{
    Node n;
    n.ref = ref;
    return intern(std::move(n));
}

std::optional<Node> Backend::node(AXNodeId id) const
{
    std::lock_guard lock(mutex);
    if (const auto* n = nodes.find(id)) {
        return *n;
    }
    return std::nullopt;
}

int Backend::timeoutMs(AXNodeId id) const
{
    std::lock_guard lock(mutex);
    double seconds = 0;
    while (seconds <= 0) {
        const auto* found = nodes.find(id);
        if (!found) {
            break;
        }
        const auto& n = *found;
        seconds = n.timeout;
        if (seconds <= 0 && n.owner == 0) {
            seconds = apps.value(n.ref.bus).timeout;
        }
        id = n.owner;
    }
    if (seconds <= 0) {
        seconds = AccessibilityBackend::kDefaultMessagingTimeout;
    }
    return static_cast<int>(std::clamp(std::ceil(seconds * 1000), 1.0, 3600000.0));
}

void Backend::forgetApp(const QString& busName)
{
    std::lock_guard lock(mutex);
    gone.insert(busName);
    apps.remove(busName);
    for (auto it = windowMatches.begin(); it != windowMatches.end();) {
        const auto* n = nodes.find(it.key());
        it = !n || n->ref.bus == busName ? windowMatches.erase(it) : std::next(it);
    }
    nodes.releaseIf([&busName](const Node& n) { return n.ref.bus == busName; });
    for (auto it = busOfPid.begin(); it != busOfPid.end();) {
        it = it.value() == busName ? busOfPid.erase(it) : std::next(it);
    }
}

void Backend::followBus()
{
    bus.isReachable();
    const std::uint64_t now = bus.busGeneration();
    std::lock_guard lock(mutex);
    if (now == seenBus) {
        return;
    }
    seenBus = now;
    nodes.releaseIf([](const Node&) { return true; });
    apps.clear();
    busOfPid.clear();
    gone.clear();
    windowMatches.clear();
    frameOffsets.clear();
    if (focus) {
        focus->restart();
    }
}

AXError Backend::failure(const QDBusMessage& reply, const QString& busName)
{
    if (AtSpiBus::isGone(reply)) {
        forgetApp(busName);
    }
    return AtSpiBus::error(reply);
}

std::vector<AXNodeId> Backend::objects(const std::vector<AtSpiRef>& refs)
{
    std::vector<AXNodeId> out;
    out.reserve(refs.size());
    for (const auto& ref : refs) {
        if (!ref.isNull()) {
            out.push_back(object(ref));
        }
    }
    return out;
}

} // namespace sayloft::atspi
