/*
 * Checks the summary card at the top of Home. It covers how HeroTotal::fittedFont shrinks the
 * large total, the fact labels that setFigures fills, the colours of the card and chart bars in
 * both appearances, and that hover repaints of the chart leave the same pixels as a full repaint.
 * Labels are found by object name. Colour checks read grabbed pixels and allow two levels per
 * channel.
 */
#include "dashboard/home/HomeHero.h"

#include "dashboard/home/ChartBars.h"
#include "dashboard/home/ListeningChart.h"
#include "ui/Format.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace sayloft {
namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

QLabel* label(const HomeHero& hero, const char* name)
{
    return hero.findChild<QLabel*>(QString::fromLatin1(name));
}

TEST(HomeHeroTest, TheTotalShrinksToFitDownToSixtyPercentAndNoFurther)
{
    struct Case
    {
        const char* shown;
        bool fitsAtFullSize;
    };
    // The total keeps 64 px when the text fits kFiguresWidth. Otherwise it drops to a smaller
    // size, but never below ceil(64 × 0.6) = ceil(38.4) = 39 px.
    const Case cases[] = { { "12,345", true }, { "2,345,678", false }, { "9,223,372,036,854,775,807", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        const QString text = QString::fromLatin1(c.shown);
        const QFont font = HeroTotal::fittedFont(text, HomeHero::kFiguresWidth);
        EXPECT_GE(font.pixelSize(), std::ceil(64 * 0.6));
        EXPECT_LE(font.pixelSize(), 64);
        EXPECT_EQ(font.pixelSize() == 64, c.fitsAtFullSize);
        const bool fits = QFontMetricsF(font).horizontalAdvance(text) <= HomeHero::kFiguresWidth;
        // At the 39 px floor the text may still be too wide, so the fit is checked only for sizes
        // above it.
        if (font.pixelSize() > std::ceil(64 * 0.6)) {
            EXPECT_TRUE(fits); // shrunk only as far as needed
        }
    }
    // The millions fit inside the column once shrunk; the largest count stops at 60 %.
    const QString millions = QStringLiteral("2,345,678");
    EXPECT_LE(QFontMetricsF(HeroTotal::fittedFont(millions, 250)).horizontalAdvance(millions), 250.0);
    // This string is too wide for 250 px even at the floor, so the size stops at 39.
    EXPECT_EQ(HeroTotal::fittedFont(QStringLiteral("9,223,372,036,854,775,807"), 250).pixelSize(), 39);
}

TEST(HomeHeroTest, FiguresFillTheFactsAndTheAccessibleTotal)
{
    FormatCache formats;
    HomeHero hero(kEnglish, QTimeZone::utc(), formats);
    hero.resize(860, HomeHero::kHeight);
    // Judging by the labels checked below, the four values are the total, the streak in days,
    // today's words and an optional pace.
    hero.setFigures({ 2'345'678, 0, 1234, std::nullopt });
    hero.show();
    EXPECT_EQ(hero.total()->shown(), QStringLiteral("2,345,678"));
    // The accessible name carries the total without group separators.
    EXPECT_EQ(hero.total()->accessibleName(), QStringLiteral("2345678 words listened"));
    EXPECT_LT(hero.total()->totalFont().pixelSize(), 64);
    EXPECT_EQ(label(hero, "heroStreakLabel")->text(), QStringLiteral("No streak yet"));
    EXPECT_EQ(label(hero, "heroTodayLabel")->text(), QStringLiteral("1,234 today"));
    EXPECT_FALSE(label(hero, "heroPaceLabel")->isVisibleTo(&hero)); // 20 s or less heard

    hero.setFigures({ 10, 12, 0, 180 });
    EXPECT_EQ(label(hero, "heroStreakLabel")->text(), QStringLiteral("12-day streak"));
    EXPECT_EQ(label(hero, "heroStreakLabel")->font().weight(), QFont::DemiBold);
    EXPECT_EQ(label(hero, "heroTodayLabel")->text(), QStringLiteral("0 today"));
    EXPECT_TRUE(label(hero, "heroPaceLabel")->isVisibleTo(&hero));
    EXPECT_EQ(label(hero, "heroPaceLabel")->text(), QStringLiteral("180 words a minute"));
    // The hero keeps 262 px whatever figures it holds.
    EXPECT_EQ(hero.height(), 262);
}

void expectNear(QRgb actual, QColor expected, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(qRed(actual), expected.red(), 2);
    EXPECT_NEAR(qGreen(actual), expected.green(), 2);
    EXPECT_NEAR(qBlue(actual), expected.blue(), 2);
}

QColor over(QColor top, double opacity, QColor bottom)
{
    // Blends `top` at `opacity` over `bottom` channel by channel. At 0.82, coral contributes 82 %
    // and ink 18 %.
    return QColor::fromRgbF(static_cast<float>(top.redF() * opacity + bottom.redF() * (1 - opacity)),
        static_cast<float>(top.greenF() * opacity + bottom.greenF() * (1 - opacity)),
        static_cast<float>(top.blueF() * opacity + bottom.blueF() * (1 - opacity)));
}

// The card is ink in both appearances, today's bar full coral and the other days' 0.82 over ink.
TEST(HomeHeroTest, CardAndBarsAreTheDarkColoursInBothAppearances)
{
    for (const Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        SCOPED_TRACE(appearance == Appearance::Light ? "light" : "dark");
        FormatCache formats;
        QWidget window;
        // The appearance is set on the parent window. The card's colours are expected not to
        // change with it.
        Theme::setAppearance(&window, appearance);
        auto* hero = new HomeHero(kEnglish, QTimeZone::utc(), formats, &window);
        hero->setGeometry(0, 0, 860, HomeHero::kHeight);
        window.resize(860, HomeHero::kHeight);
        std::vector<ListeningStats::Day> days;
        for (int i = 0; i < 7; ++i) {
            // Seven days, 86400 seconds apart, with 400 words each, so every bar has a mark to
            // sample.
            days.push_back({ 86400.0 * i, 400 });
        }
        hero->setFigures({ 1234, 3, 400, 170 });
        hero->chart()->setDays(days, 7);
        window.show();
        const QImage image = window.grab().toImage();
        if (appearance == Appearance::Light) {
            // Only the light run saves a picture. mkpath makes sure the folder exists before the
            // save.
            QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
            image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/home-hero.png"));
        }
        const QColor ink(0x12, 0x18, 0x26);
        const QColor coral = Theme::color(ThemeColor::Coral, Appearance::Dark);
        // x 12 at half the height is the card's own background, clear of text and bars.
        expectNear(image.pixel(12, HomeHero::kHeight / 2), ink, "card");
        ChartBars* bars = hero->chart()->bars();
        const ChartGeometry g = bars->geometry();
        // Column 6 is the last of the seven, which is today. Each bar's mark centre is mapped into
        // window coordinates to sample the grab.
        const QPoint today = bars->mapTo(&window, g.columns[6].mark.center().toPoint());
        const QPoint monday = bars->mapTo(&window, g.columns[0].mark.center().toPoint());
        expectNear(image.pixel(today), coral, "today's bar");
        expectNear(image.pixel(monday), over(coral, 0.82, ink), "another day's bar");
    }
}

// A hover repaints only the columns whose bars changed and the caption; what the window shows after
// each step must be what rendering the whole window afresh gives.
TEST(HomeHeroTest, HoverRepaintsLeaveThePixelsOfAFullPaint)
{
    FormatCache formats;
    QWidget window;
    auto* hero = new HomeHero(kEnglish, QTimeZone::utc(), formats, &window);
    hero->setGeometry(0, 0, 860, HomeHero::kHeight);
    window.resize(860, HomeHero::kHeight);
    std::vector<ListeningStats::Day> days;
    for (int i = 0; i < 30; ++i) {
        // Every day with i % 6 == 2 (2, 8, 14, 20, 26) is empty. The others get 40 × (i % 7 + 1)
        // words, so neighbouring bars differ in height.
        days.push_back({ 86400.0 * i, i % 6 == 2 ? 0 : 40 * (i % 7 + 1) });
    }
    hero->setFigures({ 1234, 3, 400, 170 });
    hero->chart()->setDays(days, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A full paint fills the backing store before any hover, so each later image differs from the
    // full render only where a partial repaint went wrong.
    window.repaint();
    ChartBars* bars = hero->chart()->bars();
    // What the window shows: its backing store, which the offscreen platform keeps as an image.
    QPaintDevice* store = window.backingStore()->paintDevice();
    ASSERT_EQ(store->devType(), QInternal::Image);
    ASSERT_FALSE(static_cast<const QImage*>(store)->isNull());
    // Each call copies the store, so the snapshot does not change under later paints.
    const auto shown = [store] { return static_cast<const QImage*>(store)->copy(); };

    // Into the chart, from bar to bar (today's among them), onto an empty day, then out.
    for (const int column : { 3, 10, 29, 11, 2, -1 }) {
        SCOPED_TRACE(column);
        // -1 stands for leaving the bars, which ends the hover.
        if (column < 0) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(bars, &leave);
        } else {
            const QPointF point = bars->geometry().columns[static_cast<std::size_t>(column)].column.center();
            QMouseEvent move(
                QEvent::MouseMove, point, bars->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(bars, &move);
        }
        // Repaints asked for through update() are flushed here, so the backing store holds the
        // partial paint before it is read.
        QCoreApplication::sendPostedEvents();
        const QImage afterHover = shown();
        // grab() paints the whole window afresh. Its image is converted to the store's format so
        // the two can be compared pixel for pixel.
        const QImage full = window.grab().toImage().convertToFormat(afterHover.format());
        EXPECT_EQ(afterHover, full);
    }
}

} // namespace
} // namespace sayloft
