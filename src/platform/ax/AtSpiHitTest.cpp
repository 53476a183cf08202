#include "AtSpiHitTest.h"

#include "AXHitDescent.h"
#include "AtSpiAttributes.h"
#include "AtSpiTables.h"
#include "AtSpiTextQueries.h"
#include "Clock.h"

#include <vector>

namespace sayloft::atspi {

namespace {

constexpr int kMaxHitDepth = 64;
constexpr std::size_t kMaxSiblings = 64; // siblings of a text asked whether they hold the point

// Whether the toolkit's point query may have stopped above an element that holds the point. Texts
// hold nothing further (their runs are found by the character at the point); the application's
// windows are chosen by the window stack. A window holds no text of its own even when it says it
// does: Firefox's answers nothing at a point until its children have been asked for once.
bool mayHideDeeperElements(const Identity& identity)
{
    const auto shape = identity.mapping.shape;
    if (shape == Shape::Window) {
        return true;
    }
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
    const double scale = m.scale(n.ref.bus, timeout);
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
            frame = origin
                ? std::optional<ScreenRect>(Placement { kWindowCoordinates, *origin, scale, {} }.toScreen(*frame))
                : std::nullopt;
        } else if (frame) {
            frame = Placement { kScreen, {}, scale, {} }.toScreen(*frame);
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
    const auto end = descendFrom(from, point, clock, deadline);
    if (!end.ok() || end.value() == from || !isEmptyGroup(end.value())) {
        return end;
    }
    // Qt names the first child whose frame holds the point, and an empty group laid over a text's
    // container hides the text drawn on top of it: the other elements there are searched in turn
    // before the point counts as holding nothing to read.
    const auto others
        = AXHitDescent::besides(AXElement(m.self, end.value()), AXElement(m.self, from), point, clock, deadline);
    for (const auto& other : others) {
        if (clock.now() > deadline) {
            break;
        }
        const auto found = descendFrom(other.node(), point, clock, deadline);
        if (!found.ok()) {
            return found.error();
        }
        if (showsText(found.value())) {
            return found;
        }
    }
    return end;
}

bool AtSpiHitTest::isEmptyGroup(AXNodeId node)
{
    const auto ident = m.identity(node);
    // A filler counts too: it may keep text between children elsewhere, but this one offers none.
    return ident.ok() && !ident.value().has(IText) && ident.value().mapping.role == u"AXGroup";
}

bool AtSpiHitTest::showsText(AXNodeId node, bool orItsParent)
{
    const auto ident = m.identity(node);
    if (!ident.ok()) {
        return false;
    }
    const auto shape = ident.value().mapping.shape;
    if (ident.value().has(IText) || shape == Shape::StaticText || shape == Shape::TextField || shape == Shape::NamedItem
        || shape == Shape::Table) {
        return true;
    }
    // Qt names the viewport of a text view, a child of the view, for a point on its text.
    const auto parent = AXElement(m.self, node).attribute("AXParent");
    const auto* parentElement = parent.ok() ? parent.value().as<AXElement>() : nullptr;
    return orItsParent && parentElement && !parentElement->isNull() && showsText(parentElement->node(), false);
}

AXResult<AXNodeId> AtSpiHitTest::descendFrom(AXNodeId from, ScreenPoint point, const Clock& clock, double deadline)
{
    // Every object below `from` lies in its window: one placement serves the whole descent.
    const auto place = m.placement(from);
    if (!place) {
        return from;
    }
    auto asked = place->fromScreen(point);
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
            const AXNodeId holder = current;
            current = m.object(*ref);
            // Past a misplaced embedded window, the point is asked as that window places it.
            if (m.learnFrameOffset(holder, current, *place)) {
                if (const auto inner = m.placement(current)) {
                    asked = inner->fromScreen(point);
                }
            }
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
            // A PDF viewer's pages keep their frames from before a zoom: the page whose text is
            // drawn at the point is found by its characters' boxes.
            if (const auto page = childTextAt(current, current, point)) {
                current = *page;
            }
            break;
        }
        current = deeper->node();
    }
    // A text the toolkit names must have a character at the point; when it does not, the answer
    // was an old one (Chromium answers from its last hit while the pointer's move is on its way).
    const auto last = m.node(current);
    const auto ident = m.identity(current);
    if (last && ident.ok() && ident.value().mapping.shape == Shape::StaticText && ident.value().has(IText)
        && m.answersPoints(last->ref.bus, m.timeoutMs(current))) {
        if (const auto text = AXHitDescent::textHolding(AXElement(m.self, current), point, clock, deadline)) {
            current = text->node();
        }
    }
    return current;
}

AXNodeId AtSpiHitTest::intoText(AXNodeId hit, ScreenPoint point, bool siblingInText)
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
    // A toolkit that never answers this question keeps the text whole.
    const auto& place = r.placement();
    if (!m.answersPoints(n->ref.bus, r.timeout()) || !place) {
        return hit;
    }
    const TextTarget target { hit, n->ref, r.timeout(), r.unit(), nullptr };
    // A text chosen by where it is drawn must have a character at the point.
    const int offset = AtSpiTextQueries(m).offsetDrawnAt(target, point, !siblingInText);
    if (offset < 0) {
        // A PDF viewer that keeps the frames of its pages from before a zoom names the wrong page:
        // the page whose text is drawn at the point is among its siblings.
        if (const auto sibling = siblingInText ? siblingTextAt(hit, point) : std::nullopt) {
            return intoText(*sibling, point, false);
        }
        return hit;
    }
    for (const auto& run : held) {
        if (offset >= run.unitStart && offset < run.unitEnd) {
            return m.intern(run);
        }
    }
    return hit;
}

std::optional<AXNodeId> AtSpiHitTest::siblingTextAt(AXNodeId hit, ScreenPoint point)
{
    const auto n = m.node(hit);
    if (!n) {
        return std::nullopt;
    }
    const auto parent
        = AtSpiMessage::ref(AtSpiMessage::first(m.bus.call(factMessage(n->ref, Fact::Parent), m.timeoutMs(hit))));
    if (!parent || parent->isNull()) {
        return std::nullopt;
    }
    // The named text itself too: its own answer may have come from where it stood before.
    return childTextAt(m.object(*parent), hit, point);
}

std::optional<AXNodeId> AtSpiHitTest::childTextAt(AXNodeId parent, AXNodeId placed, ScreenPoint point)
{
    const auto n = m.node(parent);
    const auto place = m.placement(placed);
    if (!n || !place) {
        return std::nullopt;
    }
    const int timeout = m.timeoutMs(placed);
    // A large table's cells are found by the table's own point query, never by listing them.
    if (AtSpiTables(m).isLarge(parent, timeout)) {
        return std::nullopt;
    }
    auto siblings = AtSpiMessage::refs(AtSpiMessage::first(m.bus.call(factMessage(n->ref, Fact::Children), timeout)));
    // Null references have no node: left in, they would pair each sibling with another's role.
    std::erase_if(siblings, [](const AtSpiRef& ref) { return ref.isNull(); });
    if (siblings.size() > kMaxSiblings) {
        siblings.resize(kMaxSiblings);
    }
    const auto ids = m.objects(siblings);
    m.ensureIdentities(ids, timeout);
    std::vector<AtSpiRef> texts;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto sibling = m.node(ids[i]);
        if (sibling && sibling->identity && sibling->identity->has(IText)) {
            texts.push_back(siblings[i]);
        }
    }
    if (texts.empty()) {
        return std::nullopt;
    }
    // Where each text is drawn now, from its characters' boxes: the question for the character at
    // a point may be answered from an old place (Evince's, after a scroll). The boxes of a text's
    // first and last characters tell the lines it spans at little cost; a whole page's box costs the
    // viewer a box per character, so it is asked only of the texts those cannot tell apart.
    std::vector<QDBusMessage> counts;
    for (const auto& ref : texts) {
        counts.push_back(AtSpiMessage::property(ref, "org.a11y.atspi.Text", "CharacterCount"));
    }
    const auto counted = m.bus.callAll(counts, timeout);
    std::vector<int> lengths;
    std::vector<QDBusMessage> ends;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The application's own count: one below zero (down to the smallest integer) is no count.
        lengths.push_back(std::max(0, AtSpiMessage::int32(AtSpiMessage::first(counted[i])).value_or(0)));
        for (const int offset : { 0, std::max(0, lengths.back() - 1) }) {
            ends.push_back(AtSpiMessage::method(
                texts[i], "org.a11y.atspi.Text", "GetCharacterExtents", { offset, uintArg(place->coordType) }));
        }
    }
    const auto endBoxes = m.bus.callAll(ends, timeout);
    std::vector<std::size_t> asked;
    bool allTold = true;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto first = placeOf(textExtents(endBoxes[2 * i]));
        const auto last = placeOf(textExtents(endBoxes[2 * i + 1]));
        if (!first.ok() || !last.ok() || !(first.value().height() > 0) || !(last.value().height() > 0)) {
            allTold = false;
            asked.push_back(i);
            continue;
        }
        const auto top = place->textToScreen(first.value()).minY();
        const auto bottom = place->textToScreen(last.value()).maxY();
        if (top <= point.y && point.y <= bottom) {
            asked.push_back(i);
        }
    }
    if (allTold && asked.size() == 1) {
        return m.object(texts[asked.front()]);
    }
    std::vector<QDBusMessage> extents;
    for (const auto i : asked) {
        extents.push_back(AtSpiMessage::method(
            texts[i], "org.a11y.atspi.Text", "GetRangeExtents", { 0, lengths[i], uintArg(place->coordType) }));
    }
    const auto drawn = m.bus.callAll(extents, timeout);
    for (std::size_t k = 0; k < asked.size(); ++k) {
        const auto box = placeOf(textExtents(drawn[k]));
        if (box.ok() && place->textToScreen(box.value()).contains(point)) {
            return m.object(texts[asked[k]]);
        }
    }
    return std::nullopt;
}

} // namespace sayloft::atspi
