/*
 * Turns a session state into what the tray shows. refresh either starts the speaking animation and
 * returns its next frame, or stops it and returns the state's still glyph, and it stores the
 * tooltip it built so that stepWave can reuse it on each timer tick. trayIcon draws a view in the
 * colours of the desktop's look. TrayIconCache keeps one QIcon per glyph, frame and look, so the
 * repeating frames reuse the icons already made.
 */
#include "shell/TrayView.h"

#include "ui/Symbols.h"

namespace sayloft {

namespace {

QString statusText(const SessionState& state)
{
    return QString::fromStdString(state.statusText());
}

} // namespace

std::string traySymbolFor(const SessionState& state)
{
    switch (state.kind()) {
    case SessionState::Kind::Preparing:
        return "ellipsis.bubble";
    case SessionState::Kind::Speaking:
        return "speaker.wave.2.bubble";
    case SessionState::Kind::Paused:
        return "pause.circle";
    case SessionState::Kind::Failed:
        return "exclamationmark.bubble";
    default:
        return "text.bubble";
    }
}

TrayView TrayIconModel::refresh(const SessionState& state, const std::optional<QString>& hint, bool reduceMotion)
{
    // While the animation runs, the hint is ignored and the tooltip always shows the status text.
    if (state.kind() == SessionState::Kind::Speaking && !reduceMotion) {
        m_animating = true;
        m_tooltip = tooltip(statusText(state));
        return stepWave();
    }
    m_animating = false;
    // A hint replaces the status only in the tooltip; the accessible description below still gives
    // the status.
    m_tooltip = tooltip(hint ? *hint : statusText(state));
    return TrayView {
        .symbol = traySymbolFor(state),
        .variableValue = std::nullopt,
        .accessibleDescription = QStringLiteral("Sayloft: ") + statusText(state),
        .tooltip = m_tooltip,
    };
}

QString TrayIconModel::tooltip(const QString& status) const
{
    QString text = QStringLiteral("Sayloft — ") + status;
    for (const QString* line : { &m_sessionLine, &m_storageLine }) {
        if (!line->isEmpty()) {
            text += QStringLiteral("\n") + *line;
        }
    }
    return text;
}

TrayView TrayIconModel::stepWave()
{
    // The phase moves before the frame is picked. From 0 the frames go 1 (0.67), 2 (1.0), 0
    // (0.34), then repeat.
    m_phase = (m_phase + 1) % static_cast<int>(kFrameValues.size());
    return TrayView {
        .symbol = kWaveSymbol,
        .variableValue = kFrameValues[static_cast<std::size_t>(m_phase)],
        .accessibleDescription = QStringLiteral("Sayloft: Speaking"),
        .tooltip = m_tooltip,
    };
}

QIcon trayIcon(const TrayView& view, Appearance look)
{
    const QColor dark(0x1C, 0x1C, 0x1E);
    const QColor light(0xF4, 0xF4, 0xF6);
    // The two colours swap places between the looks, so the ink and the ring trade colours on a
    // dark desktop.
    return look == Appearance::Dark ? Symbols::outlinedIcon(view.symbol, light, dark, view.variableValue)
                                    : Symbols::outlinedIcon(view.symbol, dark, light, view.variableValue);
}

const QIcon& TrayIconCache::icon(const TrayView& view, Appearance look)
{
    // The frame value is compared exactly; matches happen because the frames always come from the
    // constants in kFrameValues.
    Key key { view.symbol, view.variableValue, look };
    if (const auto found = m_icons.find(key); found != m_icons.end()) {
        return found->second;
    }
    // Reaching the limit drops every entry, not one at a time. A reference returned by an earlier
    // call is valid only until such a clear.
    if (m_icons.size() >= kMaxIcons) {
        m_icons.clear();
    }
    return m_icons.emplace(std::move(key), trayIcon(view, look)).first->second;
}

} // namespace sayloft
