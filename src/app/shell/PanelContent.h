#pragma once

#include "SessionState.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What the player panel shows for a moment of a reading. Texts are plain.
struct PanelContent
{
    std::string symbol; // the state's glyph
    bool isWarning = false; // the glyph is drawn orange (a failure)
    QString firstLine; // the hint when set, else the state's status text
    std::optional<QString> secondLine; // the diagnostic detail, when shown
    bool showsTransport = false; // previous, pause or resume, next
    std::string pauseSymbol; // "play.fill" while paused, else "pause.fill"
    QString pauseLabel; // "Resume" while paused, else "Pause"
    bool showsStop = false;

    bool operator==(const PanelContent&) const = default;
};

// The panel's content for the coordinator's state, hint and detail; the detail only when
// diagnostics are on and it is not empty. Pure.
PanelContent panelContentFor(
    const SessionState& state, const std::optional<QString>& hint, const QString& detail, bool diagnosticsEnabled);

// One screen as the panel's placement sees it: its whole area and the part free of panels and docks,
// both in global top-left-origin pixels.
struct ScreenArea
{
    QRect geometry;
    QRect available;
};

// The panel's fixed size and its distance from the top right corner of the available area.
inline constexpr QSize kPanelSize { 340, 64 };
inline constexpr int kPanelRightMargin = 16;
inline constexpr int kPanelTopMargin = 12;
// Room left along the top of the available area for the title bar of a maximised window, whose
// minimise, maximise and close buttons sit at its right end: 46 pixels for GNOME's header bars,
// less for most window managers' title bars.
inline constexpr int kTitleBarRoom = 48;

// Where the panel's top left corner goes: near the top right of the available area of the first
// screen (in the window system's order) whose area holds the pointer, else of the primary screen,
// below a maximised window's title bar; nothing when neither exists (the panel is then not shown).
// Pure.
std::optional<QPoint> panelPosition(
    std::optional<QPoint> pointer, const std::vector<ScreenArea>& screens, std::optional<std::size_t> primary);

} // namespace sayloft
