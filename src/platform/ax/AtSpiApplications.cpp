/*
 * Learns and caches what each application on the accessibility bus is like: its toolkit's
 * text-offset unit and coordinate quirks, its screen scale, its process id, and the reverse map
 * from process id to bus name. All of it lives in `apps` and `busOfPid` under `mutex`; each fact
 * is read under the lock first and asked of the bus only on a miss, with the lock released during
 * the call. The trait queries share one toolkit round trip through unit(), and resolved() swaps a
 * node of Kind::MissingApp for the root object of the application found for its pid.
 */
#include "AtSpiApplications.h"

#include "AtSpiNodes.h"
#include "AtSpiRequests.h"
#include "AtSpiWindowScale.h"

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
    // GetConnectionUnixProcessID answers with an unsigned 32-bit id, narrowed here to the signed
    // pid type.
    return static_cast<std::int32_t>(AtSpiMessage::first(reply).toUInt());
}

} // namespace

ToolkitTraits toolkitTraits(const QString& toolkit, const QString& version, const QString& application)
{
    ToolkitTraits traits;
    // Qt's bridge counts offsets in UTF-16 units; the protocol and the other toolkits count characters.
    if (toolkit.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0) {
        // The toolkit name is compared case-insensitively; any other toolkit keeps the unit
        // ToolkitTraits starts with.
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

std::optional<AtSpiOffsetUnit> Backend::knownUnit(const QString& busName) const
{
    std::lock_guard lock(mutex);
    return apps.value(busName).unit;
}

AtSpiOffsetUnit Backend::unit(const QString& busName, int timeout)
{
    // A unit is stored only when rememberToolkit accepted the replies, so a lookup that failed is
    // tried again on the next call.
    if (const auto known = knownUnit(busName)) {
        return *known;
    }
    return rememberToolkit(busName, bus.callAll(toolkitMessages(busName), timeout));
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
        // A missing reply reads as an empty string, so the traits fall back to those of an unknown
        // toolkit.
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
    // Called only to fill the traits; when that failed, apps.value() yields a default entry and so
    // the default flag.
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
        // After a failed measurement, 1.0 is returned without asking again until kScaleRetry has
        // passed.
        if (app.scaleMissed && std::chrono::steady_clock::now() - *app.scaleMissed < kScaleRetry) {
            return 1.0;
        }
    }
    // Records when measuring failed, which starts the retry window checked above.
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
    // The root's children are its top-level objects; each gets a Name and an Extents question in
    // one batch, so answers[2 * i] is the title and answers[2 * i + 1] the rectangle of tops[i].
    const auto listed = bus.call(factMessage({ busName, kAtSpiRootPath }, Fact::Children), timeout);
    const auto tops = AtSpiMessage::refs(AtSpiMessage::first(listed));
    std::vector<QDBusMessage> asks;
    for (const auto& top : tops) {
        asks.push_back(factMessage(top, Fact::Name));
        asks.push_back(factMessage(top, Fact::Extents, inWindow ? kWindowCoordinates : kScreen));
    }
    const auto answers = bus.callAll(asks, timeout);
    std::optional<double> learnt;
    // Stops at the first top-level object whose window yields a scale.
    for (std::size_t i = 0; i < tops.size() && !learnt; ++i) {
        const QString title = AtSpiMessage::first(answers[2 * i]).toString();
        const auto extents = AtSpiMessage::rect(AtSpiMessage::first(answers[2 * i + 1]));
        const auto reported = extents ? extentsRect(*extents) : std::nullopt;
        if (!reported) {
            continue;
        }
        // Its window by title; a single window of a single top-level object is that one.
        const AtSpiClientWindow* window = nullptr;
        // When several windows share the title, the last one listed is used.
        for (const auto& w : shown) {
            if (!title.isEmpty() && QString::fromStdString(w.title) == title) {
                window = &w;
            }
        }
        if (!window && shown.size() == 1 && tops.size() == 1) {
            window = &shown.front();
        }
        if (window) {
            // Missing shadows count as zero; the first two shadow widths are added before
            // windowScale compares the frame with the reported width.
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
    // Insert replaces any earlier bus name for this pid, unlike findApp, which keeps the first one
    // it recorded.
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
    // The registry and the pid questions get a fixed 2 s bound, whatever the element's own
    // time-out is.
    constexpr int kRegistryTimeoutMs = 2000;
    const auto listed
        = bus.call(AtSpiMessage::method({ kAtSpiRegistry, kAtSpiRootPath }, "org.a11y.atspi.Accessible", "GetChildren"),
            kRegistryTimeoutMs);
    std::vector<QDBusMessage> asks;
    std::vector<QString> names;
    for (const auto& app : AtSpiMessage::refs(AtSpiMessage::first(listed))) {
        // The lock is held only to read the cache; bus names whose pid is already known are not
        // asked again.
        std::lock_guard lock(mutex);
        if (!apps.value(app.bus).pid) {
            names.push_back(app.bus);
            asks.push_back(pidMessage(app.bus));
        }
    }
    const auto answers = bus.callAll(asks, kRegistryTimeoutMs);
    std::lock_guard lock(mutex);
    // answers[i] pairs with names[i], because asks and names were filled together.
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i].type() == QDBusMessage::ReplyMessage) {
            const auto found = pidIn(answers[i]);
            apps[names[i]].pid = found;
            // A process with several bus names keeps whichever name was mapped first.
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
    // The focus tracker's notice of a departed application is checked first; otherwise the `gone`
    // set decides.
    if (focus && focus->hasLeft(busName)) {
        return true;
    }
    std::lock_guard lock(mutex);
    return gone.contains(busName);
}

std::optional<Node> Backend::resolved(AXNodeId& id)
{
    auto n = node(id);
    // A MissingApp node has no live bus name yet, so it skips the departure check.
    if (n && n->kind != Kind::MissingApp && isGone(n->ref.bus)) {
        return std::nullopt;
    }
    if (n && n->kind == Kind::MissingApp) {
        // For a MissingApp node, `index` holds the pid being waited for.
        const auto found = findApp(static_cast<std::int32_t>(n->index));
        if (!found) {
            return std::nullopt;
        }
        const double timeout = n->timeout;
        // The caller's id is rewritten to the root object, and a messaging time-out set on the
        // placeholder carries over to it.
        id = object({ *found, kAtSpiRootPath });
        if (timeout > 0) {
            self->setMessagingTimeout(id, timeout);
        }
        n = node(id);
    }
    return n;
}

} // namespace sayloft::atspi
