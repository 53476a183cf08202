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

// The reading key's words per session kind: wherever no key holds, no place tells the user to hold
// one, and each names what starts a reading there; where a key works, the keycap shows it and the
// verb follows how it works.
TEST(ReadingKeyPresentation, EveryPlaceSaysWhatStartsAReadingInEachSessionKind)
{
    const struct
    {
        const char* name;
        ReadingKeyState state;
        const char* keycap; // empty: no keycap
        bool holds; // the texts say to hold the key
        const char* practiceLine;
        const char* captionPart;
        const char* helpPart; // empty: How to Use keeps its lines on the shortcuts
    } cases[] = {
        { "X11 grab",
            { SessionKind::X11, ReadingKeyRoute::Grab, "`", true, "Shift still types ~ for the backtick key" }, "`",
            true, "Point at the paragraph below and hold",
            "While set, this key doesn't type its character in other apps (Shift still types ~ for the backtick key).",
            "" },
        { "portal active", { SessionKind::Wayland, ReadingKeyRoute::PortalActive, "Ctrl+`", true, {} }, "Ctrl+`", true,
            "Highlight or click into the paragraph below and hold", "The desktop gave Sayloft this shortcut: Ctrl+`.",
            "" },
        { "portal with only the read shortcut",
            { SessionKind::Wayland, ReadingKeyRoute::PortalActive, "Ctrl+Alt+R", false, {} }, "Ctrl+Alt+R", false,
            "Highlight or click into the paragraph below and press",
            "The desktop gave Sayloft this shortcut: Ctrl+Alt+R.", "press Ctrl+Alt+R to read" },
        { "portal refused", { SessionKind::Wayland, ReadingKeyRoute::PortalRefused, "`", true, {} }, "", false,
            "Highlight or click into the paragraph below, then choose \u201CRead Highlight\u2026\u201D in Sayloft's "
            "tray menu",
            "The desktop gave Sayloft no shortcut, so no key reads here.", "No key reads in this session" },
        { "portal with no shortcut service behind it (sway)",
            { SessionKind::Wayland, ReadingKeyRoute::PortalRefused, "`", true, {}, true }, "", false,
            "Highlight or click into the paragraph below, then choose \u201CRead Highlight\u2026\u201D in Sayloft's "
            "tray menu",
            "This desktop's shortcut portal has no shortcut service behind it, so no key reads here.",
            "No key reads in this session" },
        { "GNOME custom shortcut", { SessionKind::Wayland, ReadingKeyRoute::CustomShortcut, "Shift+Super+R", true, {} },
            "Shift+Super+R", false, "Highlight or click into the paragraph below and press",
            "A desktop shortcut, Shift+Super+R, runs Sayloft's read command", "press Shift+Super+R to read" },
        { "none", { SessionKind::Wayland, ReadingKeyRoute::None, "`", true, {} }, "", false,
            "Highlight or click into the paragraph below, then choose \u201CRead Highlight\u2026\u201D in Sayloft's "
            "tray menu",
            "This desktop gives Sayloft no global keys, so no key reads here.", "No key reads in this session" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadingKeyPresentation shown = readingKeyPresentation(c.state);
        EXPECT_EQ(shown.key, QString::fromUtf8(c.keycap));
        EXPECT_EQ(shown.practiceLine, QString::fromUtf8(c.practiceLine));
        EXPECT_TRUE(shown.caption.contains(QString::fromUtf8(c.captionPart))) << shown.caption.toStdString();
        if (*c.helpPart == '\0')
            EXPECT_TRUE(shown.helpLine.isEmpty()) << shown.helpLine.toStdString();
        else
            EXPECT_TRUE(shown.helpLine.contains(QString::fromUtf8(c.helpPart))) << shown.helpLine.toStdString();
        for (const QString& text : { shown.leadLine, shown.practiceLine, shown.practiceParagraph, shown.idleHint,
                 shown.homeHint, shown.emptyHistoryHint, shown.caption })
            EXPECT_FALSE(text.isEmpty());
        if (!c.holds) {
            for (const QString& text : { shown.leadLine, shown.practiceLine, shown.practiceParagraph, shown.idleHint,
                     shown.homeHint, shown.emptyHistoryHint, shown.caption, shown.helpLine })
                EXPECT_FALSE(saysHold(text)) << text.toStdString();
        }
        if (c.holds) {
            for (const QString& text : { shown.practiceLine, shown.idleHint, shown.homeHint, shown.emptyHistoryHint })
                EXPECT_TRUE(text.endsWith(QStringLiteral("hold"))) << text.toStdString();
        }
        // Without a key, each hint names the tray's read item in place of the keycap.
        if (shown.key.isEmpty()) {
            for (const QString& text : { shown.practiceLine, shown.practiceParagraph, shown.idleHint, shown.homeHint,
                     shown.emptyHistoryHint, shown.helpLine })
                EXPECT_TRUE(text.contains(QStringLiteral("tray menu"))) << text.toStdString();
        }
    }
}

TEST(ReadingKeyPresentation, TheGrabbedKeysCaptionNamesWhatShiftTypesOnlyWhereItTypesSomething)
{
    ReadingKeyState state { SessionKind::X11, ReadingKeyRoute::Grab, "^", true, "Shift still types ° for the ^ key" };
    EXPECT_TRUE(readingKeyPresentation(state).caption.endsWith(
        QStringLiteral("doesn't type its character in other apps (Shift still types ° for the ^ key).")));
    state.shiftNote.clear();
    EXPECT_TRUE(
        readingKeyPresentation(state).caption.endsWith(QStringLiteral("doesn't type its character in other apps.")));
}

} // namespace
} // namespace sayloft
