/*
 * Checks that TrayIconModel turns each session state into the glyph, accessible description and
 * tooltip a tray shows, and that TrayIconCache builds tray icons from those views. Still states
 * are checked against whole expected views, with the hint, the session line and the storage line
 * added to the tooltip. Speaking runs through the frames in kFrameValues, one per refresh or
 * stepWave call, with a phase kept in the model between readings. A refresh with reduced motion,
 * or with any state but speaking, stops the animation. The cache test steps the animation hundreds
 * of times and expects one icon per frame and appearance.
 */
#include "shell/TrayView.h"

#include <gtest/gtest.h>

#include <set>

namespace sayloft {
namespace {

// A failed state whose error kind is expected to show as "No readable text near cursor" in both
// the description and the tooltip.
const SessionState kFailed = SessionState::failed(ReadingError(ReadingError::Kind::NoReadableTextNearCursor));

// A reduced-motion speaking case shows a still bubble glyph, so that every case here expects no
// animation.
TEST(TrayView, ShowsEachStillStateWithItsGlyphAndTooltip)
{
    const struct
    {
        const char* name;
        SessionState state;
        std::optional<QString> hint;
        bool reduceMotion;
        TrayView expected;
    } cases[] = {
        { "idle", SessionState::idle(), {}, false, { "text.bubble", {}, "Sayloft: Ready", "Sayloft — Ready" } },
        { "idle with the menu's hint", SessionState::idle(), QString("Point at text — reading in 2 s"), false,
            { "text.bubble", {}, "Sayloft: Ready", "Sayloft — Point at text — reading in 2 s" } },
        { "preparing", SessionState::preparing(), {}, false,
            { "ellipsis.bubble", {}, "Sayloft: Locating text…", "Sayloft — Locating text…" } },
        { "speaking, motion reduced", SessionState::speaking(), {}, true,
            { "speaker.wave.2.bubble", {}, "Sayloft: Reading", "Sayloft — Reading" } },
        { "paused", SessionState::paused(), {}, false, { "pause.circle", {}, "Sayloft: Paused", "Sayloft — Paused" } },
        { "failed", kFailed, {}, false,
            { "exclamationmark.bubble", {}, "Sayloft: No readable text near cursor",
                "Sayloft — No readable text near cursor" } },
        { "completed", SessionState::completed(ReadingEndReason::SelectionCompleted), {}, false,
            { "text.bubble", {}, "Sayloft: Finished selection", "Sayloft — Finished selection" } },
    };
    for (const auto& c : cases) {
        // A fresh model per case, so no phase from an earlier case can reach this one.
        SCOPED_TRACE(c.name);
        TrayIconModel model;
        EXPECT_EQ(model.refresh(c.state, c.hint, c.reduceMotion), c.expected);
        EXPECT_FALSE(model.isAnimating());
    }
}

// In a Wayland session the tooltip's second line says what reading does there, still and speaking.
TEST(TrayView, AddsTheSessionLineToTheTooltip)
{
    TrayIconModel model;
    model.setSessionLine(QStringLiteral("Wayland session: reads the focused text"));
    // The session line follows the state's line after a newline, while idle and while the speaker
    // animates.
    EXPECT_EQ(model.refresh(SessionState::idle(), {}, false).tooltip.toStdString(),
        "Sayloft — Ready\nWayland session: reads the focused text");
    EXPECT_EQ(model.refresh(SessionState::speaking(), {}, false).tooltip.toStdString(),
        "Sayloft — Reading\nWayland session: reads the focused text");
}

// What cannot be saved is the tooltip's last line, still and speaking, and goes once it is saved.
TEST(TrayView, AddsTheStorageLineLastUntilItIsCleared)
{
    TrayIconModel model;
    model.setSessionLine(QStringLiteral("Wayland session: reads the focused text"));
    // The storage line comes after the session line.
    model.setStorageLine(QStringLiteral("Sayloft cannot save its queue: the disk is full."));
    EXPECT_EQ(model.refresh(SessionState::idle(), {}, false).tooltip.toStdString(),
        "Sayloft — Ready\nWayland session: reads the focused text\nSayloft cannot save its queue: the disk is full.");
    EXPECT_EQ(model.refresh(SessionState::speaking(), {}, false).tooltip.toStdString(),
        "Sayloft — Reading\nWayland session: reads the focused text\nSayloft cannot save its queue: the disk is full.");
    // An empty value drops the storage line, leaving the two lines before it.
    model.setStorageLine({});
    EXPECT_EQ(model.refresh(SessionState::idle(), {}, false).tooltip.toStdString(),
        "Sayloft — Ready\nWayland session: reads the focused text");
}

// The loudspeaker's frames run 1, 2, 3 waves in turn, every refresh while speaking shows the next
// one, and the phase carries on into the next reading rather than starting over.
TEST(TrayView, AnimatesSpeechWithFramesThatCarryOnAcrossReadings)
{
    TrayIconModel model;
    std::vector<double> frames;
    auto frame = [&](const TrayView& view) {
        EXPECT_EQ(view.symbol, "speaker.wave.3.fill");
        EXPECT_EQ(view.accessibleDescription, "Sayloft: Speaking");
        EXPECT_EQ(view.tooltip, "Sayloft — Reading");
        frames.push_back(view.variableValue.value_or(-1));
    };

    // The hint is ignored while speaking, so the tooltip stays "Sayloft — Reading".
    frame(model.refresh(SessionState::speaking(), QString("a hint the animation ignores"), false));
    EXPECT_TRUE(model.isAnimating());
    frame(model.stepWave());
    frame(model.stepWave());
    // Pausing shows the pause glyph and stops the animation.
    EXPECT_EQ(model.refresh(SessionState::paused(), {}, false).symbol, "pause.circle");
    EXPECT_FALSE(model.isAnimating());
    frame(model.refresh(SessionState::speaking(), {}, false));
    EXPECT_EQ(
        model.refresh(SessionState::completed(ReadingEndReason::SelectionCompleted), {}, false).symbol, "text.bubble");
    frame(model.refresh(SessionState::speaking(), {}, false));
    frame(model.stepWave());

    // Traced: speaking gives 0.67, two steps give 1.0 and 0.34, speaking after the pause gives
    // 0.67, and speaking after completion gives 1.0, not a fresh 0.67, then a step gives 0.34.
    EXPECT_EQ(frames, (std::vector<double> { 0.67, 1.0, 0.34, 0.67, 1.0, 0.34 }));
}

TEST(TrayView, ReducedMotionStopsTheAnimationAtTheNextRefresh)
{
    TrayIconModel model;
    model.refresh(SessionState::speaking(), {}, false);
    ASSERT_TRUE(model.isAnimating());
    // Reduced motion on a refresh during speech ends the animation there, with no wave value.
    const TrayView still = model.refresh(SessionState::speaking(), {}, true);
    EXPECT_FALSE(model.isAnimating());
    EXPECT_EQ(still.symbol, "speaker.wave.2.bubble");
    EXPECT_EQ(still.variableValue, std::nullopt);
}

} // namespace
} // namespace sayloft

namespace sayloft {
namespace {

// The speaking animation shows three frames again and again: each frame is one icon, made once, so
// that the pictures Qt caches for an icon are not made anew (and kept) for every frame shown.
TEST(TrayIconCache, EachFrameIsMadeOnceHoweverLongTheAnimationRuns)
{
    TrayIconModel model;
    TrayIconCache cache;
    model.refresh(SessionState::speaking(), std::nullopt, false);
    std::set<qint64> keys;
    // The appearance flips with each frame's parity, and 3 frames against 2 looks meet every pair
    // within 6 steps, so 300 steps reuse each icon many times.
    for (int frame = 0; frame < 300; ++frame) {
        const TrayView view = model.stepWave();
        keys.insert(cache.icon(view, frame % 2 ? Appearance::Dark : Appearance::Light).cacheKey());
    }
    EXPECT_EQ(keys.size(), TrayIconModel::kFrameValues.size() * 2) << "three frames in two looks";
    // The cache holds no more entries than distinct icons handed out.
    EXPECT_EQ(cache.size(), keys.size());
    const TrayView still = model.refresh(SessionState::idle(), std::nullopt, false);
    // A still view is cached too: two calls give the same key.
    EXPECT_EQ(cache.icon(still, Appearance::Light).cacheKey(), cache.icon(still, Appearance::Light).cacheKey());
    EXPECT_FALSE(cache.icon(still, Appearance::Light).isNull());
}

} // namespace
} // namespace sayloft
