/*
 * Asks the tests' sway for things by running swaymsg as a child process and reading its standard
 * output. A run counts only if it exits normally with code zero within five seconds. The window
 * queries fetch get_tree and search its JSON depth first. Monitor setup reads get_outputs before
 * and after create_output and takes the new name as the second monitor. runInSwayUnlessInOne
 * either returns at once or replaces the process with the run-in-sway script.
 */
#include "Sway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace sayloft::test {
namespace {

// The first node of sway's tree, depth first, that `matches`; an empty object when none.
QJsonObject findNode(const QJsonObject& node, const std::function<bool(const QJsonObject&)>& matches)
{
    // A node is tested before its children, so a matching parent wins over a matching child.
    if (matches(node))
        return node;
    // Tiled children are searched before floating ones at each level.
    for (const char* children : { "nodes", "floating_nodes" }) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QJsonObject found = findNode(child.toObject(), matches);
            // An empty result means nothing was found in that subtree, so the search goes on to
            // the next sibling.
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QJsonObject findNode(const std::function<bool(const QJsonObject&)>& matches)
{
    const std::optional<QByteArray> tree = swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree") });
    // A failed swaymsg, or output that does not parse as a JSON object, gives an empty object,
    // which callers treat as no match.
    return tree ? findNode(QJsonDocument::fromJson(*tree).object(), matches) : QJsonObject();
}

ScreenRect rectOf(const QJsonValue& value)
{
    const QJsonObject rect = value.toObject();
    return ScreenRect(rect.value(QStringLiteral("x")).toDouble(), rect.value(QStringLiteral("y")).toDouble(),
        rect.value(QStringLiteral("width")).toDouble(), rect.value(QStringLiteral("height")).toDouble());
}

} // namespace

std::optional<QByteArray> swaymsg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("swaymsg"), arguments);
    // A swaymsg that hangs past five seconds, crashes, or exits nonzero, as when sway rejects the
    // command, all count as failure.
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

namespace {

// The outputs that show something.
QStringList outputNames()
{
    QStringList names;
    const auto outputs = swaymsg({ QStringLiteral("-t"), QStringLiteral("get_outputs") });
    // When swaymsg fails, the empty bytes parse to an empty array, so the list is empty.
    for (const QJsonValue output : QJsonDocument::fromJson(outputs.value_or(QByteArray())).array()) {
        if (output.toObject().value(QStringLiteral("active")).toBool())
            names.push_back(output.toObject().value(QStringLiteral("name")).toString());
    }
    return names;
}

} // namespace

std::optional<TwoMonitors> addSecondMonitor()
{
    const QStringList before = outputNames();
    // Exactly one active output is required so that the one that appears afterwards is
    // unambiguously the new monitor.
    if (before.size() != 1 || !swaymsg({ QStringLiteral("create_output") }))
        return std::nullopt;
    TwoMonitors monitors { before.front(), QString() };
    // Any name absent before the creation is the new output; if none appears, second stays empty
    // and placing fails.
    for (const QString& name : outputNames()) {
        if (!before.contains(name))
            monitors.second = name;
    }
    // The first is placed too: sway lays an output without a place of its own out beside the others.
    const bool placed = !monitors.second.isEmpty()
        && swaymsg({ QStringLiteral("output"), monitors.first, QStringLiteral("pos"), QStringLiteral("0"),
            QStringLiteral("0") })
        && swaymsg({ QStringLiteral("output"), monitors.second, QStringLiteral("mode"), QStringLiteral("800x600"),
            QStringLiteral("pos"), QStringLiteral("1280"), QStringLiteral("0") });
    return placed ? std::optional(monitors) : std::nullopt;
}

bool placePointer(ScreenPoint point)
{
    return swaymsg({ QStringLiteral("seat"), QStringLiteral("-"), QStringLiteral("cursor"), QStringLiteral("set"),
               QString::number(point.x), QString::number(point.y) })
        .has_value();
}

QString focusedWindow()
{
    return findNode([](const QJsonObject& node) { return node.value(QStringLiteral("focused")).toBool(); })
        .value(QStringLiteral("name"))
        .toString();
}

std::optional<ScreenPoint> placeOnScreen(const QString& title, const QString& place)
{
    // "12 34" splits into two parts; anything else, such as an error reply or three numbers, is
    // not a point.
    const QStringList coordinates = place.split(QLatin1Char(' '));
    if (coordinates.size() != 2)
        return std::nullopt;
    // Requiring window_rect skips nodes that share the title but hold no window content.
    const QJsonObject node = findNode([&](const QJsonObject& candidate) {
        return candidate.value(QStringLiteral("name")).toString() == title
            && candidate.contains(QStringLiteral("window_rect"));
    });
    if (node.isEmpty())
        return std::nullopt;
    // The window's content lies at its own place within sway's container.
    const ScreenRect container = rectOf(node.value(QStringLiteral("rect")));
    const ScreenRect window = rectOf(node.value(QStringLiteral("window_rect")));
    // For example, a container at 100,50, a window_rect at 2,25 and a place of "10 5" give the
    // screen point 112,80.
    return ScreenPoint { container.minX() + window.minX() + coordinates[0].toDouble(),
        container.minY() + window.minY() + coordinates[1].toDouble() };
}

void runInSwayUnlessInOne(int argc, char** argv, const char* runInSway)
{
    // Already inside sway, so the test runs here.
    if (std::getenv("SWAYSOCK"))
        return;
    // The script's own path is its argv[0], followed by this program's full argv, so the script
    // receives the program's path as its first argument.
    std::vector<char*> arguments { const_cast<char*>(runInSway) };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    // execv requires a null-terminated argument list.
    arguments.push_back(nullptr);
    execv(runInSway, arguments.data());
    // Reached only when execv fails, since a successful execv never returns; perror prints errno's
    // reason.
    std::perror(runInSway);
}

} // namespace sayloft::test
