#include "ui/Symbols.h"

#include <QImage>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The share of a glyph's pixels that are drawn.
double coverage(const QPixmap& pixmap)
{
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
        EXPECT_GT(coverage(drawn), 0.05);
        EXPECT_FALSE(Symbols::icon(name, Qt::black).isNull());
    }
    EXPECT_FALSE(Symbols::has("no.such.symbol"));
    EXPECT_TRUE(Symbols::pixmap("no.such.symbol", 22, Qt::black).isNull());
    EXPECT_TRUE(Symbols::icon("no.such.symbol", Qt::black).isNull());
    EXPECT_FALSE(Symbols::appIcon().isNull());
}

TEST(Symbols, DrawsInTheGivenColourAtTheDisplaysScale)
{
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
