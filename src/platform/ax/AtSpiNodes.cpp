#include "AtSpiNodes.h"

#include "AtSpiRequests.h"
#include "AtSpiWindowScale.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace sayloft::atspi {

namespace {

// The message bus's question for the process behind a bus name, and the id in its answer.
QDBusMessage pidMessage(const QString& busName)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
               QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
               QStringLiteral("GetConnectionUnixProcessID"))
        << busName;
}

std::int32_t pidIn(const QDBusMessage& reply)
{
    return static_cast<std::int32_t>(AtSpiMessage::first(reply).toUInt());
}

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

std::uint32_t interfaceBits(const QStringList& names)
{
    std::uint32_t bits = 0;
    for (const auto& name : names) {
        if (name == QLatin1String("org.a11y.atspi.Component")) {
            bits |= IComponent;
        } else if (name == QLatin1String("org.a11y.atspi.Text")) {
            bits |= IText;
        } else if (name == QLatin1String("org.a11y.atspi.Hypertext")) {
            bits |= IHypertext;
        } else if (name == QLatin1String("org.a11y.atspi.Table")) {
            bits |= ITable;
        } else if (name == QLatin1String("org.a11y.atspi.Document")) {
            bits |= IDocument;
        } else if (name == QLatin1String("org.a11y.atspi.Value")) {
            bits |= IValue;
        } else if (name == QLatin1String("org.a11y.atspi.Application")) {
            bits |= IApplication;
        }
    }
    return bits;
}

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

// ---- applications --------------------------------------------------------------------

std::optional<AtSpiOffsetUnit> Backend::knownUnit(const QString& busName) const
{
    std::lock_guard lock(mutex);
    return apps.value(busName).unit;
}

AtSpiOffsetUnit Backend::unit(const QString& busName, int timeout)
{
    if (const auto known = knownUnit(busName)) {
        return *known;
    }
    return rememberToolkit(busName, bus.callAll(toolkitMessages(busName), timeout));
}

ToolkitTraits toolkitTraits(const QString& toolkit, const QString& version, const QString& application)
{
    ToolkitTraits traits;
    // Qt's bridge counts offsets in UTF-16 units; the protocol and the other toolkits count characters.
    if (toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        traits.unit = AtSpiOffsetUnit::Utf16;
    }
    // GTK 4 has no notion of the screen: its objects are placed in their window.
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt();
    if (toolkit.compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 && major >= 4) {
        traits.positionsInWindow = true;
        traits.answersPoints = false;
    }
    // LibreOffice (its process is soffice) adds the window manager's frame to every place on
    // screen, but places right within its window.
    if (application == QLatin1String("soffice")) {
        traits.positionsInWindow = true;
    }
    if (toolkit.compare(QLatin1String("Gecko"), Qt::CaseInsensitive) == 0) {
        traits.textInDevicePixels = true;
    }
    return traits;
}

std::vector<QDBusMessage> Backend::toolkitMessages(const QString& busName)
{
    const AtSpiRef root { busName, kAtSpiRootPath };
    return { AtSpiMessage::property(root, "org.a11y.atspi.Application", "ToolkitName"),
        AtSpiMessage::property(root, "org.a11y.atspi.Application", "Version"),
        AtSpiMessage::property(root, "org.a11y.atspi.Accessible", "Name") };
}

AtSpiOffsetUnit Backend::rememberToolkit(const QString& busName, const std::vector<QDBusMessage>& replies)
{
    const auto answer = [&replies](std::size_t i) {
        return i < replies.size() ? AtSpiMessage::first(replies[i]).toString() : QString();
    };
    const auto traits = toolkitTraits(answer(0), answer(1), answer(2));
    // An application that does not say is taken at its word; one that did not answer is asked again.
    const auto error = replies.empty() ? AXError::Failure : AtSpiBus::error(replies[0]);
    if (error == AXError::Success || error == AXError::AttributeUnsupported || error == AXError::IllegalArgument) {
        std::lock_guard lock(mutex);
        apps[busName].unit = traits.unit;
        apps[busName].positionsInWindow = traits.positionsInWindow;
        apps[busName].answersPoints = traits.answersPoints;
        apps[busName].textInDevicePixels = traits.textInDevicePixels;
    }
    return traits.unit;
}

bool Backend::positionsInWindow(const QString& busName, int timeout)
{
    unit(busName, timeout);
    std::lock_guard lock(mutex);
    return apps.value(busName).positionsInWindow;
}

bool Backend::answersPoints(const QString& busName, int timeout)
{
    unit(busName, timeout);
    std::lock_guard lock(mutex);
    return apps.value(busName).answersPoints;
}

bool Backend::textInDevicePixels(const QString& busName, int timeout)
{
    unit(busName, timeout);
    std::lock_guard lock(mutex);
    return apps.value(busName).textInDevicePixels;
}

double Backend::scale(const QString& busName, int timeout)
{
    {
        std::lock_guard lock(mutex);
        const auto app = apps.value(busName);
        if (app.scale) {
            return *app.scale;
        }
        if (app.scaleMissed && std::chrono::steady_clock::now() - *app.scaleMissed < kScaleRetry) {
            return 1.0;
        }
    }
    const auto missed = [this, &busName] {
        std::lock_guard lock(mutex);
        apps[busName].scaleMissed = std::chrono::steady_clock::now();
        return 1.0;
    };
    const auto pid = pidOfBus(busName, timeout);
    const auto shown = pid.ok() ? windows.windowsOf(pid.value()) : std::vector<AtSpiClientWindow> {};
    if (shown.empty()) {
        return missed(); // nothing of it on screen to measure it by
    }
    const bool inWindow = positionsInWindow(busName, timeout);
    const auto listed = bus.call(factMessage({ busName, kAtSpiRootPath }, Fact::Children), timeout);
    const auto tops = AtSpiMessage::refs(AtSpiMessage::first(listed));
    std::vector<QDBusMessage> asks;
    for (const auto& top : tops) {
        asks.push_back(factMessage(top, Fact::Name));
        asks.push_back(factMessage(top, Fact::Extents, inWindow ? kWindowCoordinates : kScreen));
    }
    const auto answers = bus.callAll(asks, timeout);
    std::optional<double> learnt;
    for (std::size_t i = 0; i < tops.size() && !learnt; ++i) {
        const QString title = AtSpiMessage::first(answers[2 * i]).toString();
        const auto extents = AtSpiMessage::rect(AtSpiMessage::first(answers[2 * i + 1]));
        const auto reported = extents ? extentsRect(*extents) : std::nullopt;
        if (!reported) {
            continue;
        }
        // Its window by title; a single window of a single top-level object is that one.
        const AtSpiClientWindow* window = nullptr;
        for (const auto& w : shown) {
            if (!title.isEmpty() && QString::fromStdString(w.title) == title) {
                window = &w;
            }
        }
        if (!window && shown.size() == 1 && tops.size() == 1) {
            window = &shown.front();
        }
        if (window) {
            const auto shadows = window->shadows.value_or(std::array<std::uint32_t, 4> {});
            learnt = windowScale(window->frame.width(), shadows[0] + shadows[1], reported->width());
        }
    }
    if (!learnt) {
        return missed();
    }
    std::lock_guard lock(mutex);
    apps[busName].scale = *learnt;
    return *learnt;
}

AXResult<std::int32_t> Backend::pidOfBus(const QString& busName, int timeout)
{
    {
        std::lock_guard lock(mutex);
        if (const auto known = apps.value(busName).pid) {
            return *known;
        }
    }
    const auto reply = bus.call(pidMessage(busName), timeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return failure(reply, busName);
    }
    const auto pid = pidIn(reply);
    std::lock_guard lock(mutex);
    apps[busName].pid = pid;
    busOfPid.insert(pid, busName);
    return pid;
}

std::optional<QString> Backend::findApp(std::int32_t pid)
{
    {
        std::lock_guard lock(mutex);
        if (const auto it = busOfPid.constFind(pid); it != busOfPid.constEnd()) {
            return it.value();
        }
    }
    constexpr int kRegistryTimeoutMs = 2000;
    const auto listed
        = bus.call(AtSpiMessage::method({ kAtSpiRegistry, kAtSpiRootPath }, "org.a11y.atspi.Accessible", "GetChildren"),
            kRegistryTimeoutMs);
    std::vector<QDBusMessage> asks;
    std::vector<QString> names;
    for (const auto& app : AtSpiMessage::refs(AtSpiMessage::first(listed))) {
        std::lock_guard lock(mutex);
        if (!apps.value(app.bus).pid) {
            names.push_back(app.bus);
            asks.push_back(pidMessage(app.bus));
        }
    }
    const auto answers = bus.callAll(asks, kRegistryTimeoutMs);
    std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].type() == QDBusMessage::ReplyMessage) {
            const auto found = pidIn(answers[i]);
            apps[names[i]].pid = found;
            if (!busOfPid.contains(found)) {
                busOfPid.insert(found, names[i]);
            }
        }
    }
    if (const auto it = busOfPid.constFind(pid); it != busOfPid.constEnd()) {
        return it.value();
    }
    return std::nullopt;
}

bool Backend::isGone(const QString& busName)
{
    if (focus && focus->hasLeft(busName)) {
        return true;
    }
    std::lock_guard lock(mutex);
    return gone.contains(busName);
}

std::optional<Node> Backend::resolved(AXNodeId& id)
{
    auto n = node(id);
    if (n && n->kind != Kind::MissingApp && isGone(n->ref.bus)) {
        return std::nullopt;
    }
    if (n && n->kind == Kind::MissingApp) {
        const auto found = findApp(static_cast<std::int32_t>(n->index));
        if (!found) {
            return std::nullopt;
        }
        const double timeout = n->timeout;
        id = object({ *found, kAtSpiRootPath });
        if (timeout > 0) {
            self->setMessagingTimeout(id, timeout);
        }
        n = node(id);
    }
    return n;
}

// ---- places on screen -------------------------------------------------------------------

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
    if (!positionsInWindow(n->ref.bus, timeoutMs(id))) {
        return Placement { kScreen, {}, factor, textScale };
    }
    const auto window = windowOf(id);
    const auto origin = window ? windowOrigin(*window) : std::nullopt;
    if (!origin) {
        return std::nullopt;
    }
    return Placement { kWindowCoordinates, *origin, factor, textScale };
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
        const auto reply = bus.call(factMessage(n->ref, Fact::Parent), timeoutMs(current));
        const auto parent = AtSpiMessage::ref(AtSpiMessage::first(reply));
        if (!parent || parent->isNull()) {
            return std::nullopt;
        }
        current = object(*parent);
    }
    return std::nullopt;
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

// ---- identities ------------------------------------------------------------------------

void Backend::ensureIdentities(const std::vector<AXNodeId>& wanted, int timeout)
{
    std::vector<std::pair<AXNodeId, int>> each;
    each.reserve(wanted.size());
    for (const auto id : wanted) {
        each.emplace_back(id, timeout);
    }
    ensureIdentities(each);
}

void Backend::ensureIdentitiesOfEach(const std::vector<AXNodeId>& wanted)
{
    std::vector<std::pair<AXNodeId, int>> each;
    each.reserve(wanted.size());
    for (const auto id : wanted) {
        each.emplace_back(id, timeoutMs(id));
    }
    ensureIdentities(each);
}

void Backend::ensureIdentities(const std::vector<std::pair<AXNodeId, int>>& wanted)
{
    struct Missing
    {
        AXNodeId id;
        AtSpiRef ref;
        int timeout;
    };
    std::vector<Missing> missing;
    std::map<QString, int> unknownUnits; // each application's toolkit asked with its first object's time-out
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, timeout] : wanted) {
            const auto* found = nodes.find(id);
            if (!found) {
                continue;
            }
            const auto& n = *found;
            if (n.kind == Kind::Object && !n.identity) {
                missing.push_back({ id, n.ref, timeout });
                if (!apps.value(n.ref.bus).unit) {
                    unknownUnits.emplace(n.ref.bus, timeout);
                }
            }
        }
    }
    if (missing.empty()) {
        return;
    }
    std::vector<QDBusMessage> asks;
    std::vector<int> timeouts;
    for (const auto& object : missing) {
        asks.push_back(AtSpiMessage::method(object.ref, "org.a11y.atspi.Accessible", "GetRole"));
        asks.push_back(AtSpiMessage::method(object.ref, "org.a11y.atspi.Accessible", "GetInterfaces"));
        timeouts.insert(timeouts.end(), 2, object.timeout);
    }
    for (const auto& [busName, timeout] : unknownUnits) {
        for (auto& ask : toolkitMessages(busName)) {
            asks.push_back(std::move(ask));
            timeouts.push_back(timeout);
        }
    }
    const auto answers = bus.callAll(asks, timeouts);
    std::size_t u = missing.size() * 2;
    const std::size_t perToolkit = toolkitMessages(QString()).size();
    for (const auto& [busName, timeout] : unknownUnits) {
        rememberToolkit(busName,
            std::vector<QDBusMessage>(answers.begin() + static_cast<std::ptrdiff_t>(u),
                answers.begin() + static_cast<std::ptrdiff_t>(u + perToolkit)));
        u += perToolkit;
    }

    struct Pending
    {
        AXNodeId id;
        AtSpiRef ref;
        int timeout;
        Identity identity;
        bool states = false;
        bool attributes = false;
    };
    std::vector<Pending> found;
    for (std::size_t i = 0; i < missing.size(); ++i) {
        const auto& role = answers[2 * i];
        if (role.type() != QDBusMessage::ReplyMessage) {
            if (AtSpiBus::isGone(role)) {
                forgetApp(missing[i].ref.bus);
            }
            continue;
        }
        Pending p { missing[i].id, missing[i].ref, missing[i].timeout, {}, false, false };
        p.identity.role = AtSpiMessage::first(role).toUInt();
        p.identity.interfaces = interfaceBits(AtSpiMessage::first(answers[2 * i + 1]).toStringList());
        p.states = AtSpiRoles::needsStates(p.identity.role);
        p.attributes = AtSpiRoles::needsAttributes(p.identity.role);
        found.push_back(p);
    }
    std::vector<QDBusMessage> more;
    std::vector<int> moreTimeouts;
    for (const auto& p : found) {
        if (p.states) {
            more.push_back(factMessage(p.ref, Fact::States));
            moreTimeouts.push_back(p.timeout);
        }
        if (p.attributes) {
            more.push_back(factMessage(p.ref, Fact::Attributes));
            moreTimeouts.push_back(p.timeout);
        }
    }
    const auto extra = bus.callAll(more, moreTimeouts);
    std::size_t e = 0;
    std::lock_guard lock(mutex);
    for (auto& p : found) {
        bool multiLine = false;
        std::u16string xmlRoles;
        if (p.states) {
            multiLine = stateIn(AtSpiMessage::first(extra[e++]), AtSpiRoles::MultiLine).value_or(false);
        }
        if (p.attributes) {
            const auto attributes = AtSpiMessage::stringMap(AtSpiMessage::first(extra[e++]));
            if (const auto it = attributes.find(QStringLiteral("xml-roles")); it != attributes.end()) {
                xmlRoles = u16(it->second);
            }
        }
        p.identity.mapping = AtSpiRoles::map(p.identity.role, multiLine, xmlRoles);
        if (auto* n = nodes.find(p.id)) {
            n->identity = p.identity;
        }
    }
}

AXResult<Identity> Backend::identity(AXNodeId id)
{
    const int timeout = timeoutMs(id);
    ensureIdentities({ id }, timeout);
    const auto n = node(id);
    if (!n) {
        return AXError::InvalidElement;
    }
    if (n->identity) {
        return *n->identity;
    }
    // Ask once more to learn why it failed.
    const auto reply = bus.call(AtSpiMessage::method(n->ref, "org.a11y.atspi.Accessible", "GetRole"), timeout);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        ensureIdentities({ id }, timeout);
        if (const auto again = node(id); again && again->identity) {
            return *again->identity;
        }
        return AXError::Failure;
    }
    return failure(reply, n->ref.bus);
}

void Backend::rememberParentOf(const std::vector<AXNodeId>& children, const AtSpiRef& parent)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    for (const auto id : children) {
        if (auto* n = nodes.find(id); n && n->kind == Kind::Object) {
            n->parent = parent;
            n->parentSeen = now;
        }
    }
}

std::optional<AtSpiRef> Backend::recentParent(AXNodeId id) const
{
    std::lock_guard lock(mutex);
    const auto* n = nodes.find(id);
    if (!n || n->kind != Kind::Object || n->parent.isNull()
        || std::chrono::steady_clock::now() - n->parentSeen > kParentMemory) {
        return std::nullopt;
    }
    return n->parent;
}

void Backend::rememberFoundOffset(const AtSpiRef& text, ScreenPoint point, int offset)
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex);
    foundOffset = FoundOffset { text, point, offset, now };
}

std::optional<int> Backend::recentFoundOffset(const AtSpiRef& text, ScreenPoint point) const
{
    std::lock_guard lock(mutex);
    if (!foundOffset || !(foundOffset->text == text) || foundOffset->point != point
        || std::chrono::steady_clock::now() - foundOffset->at > kFoundOffsetMemory) {
        return std::nullopt;
    }
    return foundOffset->offset;
}

AXResult<AXElement> Backend::sharedHit(
    AXNodeId app, ScreenPoint point, const std::function<AXResult<AXElement>()>& find)
{
    std::promise<AXResult<AXElement>> promise;
    std::uint64_t mine = 0;
    {
        std::unique_lock lock(mutex);
        if (lastHit && lastHit->app == app && lastHit->point == point
            && (!lastHit->answered || std::chrono::steady_clock::now() - *lastHit->answered <= kHitMemory)) {
            const auto shared = lastHit->result;
            lock.unlock();
            return shared.get();
        }
        mine = ++hitSearches;
        lastHit = SharedHit { app, point, promise.get_future().share(), std::nullopt, mine };
    }
    std::optional<AXResult<AXElement>> found;
    try {
        found = find();
    } catch (...) {
        promise.set_exception(std::current_exception());
        std::lock_guard lock(mutex);
        if (lastHit && lastHit->search == mine) {
            lastHit.reset();
        }
        throw;
    }
    promise.set_value(*found);
    std::lock_guard lock(mutex);
    if (lastHit && lastHit->search == mine) {
        if (found->ok()) {
            lastHit->answered = std::chrono::steady_clock::now();
        } else {
            lastHit.reset();
        }
    }
    return *found;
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
