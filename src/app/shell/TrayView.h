#pragma once

#include "SessionState.h"
#include "ui/Theme.h"

#include <QIcon>
#include <QString>

#include <array>
#include <map>
#include <optional>
#include <string>

namespace sayloft {

// What the tray icon shows: a glyph by symbol name (with a frame value for the speaking
// animation), its accessible description and the tooltip. Texts are plain; the tray escapes them.
struct TrayView
{
    std::string symbol;
    std::optional<double> variableValue; // "speaker.wave.3.fill" frames only
    QString accessibleDescription;
    QString tooltip;

    bool operator==(const TrayView&) const = default;
};

// The tray icon's state: the glyph for each reading state and, while speech plays with motion
// allowed, a three-frame loudspeaker whose phase carries on across readings (it is never reset).
// Pure: the tray drives its frame timer from isAnimating(). Main thread.
class TrayIconModel
{
public:
    static constexpr double kFrameInterval = 0.3; // seconds
    static constexpr std::array<double, 3> kFrameValues { 0.34, 0.67, 1.0 };
    static constexpr const char* kWaveSymbol = "speaker.wave.3.fill";

    // Brings the view in line with the state. Speaking with motion allowed starts (or keeps) the
    // animation and shows its next frame at once; anything else stops it and shows the state's glyph.
    TrayView refresh(const SessionState& state, const std::optional<QString>& hint, bool reduceMotion);
    // A second line of the tooltip from the next refresh on (what reading does in this session);
    // empty for none.
    void setSessionLine(QString line) { m_sessionLine = std::move(line); }
    // A last line of the tooltip from the next refresh on: what cannot be saved and why; empty for none.
    void setStorageLine(QString line) { m_storageLine = std::move(line); }
    // The next animation frame; the tooltip stays what the last refresh set.
    TrayView stepWave();

    bool isAnimating() const { return m_animating; }
    int wavePhase() const { return m_phase; }

private:
    // The first line, then the session and storage lines that are set.
    QString tooltip(const QString& status) const;

    int m_phase = 0;
    bool m_animating = false;
    QString m_tooltip;
    QString m_sessionLine;
    QString m_storageLine;
};

// The still glyph of a state (speaking only shows it when motion is reduced).
std::string traySymbolFor(const SessionState& state);

// The tray icon of a view: its glyph in the ink of the desktop's look (dark on a light desktop,
// light on a dark one), ringed with the opposite colour, so that it reads on light and dark panels
// alike whatever colour the panel really has. Main thread.
QIcon trayIcon(const TrayView& view, Appearance look);

// The tray icons made so far, by glyph, frame and look. The speaking animation shows the same three
// frames again and again; a new icon for every frame would leave its pictures in Qt's pixmap cache
// (up to ten megabytes) each time, so that memory grew with every reading. Main thread.
class TrayIconCache
{
public:
    // More kinds of icon than the states and frames there are means something changed the glyphs
    // wholesale (a new look): the cache starts afresh.
    static constexpr std::size_t kMaxIcons = 64;

    const QIcon& icon(const TrayView& view, Appearance look);
    std::size_t size() const { return m_icons.size(); }

private:
    struct Key
    {
        std::string symbol;
        std::optional<double> variableValue;
        Appearance look;
        auto operator<=>(const Key&) const = default;
    };
    std::map<Key, QIcon> m_icons;
};

} // namespace sayloft
