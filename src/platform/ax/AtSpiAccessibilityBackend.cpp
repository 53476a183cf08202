#include "AtSpiAccessibilityBackend.h"

#include "AtSpiAttributes.h"
#include "AtSpiHitTest.h"
#include "AtSpiHypertext.h"
#include "AtSpiNodes.h"
#include "AtSpiRequests.h"
#include "AtSpiTables.h"
#include "AtSpiTextQueries.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace sayloft {

using atspi::Kind;
using atspi::Node;
using atspi::Shape;
using enum atspi::Interface;

namespace {

constexpr int kMaxActions = 16; // actions of one element looked at by name
constexpr std::uint32_t kScrollTopEdge = 2; // AT-SPI scroll type: the object's top to the view's top
constexpr int kBusTimeoutMs = 1000; // for each round trip of the searches among applications

bool has(std::uint64_t states, AtSpiRoles::State state)
{
    return AtSpiRoles::hasState(static_cast<std::uint32_t>(states), static_cast<std::uint32_t>(states >> 32), state);
}

// The top-level windows of every application the registry lists, in its order, and their states
// (nothing where a window did not say), in two round trips.
std::vector<std::pair<AtSpiRef, std::optional<std::uint64_t>>> topLevelWindows(atspi::Backend& b)
{
    const auto listed = b.bus.call(
        AtSpiMessage::method({ kAtSpiRegistry, kAtSpiRootPath }, "org.a11y.atspi.Accessible", "GetChildren"),
        kBusTimeoutMs);
    const auto apps = AtSpiMessage::refs(AtSpiMessage::first(listed));
    std::vector<QDBusMessage> asks;
    for (const auto& app : apps) {
        asks.push_back(atspi::factMessage(app, atspi::Fact::Children));
    }
    const auto windowLists = b.bus.callAll(asks, kBusTimeoutMs);
    std::vector<AtSpiRef> windows;
    asks.clear();
    for (const auto& answer : windowLists) {
        for (const auto& window : AtSpiMessage::refs(AtSpiMessage::first(answer))) {
            windows.push_back(window);
            asks.push_back(atspi::factMessage(window, atspi::Fact::States));
        }
    }
    const auto states = b.bus.callAll(asks, kBusTimeoutMs);
    std::vector<std::pair<AtSpiRef, std::optional<std::uint64_t>>> out;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        out.emplace_back(
            windows[i], i < states.size() ? atspi::statesIn(AtSpiMessage::first(states[i])) : std::nullopt);
    }
    return out;
}

// What several runs, rows and columns asked about together answer from their owners' requests,
// asked for once for all of them: the frames of runs and lines, the cells of lines. Nothing in the
// place of a node asked alone, or of one they are not asked for.
struct PartsTogether
{
    std::vector<std::optional<AXResult<ScreenRect>>> frames;
    std::vector<std::optional<AXResult<std::vector<AXNodeId>>>> cells;
};

PartsTogether partsTogether(
    atspi::Backend& b, const std::vector<std::optional<Node>>& nodes, const std::vector<std::string>& names)
{
    PartsTogether out { std::vector<std::optional<AXResult<ScreenRect>>>(nodes.size()),
        std::vector<std::optional<AXResult<std::vector<AXNodeId>>>>(nodes.size()) };
    const auto asked = [&names](std::initializer_list<std::string_view> any) {
        return std::any_of(names.begin(), names.end(),
            [any](const std::string& name) { return std::find(any.begin(), any.end(), name) != any.end(); });
    };
    const bool framed = asked({ "AXPosition", "AXSize", "AXFrame" });
    const bool listed = asked({ "AXChildren" });
    std::vector<std::size_t> runAt;
    std::vector<Node> runs;
    std::vector<std::size_t> lineAt;
    std::vector<Node> lines;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) {
            continue;
        }
        if (nodes[i]->kind == Kind::Run) {
            runAt.push_back(i);
            runs.push_back(*nodes[i]);
        } else if (nodes[i]->kind == Kind::Row || nodes[i]->kind == Kind::Column) {
            lineAt.push_back(i);
            lines.push_back(*nodes[i]);
        }
    }
    if (framed && runs.size() > 1) {
        auto frames = atspi::AtSpiHypertext(b).runFrames(runs);
        for (std::size_t k = 0; k < runs.size(); ++k) {
            out.frames[runAt[k]] = std::move(frames[k]);
        }
    }
    if ((framed || listed) && lines.size() > 1) {
        auto parts = atspi::AtSpiTables(b).linesTogether(lines, framed);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            out.frames[lineAt[k]] = std::move(parts[k].frame);
            out.cells[lineAt[k]] = std::move(parts[k].cells);
        }
    }
    return out;
}

} // namespace

AtSpiAccessibilityBackend::AtSpiAccessibilityBackend()
    : m(std::make_unique<atspi::Backend>(this))
{
    m->focus = std::make_unique<AtSpiFocusTracker>();
    // From the start: the focus events that come before the first reading tell which element keeps
    // the focus while the reading shortcut, held, takes the focused state from it.
    m->focus->start();
}

AtSpiAccessibilityBackend::~AtSpiAccessibilityBackend() = default;

bool AtSpiAccessibilityBackend::isAvailable()
{
    return m->bus.isReachable();
}

AtSpiAccessibilityBackend::Statistics AtSpiAccessibilityBackend::statistics() const
{
    return { m->bus.messageCount(), m->bus.roundTripCount() };
}

void AtSpiAccessibilityBackend::resetStatistics()
{
    m->bus.resetCounters();
}

AXElement AtSpiAccessibilityBackend::applicationElement(std::int32_t pid)
{
    m->followBus();
    if (m->focus) {
        m->focus->start();
    }
    if (const auto busName = m->findApp(pid)) {
        return AXElement(this, m->object({ *busName, kAtSpiRootPath }));
    }
    Node missing;
    missing.kind = Kind::MissingApp;
    missing.index = pid;
    return AXElement(this, m->intern(std::move(missing)));
}

AXResult<std::int32_t> AtSpiAccessibilityBackend::focusedApplicationPid()
{
    m->followBus();
    if (m->focus) {
        m->focus->start();
    }
    std::vector<QString> active;
    for (const auto& [window, bits] : topLevelWindows(*m)) {
        if (bits && has(*bits, AtSpiRoles::Active) && !has(*bits, AtSpiRoles::Defunct)
            && std::find(active.begin(), active.end(), window.bus) == active.end()) {
            active.push_back(window.bus);
        }
    }
    if (active.empty()) {
        return AXError::NoValue;
    }
    // Two applications call their windows active while one of them has yet to hear that it lost the
    // keyboard: the one whose objects gained the focus last is the one that has it.
    const auto lastGain = [this](const QString& bus) {
        const auto recent = m->focus ? m->focus->recentFocus(bus) : std::vector<AtSpiFocusTracker::Focus> {};
        return recent.empty() ? -1.0 : recent.front().gainedAt;
    };
    const auto chosen = std::max_element(
        active.begin(), active.end(), [&](const QString& a, const QString& b) { return lastGain(a) < lastGain(b); });
    return m->pidOfBus(*chosen, kBusTimeoutMs);
}

AXResult<AXValue> AtSpiAccessibilityBackend::attribute(AXNodeId node, std::string_view name)
{
    auto all = attributes(node, { std::string(name) });
    if (!all.ok()) {
        return all.error();
    }
    return all.value().front();
}

AXResult<std::vector<AXResult<AXValue>>> AtSpiAccessibilityBackend::attributes(
    AXNodeId node, const std::vector<std::string>& names)
{
    return std::move(attributesOfEach({ node }, names).front());
}

std::vector<AXResult<std::vector<AXResult<AXValue>>>> AtSpiAccessibilityBackend::attributesOfEach(
    const std::vector<AXNodeId>& nodes, const std::vector<std::string>& names)
{
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> out(nodes.size(), AXError::InvalidElement);
    if (nodes.empty()) {
        return out;
    }
    m->ensureIdentitiesOfEach(nodes);
    // Runs, rows and columns answer from what their owner's requests give; every object's facts
    // are asked for in one round trip, each question bounded by its own object's time-out.
    struct Planned
    {
        std::size_t place;
        QString bus;
        atspi::Request request;
    };
    std::vector<Planned> planned;
    atspi::AtSpiAttributes reader(*m);
    std::vector<QDBusMessage> questions;
    std::vector<int> timeouts;
    std::vector<AXNodeId> ids = nodes;
    std::vector<std::optional<atspi::Node>> resolved;
    resolved.reserve(nodes.size());
    for (auto& id : ids) {
        resolved.push_back(m->resolved(id));
    }
    const auto parts = partsTogether(*m, resolved, names);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto id = ids[i];
        const auto& n = resolved[i];
        if (!n) {
            continue;
        }
        if (n->kind == Kind::Run || n->kind == Kind::Row || n->kind == Kind::Column) {
            std::vector<AXResult<AXValue>> values;
            std::optional<AXResult<ScreenRect>> frame = parts.frames[i];
            const auto* cells = parts.cells[i] ? &*parts.cells[i] : nullptr;
            for (const auto& name : names) {
                values.push_back(n->kind == Kind::Run ? atspi::AtSpiHypertext(*m).readRun(*n, id, name, frame)
                                                      : atspi::AtSpiTables(*m).readLine(*n, name, frame, cells));
            }
            out[i] = std::move(values);
            continue;
        }
        auto ident = m->identity(id);
        if (!ident.ok()) {
            out[i] = ident.error();
            continue;
        }
        atspi::Request request(*m, id, *n, ident.value());
        for (const auto& name : names) {
            reader.plan(request, name);
        }
        for (auto& question : request.questions()) {
            questions.push_back(std::move(question));
            timeouts.push_back(request.timeout());
        }
        planned.push_back({ i, n->ref.bus, std::move(request) });
    }
    const auto answers = m->bus.callAll(questions, timeouts);
    auto next = answers.cbegin();
    for (auto& p : planned) {
        next = p.request.takeAnswers(next);
    }
    for (auto& p : planned) {
        std::vector<AXResult<AXValue>> values;
        values.reserve(names.size());
        for (const auto& name : names) {
            values.push_back(reader.read(p.request, p.request.id(), name));
        }
        if (!m->isGone(p.bus)) { // else the application quit while we asked
            out[p.place] = std::move(values);
        }
    }
    return out;
}

AXResult<std::vector<std::string>> AtSpiAccessibilityBackend::attributeNames(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->kind == Kind::Run) {
        return std::vector<std::string> { "AXRole", "AXValue", "AXNumberOfCharacters", "AXParent", "AXChildren",
            "AXPosition", "AXSize", "AXWindow" };
    }
    if (n->kind == Kind::Row || n->kind == Kind::Column) {
        return std::vector<std::string> { "AXRole", "AXParent", "AXChildren", "AXIndex", "AXPosition", "AXSize",
            "AXWindow" };
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    const auto& id = ident.value();
    const auto shape = id.mapping.shape;
    std::vector<std::string> names { "AXRole", "AXTitle", "AXDescription", "AXParent", "AXChildren", "AXFocused",
        "AXEnabled", "AXElementBusy" };
    if (!id.mapping.subrole.empty()) {
        names.push_back("AXSubrole");
    }
    if (id.has(IComponent)) {
        names.insert(names.end(), { "AXPosition", "AXSize", "AXFrame" });
    }
    if (shape != Shape::Application) {
        names.insert(names.end(), { "AXWindow", "AXTopLevelUIElement" });
    } else {
        names.insert(names.end(), { "AXWindows", "AXFocusedUIElement" });
    }
    if (shape == Shape::StaticText || shape == Shape::TextField || atspi::isCheckable(id.role) || id.has(IValue)) {
        names.push_back("AXValue");
    }
    if (id.has(IText)) {
        names.insert(names.end(),
            { "AXNumberOfCharacters", "AXSelectedText", "AXSelectedTextRange", "AXVisibleCharacterRange" });
    }
    if (id.has(ITable)) {
        names.insert(names.end(), { "AXRows", "AXColumns", "AXRowCount", "AXColumnCount", "AXColumnHeaderUIElements" });
    }
    if (id.has(IDocument)) {
        names.insert(names.end(), { "AXURL", "AXDocument" });
    }
    if (shape == Shape::TextContainer) {
        names.insert(names.end(), { "AXDOMIdentifier", "AXDOMClassList" });
    }
    return names;
}

AXResult<std::vector<std::string>> AtSpiAccessibilityBackend::parameterizedAttributeNames(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->kind == Kind::Run) {
        if (n->fromName) {
            return std::vector<std::string> { "AXStringForRange" };
        }
        return std::vector<std::string> { "AXStringForRange", "AXBoundsForRange", "AXRangeForPosition" };
    }
    if (n->kind != Kind::Object) {
        return std::vector<std::string> {};
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    std::vector<std::string> names;
    const bool secure = AtSpiRoles::isSecure(ident.value().role);
    // A window or an application has no text of its own, whatever interfaces its toolkit gives it
    // (Firefox's windows hold one embedded-object character per child).
    const auto shape = ident.value().mapping.shape;
    const bool ownText = shape != Shape::Window && shape != Shape::Application;
    if (ident.value().has(IText) && !secure && ownText) {
        names.insert(names.end(),
            { "AXStringForRange", "AXBoundsForRange", "AXRangeForPosition", "AXLineForIndex", "AXRangeForLine" });
    }
    if (ident.value().has(ITable)) {
        names.push_back("AXCellForColumnAndRow");
    }
    return names;
}

AXResult<AXValue> AtSpiAccessibilityBackend::parameterizedAttribute(
    AXNodeId node, std::string_view name, const AXValue& parameter)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (name.find("TextMarker") != std::string_view::npos) {
        return AXError::NotImplemented;
    }
    auto offered = parameterizedAttributeNames(node);
    if (!offered.ok()) {
        return offered.error();
    }
    if (std::find(offered.value().begin(), offered.value().end(), name) == offered.value().end()) {
        return AXError::ParameterizedAttributeUnsupported;
    }
    if (name == "AXCellForColumnAndRow") {
        return atspi::AtSpiTables(*m).cellAt(*n, node, parameter);
    }
    atspi::AtSpiTextQueries text(*m);
    atspi::TextTarget target;
    target.node = node;
    target.ref = n->ref;
    target.timeout = m->timeoutMs(node);
    target.unit = m->unit(n->ref.bus, target.timeout);
    target.run = n->kind == Kind::Run ? &*n : nullptr;
    if (name == "AXStringForRange" || name == "AXBoundsForRange") {
        const auto* range = parameter.as<Utf16Range>();
        if (!range) {
            return AXError::IllegalArgument;
        }
        return name == "AXStringForRange" ? text.stringForRange(target, *range) : text.boundsForRange(target, *range);
    }
    if (name == "AXRangeForPosition") {
        const auto* point = parameter.as<ScreenPoint>();
        if (!point) {
            return AXError::IllegalArgument;
        }
        return text.rangeForPosition(target, *point);
    }
    return text.lineQuery(target, name, parameter);
}

AXError AtSpiAccessibilityBackend::setAttribute(AXNodeId node, std::string_view, const AXValue&)
{
    // Nothing is written to other applications: the protocol has no switch like a per-process
    // manual accessibility flag, and reading needs none.
    return m->node(node) ? AXError::NotImplemented : AXError::InvalidElement;
}

AXError AtSpiAccessibilityBackend::performAction(AXNodeId node, std::string_view action)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (action == "AXScrollToVisible") {
        if (n->kind != Kind::Object) {
            return AXError::NotImplemented;
        }
        const auto done = m->bus.call(
            AtSpiMessage::method(n->ref, "org.a11y.atspi.Component", "ScrollTo", { atspi::uintArg(kScrollTopEdge) }),
            m->timeoutMs(node));
        if (done.type() != QDBusMessage::ReplyMessage) {
            return m->failure(done, n->ref.bus);
        }
        return AtSpiMessage::first(done).toBool() ? AXError::Success : AXError::Failure;
    }
    // The scroll bar actions by the names LibreOffice gives them; GTK's scroll bars offer none.
    const QString wanted = action == "AXScrollDownByPage" ? QStringLiteral("incrementBlock")
        : action == "AXScrollUpByPage"                    ? QStringLiteral("decrementBlock")
        : action == "AXIncrement"                         ? QStringLiteral("incrementLine")
        : action == "AXDecrement"                         ? QStringLiteral("decrementLine")
                                                          : QString();
    if (wanted.isEmpty() || n->kind != Kind::Object) {
        return AXError::NotImplemented;
    }
    const int timeout = m->timeoutMs(node);
    const auto count = AtSpiMessage::int32(
        AtSpiMessage::first(m->bus.call(AtSpiMessage::property(n->ref, "org.a11y.atspi.Action", "NActions"), timeout)));
    if (!count || *count <= 0) {
        return AXError::NotImplemented;
    }
    std::vector<QDBusMessage> asks;
    for (int i = 0; i < std::min(*count, kMaxActions); ++i) {
        asks.push_back(AtSpiMessage::method(n->ref, "org.a11y.atspi.Action", "GetName", { i }));
    }
    const auto names = m->bus.callAll(asks, timeout);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (AtSpiMessage::first(names[i]).toString() != wanted) {
            continue;
        }
        const auto done = m->bus.call(
            AtSpiMessage::method(n->ref, "org.a11y.atspi.Action", "DoAction", { static_cast<int>(i) }), timeout);
        // A scroll shows other cells of the application's tables.
        m->forgetShownCells(n->ref.bus);
        if (done.type() != QDBusMessage::ReplyMessage) {
            return m->failure(done, n->ref.bus);
        }
        return AtSpiMessage::first(done).toBool() ? AXError::Success : AXError::Failure;
    }
    return AXError::NotImplemented;
}

AXError AtSpiAccessibilityBackend::scrollToPoint(AXNodeId node, ScreenPoint topLeft)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->kind != Kind::Object) {
        return AXError::NotImplemented;
    }
    const auto place = m->placement(node);
    if (!place) {
        return AXError::NoValue; // placed in a window that cannot be found on screen
    }
    // An object's corner in the application's own pixels, as its frame is told.
    const ScreenPoint asked { (topLeft.x - place->origin.x) / place->scale,
        (topLeft.y - place->origin.y) / place->scale };
    const auto done = m->bus.call(
        AtSpiMessage::method(n->ref, "org.a11y.atspi.Component", "ScrollToPoint",
            { atspi::uintArg(place->coordType), atspi::saturatedInt(asked.x), atspi::saturatedInt(asked.y) }),
        m->timeoutMs(node));
    if (done.type() != QDBusMessage::ReplyMessage) {
        return m->failure(done, n->ref.bus);
    }
    return AtSpiMessage::first(done).toBool() ? AXError::Success : AXError::Failure;
}

AXResult<AXElement> AtSpiAccessibilityBackend::elementAtPosition(AXNodeId node, ScreenPoint point)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    atspi::AtSpiHitTest hits(*m);
    if (n->kind != Kind::Object) {
        return AXElement(this, node);
    }
    auto ident = m->identity(node);
    if (!ident.ok()) {
        return ident.error();
    }
    if (ident.value().mapping.shape == Shape::Application) {
        return m->sharedHit(node, point, [&] { return hits.hitApplication(node, *n, point); });
    }
    const auto hit = hits.descend(node, point);
    if (!hit.ok()) {
        return hit.error();
    }
    return AXElement(this, hits.intoText(hit.value(), point));
}

AXResult<std::int32_t> AtSpiAccessibilityBackend::pid(AXNodeId node)
{
    const auto n = m->resolved(node);
    if (!n) {
        return AXError::InvalidElement;
    }
    return m->pidOfBus(n->ref.bus, m->timeoutMs(node));
}

AXResult<std::vector<std::int32_t>> AtSpiAccessibilityBackend::shownApplicationPids()
{
    m->followBus();
    std::vector<QString> shown;
    for (const auto& [window, bits] : topLevelWindows(*m)) {
        // Either state: toolkits differ in which of the two they give a window on screen.
        if (bits && (has(*bits, AtSpiRoles::Showing) || has(*bits, AtSpiRoles::Visible))
            && !has(*bits, AtSpiRoles::Iconified) && !has(*bits, AtSpiRoles::Defunct)
            && std::find(shown.begin(), shown.end(), window.bus) == shown.end()) {
            shown.push_back(window.bus);
        }
    }
    std::vector<std::int32_t> pids;
    for (const QString& bus : shown) {
        if (const AXResult<std::int32_t> pid = m->pidOfBus(bus, kBusTimeoutMs); pid.ok()) {
            pids.push_back(pid.value());
        }
    }
    return pids;
}

void AtSpiAccessibilityBackend::setMessagingTimeout(AXNodeId node, double seconds)
{
    std::lock_guard lock(m->mutex);
    auto* found = m->nodes.find(node);
    if (!found) {
        return;
    }
    auto& n = *found;
    n.timeout = seconds > 0 ? seconds : 0;
    // The application's element sets the time-out of all its elements that have none of their own.
    if (n.kind == Kind::Object && n.ref.path == kAtSpiRootPath) {
        m->apps[n.ref.bus].timeout = n.timeout;
    }
}

} // namespace sayloft
