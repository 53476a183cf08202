#include "AtSpiHitTest.h"

#include "AXHitDescent.h"
#include "AtSpiAttributes.h"
#include "Clock.h"

#include <vector>

namespace sayloft::atspi {

namespace {

constexpr int kMaxHitDepth = 64;

// Whether the toolkit's point query may have stopped above an element that holds the point. Texts
// hold nothing further (their runs are found by the character at the point); the application's
// windows are chosen by the window stack.
bool mayHideDeeperElements(const Identity& identity)
{
    const auto shape = identity.mapping.shape;
    return !identity.has(IText) && shape != Shape::StaticText && shape != Shape::TextField
        && shape != Shape::Application;
}

} // namespace

AXResult<AXElement> AtSpiHitTest::hitApplication(AXNodeId app, const Node& n, ScreenPoint point)
{
    const int timeout = m.timeoutMs(app);
    const auto listed = m.bus.call(factMessage(n.ref, Fact::Children), timeout);
    if (listed.type() != QDBusMessage::ReplyMessage) {
        return m.failure(listed, n.ref.bus);
    }
    const auto tops = AtSpiMessage::refs(AtSpiMessage::first(listed));
    const bool inWindow = m.positionsInWindow(n.ref.bus, timeout);
    std::vector<QDBusMessage> asks;
    for (const auto& w : tops) {
        asks.push_back(factMessage(w, Fact::Extents, inWindow ? kWindowCoordinates : kScreen));
        asks.push_back(factMessage(w, Fact::States));
    }
    const auto answers = m.bus.callAll(asks, timeout);

    // Which window of the application is on top at the point: the X server knows the stacking.
    std::optional<ScreenRect> stacked;
    if (const auto top = m.windows.topWindowAt(point)) {
        auto pid = m.pidOfBus(n.ref.bus, timeout);
        if (top->pid != 0 && pid.ok() && top->pid != pid.value()) {
            return AXElement(); // another application's window covers the point
        }
        stacked = top->frame;
    }
    std::optional<std::size_t> best;
    double bestScore = -1;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const auto e = AtSpiMessage::rect(AtSpiMessage::first(answers[2 * i]));
        auto frame = e ? extentsRect(*e) : std::nullopt;
        const auto states = AtSpiMessage::first(answers[2 * i + 1]);
        const bool showing = stateIn(states, AtSpiRoles::Showing).value_or(true);
        if (frame && showing && inWindow) {
            const auto origin = m.windowOrigin(m.object(tops[i]));
            frame = origin ? std::optional<ScreenRect>(Placement { kWindowCoordinates, *origin }.toScreen(*frame))
                           : std::nullopt;
        }
        if (!frame || !frame->contains(point) || !showing) {
            continue;
        }
        const bool active = stateIn(states, AtSpiRoles::Active).value_or(false);
        // The best match with the stacked window's frame; without X, the active window, then the last listed.
        const double score = (stacked ? frame->intersectionOverUnion(*stacked) * 4 : 0) + (active ? 2 : 0)
            + static_cast<double>(i) / static_cast<double>(tops.size() + 1);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    if (!best) {
        return AXElement();
    }
    const auto hit = descend(m.object(tops[*best]), point);
    if (!hit.ok()) {
        return hit.error();
    }
    return AXElement(m.self, intoText(hit.value(), point));
}

AXResult<AXNodeId> AtSpiHitTest::descend(AXNodeId from, ScreenPoint point)
{
    const SteadyClock clock;
    const double deadline = clock.now() + m.timeoutMs(from) / 1000.0;
    // Every object below `from` lies in its window: one placement serves the whole descent.
    const auto place = m.placement(from);
    if (!place) {
        return from;
    }
    const auto asked = place->fromScreen(point);
    AXNodeId current = from;
    for (int depth = 0; depth < kMaxHitDepth; ++depth) {
        const auto n = m.node(current);
        if (!n) {
            break;
        }
        const auto reply = m.bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                                          { saturatedInt(asked.x), saturatedInt(asked.y), uintArg(place->coordType) }),
            m.timeoutMs(current));
        if (AtSpiBus::error(reply) == AXError::CannotComplete) {
            return AXError::CannotComplete;
        }
        const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
        if (ref && !ref->isNull() && !(*ref == n->ref)) {
            current = m.object(*ref);
            continue;
        }
        // The toolkit found nothing deeper. A container may still hold the point in children that
        // lie outside its own frame or its children's (a notebook's pages): look for them ourselves.
        const auto ident = m.identity(current);
        if (reply.type() != QDBusMessage::ReplyMessage || !ident.ok() || !mayHideDeeperElements(ident.value())) {
            break;
        }
        const auto deeper = AXHitDescent::below(AXElement(m.self, current), point, clock, deadline);
        if (!deeper) {
            break;
        }
        current = deeper->node();
    }
    // A text the toolkit names must have a character at the point; when it does not, the answer
    // was an old one (Chromium answers from its last hit while the pointer's move is on its way).
    const auto last = m.node(current);
    const auto ident = m.identity(current);
    if (last && ident.ok() && ident.value().mapping.shape == Shape::StaticText && ident.value().has(IText)
        && !m.positionsInWindow(last->ref.bus, m.timeoutMs(current))) {
        if (const auto text = AXHitDescent::textHolding(AXElement(m.self, current), point, clock, deadline)) {
            current = text->node();
        }
    }
    return current;
}

AXNodeId AtSpiHitTest::intoText(AXNodeId hit, ScreenPoint point)
{
    auto ident = m.identity(hit);
    if (!ident.ok()) {
        return hit;
    }
    const auto shape = ident.value().mapping.shape;
    if (shape != Shape::TextContainer && shape != Shape::NamedItem) {
        return hit;
    }
    const auto n = m.node(hit);
    Request r(m, hit, *n, ident.value());
    r.need(Fact::Children);
    r.need(ident.value().has(IText) ? Fact::Text : Fact::Name);
    r.fetch();
    auto kids = AtSpiAttributes(m).children(r, hit);
    if (!kids.ok()) {
        return hit;
    }
    const auto* list = kids.value().as<AXValue::List>();
    std::vector<Node> held;
    for (const auto& item : *list) {
        const auto* element = item.as<AXElement>();
        if (auto k = element ? m.node(element->node()) : std::nullopt; k && k->kind == Kind::Run) {
            held.push_back(*k);
        }
    }
    if (held.empty()) {
        return hit;
    }
    if (held.size() == 1 && held.front().fromName) {
        return list->front().as<AXElement>()->node();
    }
    // A toolkit that places in windows never answers this question: the text stays whole.
    if (m.positionsInWindow(n->ref.bus, r.timeout())) {
        return hit;
    }
    const auto reply = m.bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                      { saturatedInt(point.x), saturatedInt(point.y), uintArg(kScreen) }),
        r.timeout());
    const int offset = AtSpiMessage::first(reply).toInt();
    if (reply.type() != QDBusMessage::ReplyMessage || offset < 0) {
        return hit;
    }
    for (const auto& run : held) {
        if (offset >= run.unitStart && offset < run.unitEnd) {
            return m.intern(run);
        }
    }
    return hit;
}

} // namespace sayloft::atspi
