#include "common/ReadingKeyPresentation.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Whether `text` tells the user to hold or let go of a key.
bool saysHold(const QString& text)
{
    return text.contains(QStringLiteral("hold"), Qt::CaseInsensitive)
        || text.contains(QStringLiteral("Let go"), Qt::CaseInsensitive);
}

QStringList everyText(const ReadingKeyPresentation& shown)
{
    return { shown.leadLine, shown.practiceLine, shown.practiceParagraph, shown.idleHint, shown.homeHint,
        shown.emptyHistoryHint, shown.caption, shown.helpLine };
}

// The routes a reading can take, as each place tells them.
struct Route
{
    const char* name;
    ReadingRoute route;
    bool compositorScreen;
    bool atPointer; // readings start at the pointer
};
constexpr Route kRoutes[] = {
    { "pointer of the X server", ReadingRoute::Pointer, false, true },
    { "pointer by screen cast", ReadingRoute::ScreenCast, false, true },
    { "pointer by compositor", ReadingRoute::ScreenCast, true, true },
    { "focused text", ReadingRoute::Focus, false, false },
};

// Where a table's case reads: the route, the desktop and how the reading key reaches the program.
struct Place
{
    const char* name;
    ReadingRoute route;
    bool compositorScreen;
    DesktopKind desktop;
    ReadingKeyRoute keyRoute;
};

// The state of the reading key at `place`, with a tray icon or none, the key named `key`.
ReadingKeyState stateAt(const Place& place, bool tray, const QString& key)
{
    ReadingKeyState state;
    state.context = { place.route, place.compositorScreen, tray, place.desktop };
    state.route = place.keyRoute;
    state.key = key;
    return state;
}

// Every route and desktop (with a tray icon or none) gives words that say how a reading starts on
// that route, and none names a tray the desktop does not show: where a key reads, the keycap and
// the verb follow how it works; where none does, the tray's read item where a tray shows it, else a
// key to give the read command.
TEST(ReadingKeyPresentation, EveryPlaceSaysHowAReadingStartsOnTheRouteAndNamesATrayOnlyWhereOneShows)
{
    const struct
    {
        const char* name;
        ReadingKeyRoute keyRoute;
        const char* key;
        bool held;
        bool x11Only; // a grabbed key exists in an X11 session alone
        bool waylandOnly;
    } keys[] = {
        { "grabbed key", ReadingKeyRoute::Grab, "`", true, true, false },
        { "portal reading key", ReadingKeyRoute::PortalActive, "Ctrl+`", true, false, true },
        { "portal read shortcut alone", ReadingKeyRoute::PortalActive, "Ctrl+Alt+R", false, false, true },
        { "GNOME custom shortcut", ReadingKeyRoute::CustomShortcut, "Shift+Super+R", true, false, true },
        { "portal refused", ReadingKeyRoute::PortalRefused, "`", true, false, true },
        { "no global keys", ReadingKeyRoute::None, "`", true, false, true },
    };
    for (const Route& route : kRoutes) {
        const bool wayland = route.route != ReadingRoute::Pointer;
        for (const bool tray : { true, false }) {
            for (const auto& k : keys) {
                if ((k.x11Only && wayland) || (k.waylandOnly && !wayland))
                    continue;
                SCOPED_TRACE(std::string(route.name) + (tray ? ", tray" : ", no tray") + ", " + k.name);
                ReadingKeyState state;
                state.context = { route.route, route.compositorScreen, tray, DesktopKind::Gnome };
                state.route = k.keyRoute;
                state.key = QString::fromUtf8(k.key);
                state.held = k.held;
                const ReadingKeyPresentation shown = readingKeyPresentation(state);
                const bool keyReads = k.keyRoute == ReadingKeyRoute::Grab
                    || k.keyRoute == ReadingKeyRoute::PortalActive || k.keyRoute == ReadingKeyRoute::CustomShortcut;
                const bool held = keyReads && k.held && k.keyRoute != ReadingKeyRoute::CustomShortcut;
                EXPECT_EQ(shown.key, keyReads ? QString::fromUtf8(k.key) : QString());
                for (const QString& text : everyText(shown)) {
                    if (!tray) {
                        EXPECT_FALSE(text.contains(QStringLiteral("tray"))) << text.toStdString();
                    }
                    if (!held) {
                        EXPECT_FALSE(saysHold(text)) << text.toStdString();
                    }
                }
                for (const QString& text : { shown.leadLine, shown.practiceLine, shown.practiceParagraph,
                         shown.idleHint, shown.homeHint, shown.emptyHistoryHint, shown.caption })
                    EXPECT_FALSE(text.isEmpty());
                // How a reading starts on the route, wherever the hint names it.
                const QString way = route.atPointer ? QStringLiteral("oint at") : QStringLiteral("click into");
                for (const QString& text : { shown.practiceLine, shown.idleHint, shown.homeHint })
                    EXPECT_TRUE(text.contains(way, Qt::CaseInsensitive) || (!keyReads && !tray)) << text.toStdString();
                EXPECT_TRUE(shown.practiceParagraph.contains(
                    route.atPointer ? QStringLiteral("the word you point at") : QStringLiteral("text cursor")))
                    << shown.practiceParagraph.toStdString();
                if (held) {
                    for (const QString& text : { shown.practiceLine, shown.idleHint, shown.homeHint })
                        EXPECT_TRUE(text.endsWith(QStringLiteral("hold"))) << text.toStdString();
                } else if (keyReads) {
                    // A key pressed once: a second press stops the reading, and each place says so.
                    EXPECT_TRUE(shown.caption.contains(QStringLiteral("press it to read, and again to stop")))
                        << shown.caption.toStdString();
                    EXPECT_TRUE(shown.practiceParagraph.contains(QStringLiteral("Press it again and it stops.")));
                    if (wayland) {
                        EXPECT_TRUE(shown.helpLine.contains(QStringLiteral("press it again to stop")));
                    }
                } else if (tray) {
                    // Without a key, each hint names the tray's read item in place of the keycap.
                    const QString item = route.atPointer ? QStringLiteral("\u201CRead Selection\u2026\u201D")
                                                         : QStringLiteral("\u201CRead Highlight\u2026\u201D");
                    for (const QString& text : { shown.practiceLine, shown.practiceParagraph, shown.idleHint,
                             shown.homeHint, shown.emptyHistoryHint, shown.helpLine, shown.caption })
                        EXPECT_TRUE(text.contains(item + QStringLiteral(" in Sayloft's tray menu")))
                            << text.toStdString();
                } else {
                    // Without a key or a tray, each place says to give the read command a key.
                    for (const QString& text : { shown.practiceLine, shown.idleHint, shown.homeHint,
                             shown.emptyHistoryHint, shown.caption, shown.helpLine })
                        EXPECT_TRUE(text.contains(QStringLiteral("read command"))) << text.toStdString();
                }
            }
        }
    }
}

// On sway its own config binds the key: every place names that key, which is held, whichever way
// the screen is read.
TEST(ReadingKeyPresentation, SwayNamesTheKeyItsConfigBinds)
{
    for (const Route& route : kRoutes) {
        if (route.route == ReadingRoute::Pointer)
            continue;
        SCOPED_TRACE(route.name);
        ReadingKeyState state;
        state.context = { route.route, route.compositorScreen, false, DesktopKind::Sway };
        state.route = ReadingKeyRoute::PortalRefused;
        state.portalServiceMissing = true;
        const ReadingKeyPresentation shown = readingKeyPresentation(state);
        EXPECT_TRUE(shown.key.isEmpty());
        for (const QString& text : { shown.practiceLine, shown.idleHint, shown.homeHint, shown.emptyHistoryHint })
            EXPECT_TRUE(text.endsWith(QStringLiteral("hold the key your sway config binds to Sayloft")))
                << text.toStdString();
        EXPECT_TRUE(shown.caption.contains(QStringLiteral("two lines in its config")));
        EXPECT_TRUE(shown.helpLine.contains(QStringLiteral("Settings \u203A Shortcuts shows the two lines")));
        for (const QString& text : everyText(shown))
            EXPECT_FALSE(text.contains(QStringLiteral("tray"))) << text.toStdString();
    }
}

// What a single quick tap of a held key does, in the key's caption and under the instant-start
// switch: a brief sound where speech starts at the press and the text is found before the release
// (X11); perhaps one through a shortcuts portal, whose release may come late; none through sway's
// bindings, where the words are found after it, with the switch on or off. Where the key is pressed
// once, the switch changes nothing and says so.
TEST(ReadingKeyPresentation, TheQuickTapSentencesFollowTheRouteAndInstantStart)
{
    enum class Tap { Brief, Maybe, None };
    const struct
    {
        Place place;
        bool held;
        Tap whenInstant;
    } cases[] = {
        { { "X11 grab", ReadingRoute::Pointer, false, DesktopKind::Other, ReadingKeyRoute::Grab }, true, Tap::Brief },
        { { "portal key, focused text", ReadingRoute::Focus, false, DesktopKind::Kde, ReadingKeyRoute::PortalActive },
            true, Tap::Maybe },
        { { "portal key, screen cast", ReadingRoute::ScreenCast, false, DesktopKind::Kde,
              ReadingKeyRoute::PortalActive },
            true, Tap::Maybe },
        { { "sway's bindings, compositor", ReadingRoute::ScreenCast, true, DesktopKind::Sway,
              ReadingKeyRoute::PortalRefused },
            true, Tap::None },
        { { "GNOME custom shortcut", ReadingRoute::ScreenCast, false, DesktopKind::Gnome,
              ReadingKeyRoute::CustomShortcut },
            false, Tap::None },
        { { "no key, focused text", ReadingRoute::Focus, false, DesktopKind::Other, ReadingKeyRoute::None }, false,
            Tap::None },
    };
    for (const auto& c : cases) {
        for (const bool instant : { true, false }) {
            SCOPED_TRACE(std::string(c.place.name) + (instant ? ", instant start" : ", waits for a hold"));
            ReadingKeyState state = stateAt(c.place, true, QStringLiteral("`"));
            state.held = c.place.keyRoute != ReadingKeyRoute::CustomShortcut;
            state.instantStart = instant;
            const ReadingKeyPresentation shown = readingKeyPresentation(state);
            if (!c.held) {
                EXPECT_FALSE(shown.caption.contains(QStringLiteral("quick tap"))) << shown.caption.toStdString();
                EXPECT_TRUE(shown.instantStartCaption.contains(QStringLiteral("this changes nothing")))
                    << shown.instantStartCaption.toStdString();
                continue;
            }
            const Tap tap = instant ? c.whenInstant : Tap::None;
            const char* sentence = tap == Tap::Brief ? "A single quick tap makes a brief sound, then stops."
                : tap == Tap::Maybe                  ? "A single quick tap may make a brief sound, then stops."
                                                     : "A single quick tap does nothing.";
            EXPECT_TRUE(shown.caption.contains(QString::fromUtf8(sentence))) << shown.caption.toStdString();
            EXPECT_EQ(shown.caption.count(QStringLiteral("A single quick tap")), 1) << shown.caption.toStdString();
            // The switch's caption: a brief sound where one can be, else silent taps either way.
            EXPECT_EQ(shown.instantStartCaption.contains(QStringLiteral("brief sound")), c.whenInstant != Tap::None)
                << shown.instantStartCaption.toStdString();
            EXPECT_EQ(shown.instantStartCaption.contains(QStringLiteral("quick taps are silent either way")),
                c.whenInstant == Tap::None)
                << shown.instantStartCaption.toStdString();
        }
    }
}

// Where no key saves a highlight, the Home page and the queue say so in place of a keycap, in the
// words of the desktop that gives none or of the portal that left the save key out.
TEST(ReadingKeyPresentation, TheSaveHintSaysWhereNoKeySaves)
{
    const struct
    {
        Place place;
        bool saveKey;
        const char* hint; // empty: the keycap is shown
    } cases[] = {
        { { "X11 grab", ReadingRoute::Pointer, false, DesktopKind::Other, ReadingKeyRoute::Grab }, true, "" },
        { { "portal with a save key", ReadingRoute::ScreenCast, false, DesktopKind::Kde,
              ReadingKeyRoute::PortalActive },
            true, "" },
        { { "portal without a save key", ReadingRoute::Focus, false, DesktopKind::Kde, ReadingKeyRoute::PortalActive },
            false,
            "The desktop gave Sayloft no key to save a highlight to the queue; give it one in the desktop's keyboard "
            "shortcut settings." },
        { { "sway", ReadingRoute::ScreenCast, true, DesktopKind::Sway, ReadingKeyRoute::PortalRefused }, false,
            "This desktop gives Sayloft no key to save a highlight to the queue." },
        { { "GNOME 43's custom shortcut", ReadingRoute::ScreenCast, false, DesktopKind::Gnome,
              ReadingKeyRoute::CustomShortcut },
            false, "This desktop gives Sayloft no key to save a highlight to the queue." },
        { { "no key at all", ReadingRoute::Focus, false, DesktopKind::Other, ReadingKeyRoute::None }, false,
            "This desktop gives Sayloft no key to save a highlight to the queue." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place.name);
        ReadingKeyState state = stateAt(c.place, false, QStringLiteral("Ctrl+`"));
        state.saveKey = c.saveKey;
        EXPECT_EQ(readingKeyPresentation(state).saveHint, QString::fromUtf8(c.hint));
    }
}

TEST(ReadingKeyPresentation, TheGrabbedKeysCaptionNamesWhatShiftTypesOnlyWhereItTypesSomething)
{
    ReadingKeyState state;
    state.key = QStringLiteral("^");
    state.shiftNote = QStringLiteral("Shift still types ° for the ^ key");
    EXPECT_TRUE(readingKeyPresentation(state).caption.endsWith(
        QStringLiteral("doesn't type its character in other apps (Shift still types ° for the ^ key).")));
    state.shiftNote.clear();
    EXPECT_TRUE(
        readingKeyPresentation(state).caption.endsWith(QStringLiteral("doesn't type its character in other apps.")));
}

} // namespace
} // namespace sayloft
