/*
 * Turns the coordinator's state, hint and diagnostic detail into what the player panel draws, and
 * picks where the panel goes on the screens it is given. Both functions only read their arguments.
 */
#include "shell/PanelContent.h"

namespace sayloft {

PanelContent panelContentFor(
    const SessionState& state, const std::optional<QString>& hint, const QString& detail, bool diagnosticsEnabled)
{
    using Kind = SessionState::Kind;
    PanelContent content;
    // Any kind not listed, such as Idle, gets the generic bubble glyph; only Failed sets the
    // warning colour.
    switch (state.kind()) {
    case Kind::Preparing:
        content.symbol = "text.magnifyingglass";
        break;
    case Kind::Speaking:
        content.symbol = "speaker.wave.2.fill";
        break;
    case Kind::Paused:
        content.symbol = "pause.circle";
        break;
    case Kind::Completed:
        content.symbol = "checkmark.circle";
        break;
    case Kind::Failed:
        content.symbol = "exclamationmark.triangle";
        content.isWarning = true;
        break;
    default:
        content.symbol = "text.bubble";
        break;
    }
    // A hint that is set wins even when its text is empty.
    content.firstLine = hint ? *hint : QString::fromStdString(state.statusText());
    if (diagnosticsEnabled && !detail.isEmpty()) {
        content.secondLine = detail;
    }
    const bool paused = state.kind() == Kind::Paused;
    // The stop button follows isActive on its own, separately from the transport buttons, which
    // appear only while speaking or paused.
    content.showsTransport = state.kind() == Kind::Speaking || paused;
    content.pauseSymbol = paused ? "play.fill" : "pause.fill";
    content.pauseLabel = paused ? QStringLiteral("Resume") : QStringLiteral("Pause");
    content.showsStop = state.isActive();
    return content;
}

std::optional<QPoint> panelPosition(
    std::optional<QPoint> pointer, const std::vector<ScreenArea>& screens, std::optional<std::size_t> primary)
{
    const ScreenArea* chosen = nullptr;
    // The first screen in the vector's order whose whole geometry holds the pointer wins, even
    // where screens overlap.
    if (pointer) {
        for (const ScreenArea& screen : screens) {
            if (screen.geometry.contains(*pointer)) {
                chosen = &screen;
                break;
            }
        }
    }
    // A primary index past the end of the list is treated as no primary.
    if (!chosen && primary && *primary < screens.size()) {
        chosen = &screens[*primary];
    }
    if (!chosen) {
        return std::nullopt;
    }
    const QRect& area = chosen->available;
    // For an available area at (0, 0) that is 1920 wide, the corner is x = 1920 − 340 − 16 = 1564
    // and y = 0 + 48 + 12 = 60.
    return QPoint(area.x() + area.width() - kPanelSize.width() - kPanelRightMargin,
        area.y() + kTitleBarRoom + kPanelTopMargin);
}

} // namespace sayloft
