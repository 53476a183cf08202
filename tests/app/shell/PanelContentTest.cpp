/*
 * Checks the pure mapping from a SessionState, an optional hint, a detail string and the
 * diagnostics flag to the panel's glyph, warning flag, two lines and buttons, and the function
 * that picks the pointer's screen and places the panel near its top right. Each case table runs
 * its rows under SCOPED_TRACE so a failure names its row.
 */
#include "shell/PanelContent.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(PanelContent, ShowsEachStateWithItsGlyphTextAndButtons)
{
    // Built ahead of the table since a failed state needs a ReadingError to carry.
    const auto failed = SessionState::failed(ReadingError(ReadingError::Kind::NoReadableTextNearCursor));
    const struct
    {
        const char* name;
        SessionState state;
        std::string symbol;
        bool warning;
        QString text;
        bool transport;
        bool stop;
    } cases[] = {
        { "idle", SessionState::idle(), "text.bubble", false, "Ready", false, false },
        { "preparing", SessionState::preparing(), "text.magnifyingglass", false, "Locating text…", false, true },
        { "speaking", SessionState::speaking(), "speaker.wave.2.fill", false, "Reading", true, true },
        { "paused", SessionState::paused(), "pause.circle", false, "Paused", true, true },
        { "stopped", SessionState::stopped(), "text.bubble", false, "Stopped", false, false },
        { "completed", SessionState::completed(ReadingEndReason::VisibleTextEnded), "checkmark.circle", false,
            "End of visible text", false, false },
        { "failed", failed, "exclamationmark.triangle", true, "No readable text near cursor", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case runs with no hint, an empty detail and diagnostics off, so secondLine must be
        // empty throughout.
        const PanelContent content = panelContentFor(c.state, std::nullopt, QString(), false);
        EXPECT_EQ(content.symbol, c.symbol);
        EXPECT_EQ(content.isWarning, c.warning);
        EXPECT_EQ(content.firstLine, c.text);
        EXPECT_EQ(content.secondLine, std::nullopt);
        EXPECT_EQ(content.showsTransport, c.transport);
        EXPECT_EQ(content.showsStop, c.stop);
    }
    // The pause button swaps with the state: paused offers play.fill and Resume, speaking offers
    // pause.fill and Pause.
    EXPECT_EQ(panelContentFor(SessionState::paused(), {}, {}, false).pauseSymbol, "play.fill");
    EXPECT_EQ(panelContentFor(SessionState::paused(), {}, {}, false).pauseLabel, "Resume");
    EXPECT_EQ(panelContentFor(SessionState::speaking(), {}, {}, false).pauseSymbol, "pause.fill");
    EXPECT_EQ(panelContentFor(SessionState::speaking(), {}, {}, false).pauseLabel, "Pause");
}

TEST(PanelContent, AHintReplacesTheTextButTheGlyphFollowsTheState)
{
    const auto failed = SessionState::failed(ReadingError(ReadingError::Kind::NoReadableTextNearCursor));
    // The hint takes over the first line, while glyph and warning flag still come from the failed
    // state.
    const PanelContent content = panelContentFor(failed, QString("Point at text — reading in 2 s"), QString(), false);
    EXPECT_EQ(content.firstLine, "Point at text — reading in 2 s");
    EXPECT_EQ(content.symbol, "exclamationmark.triangle");
    EXPECT_TRUE(content.isWarning);
}

TEST(PanelContent, ShowsTheDetailOnlyWithDiagnosticsOnAndADetail)
{
    const auto state = SessionState::speaking();
    // The second line needs diagnostics on and a non-empty detail; lacking either leaves it empty.
    EXPECT_EQ(panelContentFor(state, {}, "origin=ax", true).secondLine, QString("origin=ax"));
    EXPECT_EQ(panelContentFor(state, {}, "", true).secondLine, std::nullopt);
    EXPECT_EQ(panelContentFor(state, {}, "origin=ax", false).secondLine, std::nullopt);
}

TEST(PanelContent, SitsNearTheTopRightOfThePointersScreenBelowAMaximisedWindowsTitleBar)
{
    // Two screens side by side; the second has a panel along its top. The panel's top lies 60
    // pixels below the free area's top: a maximised window's buttons stay uncovered.
    const std::vector<ScreenArea> screens {
        { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040) },
        { QRect(1920, 0, 1280, 1024), QRect(1920, 32, 1280, 992) },
    };
    const struct
    {
        const char* name;
        std::optional<QPoint> pointer;
        std::vector<ScreenArea> screens;
        // Index into screens of the primary screen, empty when none is known.
        std::optional<std::size_t> primary;
        std::optional<QPoint> expected;
    } cases[] = {
        { "first screen", QPoint(100, 100), screens, 0, QPoint(1920 - 356, 60) },
        { "second screen", QPoint(2500, 500), screens, 0, QPoint(1920 + 1280 - 356, 32 + 60) },
        { "on the shared edge the first in order wins", QPoint(1919, 10), screens, 1, QPoint(1920 - 356, 60) },
        { "pointer on no screen: the primary", QPoint(-50, -50), screens, 1, QPoint(1920 + 1280 - 356, 92) },
        { "pointer unknown: the primary", std::nullopt, screens, 0, QPoint(1920 - 356, 60) },
        { "no screen at all", QPoint(10, 10), {}, std::nullopt, std::nullopt },
        { "no screen holds it and no primary", QPoint(-50, -50), screens, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expected points sit 356 in from the free area's right edge and 60 below its top: on the
        // second screen 1920 + 1280 − 356 = 2844 and 32 + 60 = 92. A pointer on no screen falls
        // back to the primary index, and with no primary or no screens the result is empty.
        EXPECT_EQ(panelPosition(c.pointer, c.screens, c.primary), c.expected);
    }
}

} // namespace
} // namespace sayloft
