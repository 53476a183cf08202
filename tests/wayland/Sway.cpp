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
    if (matches(node))
        return node;
    for (const char* children : { "nodes", "floating_nodes" }) {
        for (const QJsonValue& child : node.value(QLatin1String(children)).toArray()) {
            const QJsonObject found = findNode(child.toObject(), matches);
            if (!found.isEmpty())
                return found;
        }
    }
    return {};
}

QJsonObject findNode(const std::function<bool(const QJsonObject&)>& matches)
{
    const std::optional<QByteArray> tree = swaymsg({ QStringLiteral("-t"), QStringLiteral("get_tree") });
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
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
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
    const QStringList coordinates = place.split(QLatin1Char(' '));
    if (coordinates.size() != 2)
        return std::nullopt;
    const QJsonObject node = findNode([&](const QJsonObject& candidate) {
        return candidate.value(QStringLiteral("name")).toString() == title
            && candidate.contains(QStringLiteral("window_rect"));
    });
    if (node.isEmpty())
        return std::nullopt;
    // The window's content lies at its own place within sway's container.
    const ScreenRect container = rectOf(node.value(QStringLiteral("rect")));
    const ScreenRect window = rectOf(node.value(QStringLiteral("window_rect")));
    return ScreenPoint { container.minX() + window.minX() + coordinates[0].toDouble(),
        container.minY() + window.minY() + coordinates[1].toDouble() };
}

void runInSwayUnlessInOne(int argc, char** argv, const char* runInSway)
{
    if (std::getenv("SWAYSOCK"))
        return;
    std::vector<char*> arguments { const_cast<char*>(runInSway) };
    for (int i = 0; i < argc; ++i)
        arguments.push_back(argv[i]);
    arguments.push_back(nullptr);
    execv(runInSway, arguments.data());
    std::perror(runInSway);
}

} // namespace sayloft::test
