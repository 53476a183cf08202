/*
 * Checks the Symbols glyph set by name. Every name the tray, panel and windows use must exist and
 * draw a non-empty square pixmap, and unknown names yield null pixmaps and icons. Colour and
 * device pixel ratio must reach the drawn pixels, and a variable value must reveal layered glyphs
 * step by step. One test also writes a contact sheet of the window glyphs to the screenshots
 * directory.
 */
#include "ui/Symbols.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The share of a glyph's pixels that are drawn.
double coverage(const QPixmap& pixmap)
{
    // Any pixel with non-zero alpha counts as drawn, so anti-aliased edges count as fully as solid
    // ink.
    const QImage image = pixmap.toImage();
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += qAlpha(image.pixel(x, y)) > 0;
        }
    }
    return double(drawn) / (image.width() * image.height());
}

TEST(Symbols, HasEveryGlyphTheTrayAndThePanelShow)
{
    for (const char* name : { "text.bubble", "ellipsis.bubble", "speaker.wave.2.bubble", "pause.circle",
             "exclamationmark.bubble", "speaker.wave.3.fill", "text.magnifyingglass", "speaker.wave.2.fill",
             "checkmark.circle", "exclamationmark.triangle", "backward.end.fill", "forward.end.fill", "play.fill",
             "pause.fill", "stop.fill" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Symbols::has(name));
        const QPixmap drawn = Symbols::pixmap(name, 22, Qt::black);
        ASSERT_FALSE(drawn.isNull());
        EXPECT_EQ(drawn.size(), QSize(22, 22));
        // On a 22 by 22 pixmap the 0.05 floor needs at least 25 of the 484 pixels drawn (25/484 is
        // about 0.052), which an empty transparent pixmap fails.
        EXPECT_GT(coverage(drawn), 0.05);
        EXPECT_FALSE(Symbols::icon(name, Qt::black).isNull());
    }
    EXPECT_FALSE(Symbols::has("no.such.symbol"));
    EXPECT_TRUE(Symbols::pixmap("no.such.symbol", 22, Qt::black).isNull());
    EXPECT_TRUE(Symbols::icon("no.such.symbol", Qt::black).isNull());
    EXPECT_FALSE(Symbols::appIcon().isNull());
}

// Every glyph the dashboard's pages, the settings form, the setup guide and the report form name.
// The sheet of them all is saved beside the screenshots for a look by eye.
TEST(Symbols, HasEveryGlyphTheWindowsShow)
{
    const char* const names[] = { "app.dashed", "arrow.clockwise", "arrow.right", "backward.fill", "character.bubble",
        "checkmark", "checkmark.circle.fill", "checkmark.seal.fill", "chevron.right", "chevron.up.chevron.down",
        "circle", "exclamationmark.circle", "exclamationmark.triangle", "exclamationmark.triangle.fill", "flame.fill",
        "forward.fill", "gearshape", "hare", "largecircle.fill.circle", "lightbulb.fill", "magnifyingglass",
        "pause.fill", "person.wave.2", "person.wave.2.fill", "play.circle", "play.fill", "speedometer", "stop.fill",
        "sun.max.fill", "text.bubble", "text.line.first.and.arrowtriangle.forward", "tortoise", "trash", "waveform",
        "waveform.path" };
    constexpr int kCell = 72;
    constexpr int kColumns = 8;
    const int count = int(std::size(names));
    // The 35 names over 8 columns need (35 + 7) / 8 = 5 rows, so the sheet is 576 by 360 pixels.
    QImage sheet(kColumns * kCell, (count + kColumns - 1) / kColumns * kCell, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_TRUE(Symbols::has(names[i]));
        const QPixmap drawn = Symbols::pixmap(names[i], 64, Qt::black);
        ASSERT_FALSE(drawn.isNull());
        EXPECT_GT(coverage(drawn), 0.04);
        // The upper bound catches a glyph that fills nearly its whole square.
        EXPECT_LT(coverage(drawn), 0.9);
        // Each 64 pixel glyph sits 4 pixels inside its 72 pixel cell; the tenth name (i = 9) lands
        // at column 1, row 1, that is at (76, 76).
        painter.drawPixmap(i % kColumns * kCell + 4, i / kColumns * kCell + 4, drawn);
    }
    painter.end();
    // mkpath creates the directory when absent, so the save below has somewhere to write.
    QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
    sheet.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/symbols.png"));
}

TEST(Symbols, DrawsInTheGivenColourAtTheDisplaysScale)
{
    // A 20 point glyph at ratio 2.0 is 40 by 40 device pixels; the centre of the filled stop
    // square takes the exact colour given, and the corner stays fully transparent.
    const QPixmap drawn = Symbols::pixmap("stop.fill", 20, QColor(255, 149, 0), std::nullopt, 2.0);
    EXPECT_EQ(drawn.devicePixelRatio(), 2.0);
    const QImage image = drawn.toImage();
    EXPECT_EQ(image.size(), QSize(40, 40));
    EXPECT_EQ(image.pixelColor(20, 20), QColor(255, 149, 0));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

// The loudspeaker's frames show one, two and three waves.
TEST(Symbols, VariableValueShowsAsManyWavesAsItReaches)
{
    // Values 0.34, 0.67 and 1.0 each reach one more wave, so coverage must rise strictly, and
    // passing no value draws the same as 1.0.
    const double one = coverage(Symbols::pixmap("speaker.wave.3.fill", 48, Qt::black, 0.34));
    const double two = coverage(Symbols::pixmap("speaker.wave.3.fill", 48, Qt::black, 0.67));
    const double three = coverage(Symbols::pixmap("speaker.wave.3.fill", 48, Qt::black, 1.0));
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_EQ(three, coverage(Symbols::pixmap("speaker.wave.3.fill", 48, Qt::black)));
    // A glyph without layers ignores the value.
    EXPECT_EQ(coverage(Symbols::pixmap("stop.fill", 24, Qt::black, 0.34)),
        coverage(Symbols::pixmap("stop.fill", 24, Qt::black)));
}

} // namespace
} // namespace sayloft
