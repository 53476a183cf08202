/*
 * Checks the Theme colour table and how widgets resolve their appearance. A table gives each
 * colour's RGB in light and dark plus an alpha shared by both. Widgets take the appearance of
 * their nearest ancestor unless they sit inside a container forced dark. The system appearance
 * follows an explicit desktop colour scheme, else the palette's window lightness.
 */
#include "ui/Theme.h"

#include "desktop/DesktopSettings.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// One row of the table: the colour, the name Theme::name must return for it, its 24-bit RGB in
// each appearance and the alpha both share.
struct ColorCase
{
    ThemeColor color;
    const char* name;
    QRgb light;
    QRgb dark;
    int alpha; // of 255
};

TEST(ThemeTest, EveryColourHasItsValueInBothAppearances)
{
    const ColorCase cases[] = {
        { ThemeColor::Ink, "ink", 0x1B2333, 0x121826, 255 },
        { ThemeColor::InkRaised, "inkRaised", 0x263046, 0x1D2536, 255 },
        { ThemeColor::OnInk, "onInk", 0xF4F1EC, 0xF4F1EC, 255 },
        { ThemeColor::OnInkSecondary, "onInkSecondary", 0xF4F1EC, 0xF4F1EC, 158 },
        { ThemeColor::OnInkTertiary, "onInkTertiary", 0xF4F1EC, 0xF4F1EC, 97 },
        { ThemeColor::Paper, "paper", 0xF7F4EF, 0x171C26, 255 },
        { ThemeColor::Surface, "surface", 0xFFFDFA, 0x1F2532, 255 },
        { ThemeColor::TextPrimary, "textPrimary", 0x1B2333, 0xECE8E1, 255 },
        { ThemeColor::TextSecondary, "textSecondary", 0x5B6475, 0xA3A9B6, 255 },
        { ThemeColor::Rule, "rule", 0xE4DED5, 0x2C3342, 255 },
        { ThemeColor::Coral, "coral", 0xFF6B57, 0xFF7A66, 255 },
        { ThemeColor::CoralText, "coralText", 0xB8402C, 0xFF9482, 255 },
        { ThemeColor::CoralWash, "coralWash", 0xFFE7E1, 0x3A2A2E, 255 },
    };
    // Keeps the table in step with Theme::kAllColors, so a colour added there without a row here
    // fails.
    ASSERT_EQ(std::size(cases), Theme::kAllColors.size());
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Theme::name(c.color), QString::fromLatin1(c.name));
        const QColor light = Theme::color(c.color, Appearance::Light);
        const QColor dark = Theme::color(c.color, Appearance::Dark);
        // Masking with 0xFFFFFF drops the alpha byte rgb() carries, so RGB and alpha are checked
        // apart; onInkSecondary, for example, shares onInk's RGB and differs only in alpha 158.
        EXPECT_EQ(light.rgb() & 0xFFFFFF, c.light);
        EXPECT_EQ(dark.rgb() & 0xFFFFFF, c.dark);
        EXPECT_EQ(light.alpha(), c.alpha);
        EXPECT_EQ(dark.alpha(), c.alpha);
    }
}

TEST(ThemeTest, WidgetsFindTheirAppearanceThroughParentsAndForcedDarkContainers)
{
    for (Appearance windowAppearance : { Appearance::Light, Appearance::Dark }) {
        QWidget window;
        QWidget* page = new QWidget(&window);
        QWidget* sidebar = new QWidget(&window);
        QWidget* row = new QWidget(sidebar);
        // The sidebar is forced dark before the window's appearance is set, and its child row
        // still resolves to Dark under a Light window.
        Theme::forceDark(sidebar);
        Theme::setAppearance(&window, windowAppearance);

        EXPECT_EQ(Theme::appearanceOf(page), windowAppearance);
        EXPECT_EQ(Theme::appearanceOf(row), Appearance::Dark);
        // The sidebar's own ink is the dark scheme's in both appearances.
        EXPECT_EQ(Theme::color(ThemeColor::Ink, row).rgb() & 0xFFFFFF, 0x121826u);
        EXPECT_EQ(page->palette().color(QPalette::Window), Theme::color(ThemeColor::Paper, windowAppearance));
        EXPECT_EQ(row->palette().color(QPalette::Window), Theme::color(ThemeColor::Paper, Appearance::Dark));
    }
    QWidget orphan;
    // A widget with no parent and no appearance of its own falls back to Light.
    EXPECT_EQ(Theme::appearanceOf(&orphan), Appearance::Light);
}

TEST(ThemeTest, SystemAppearanceFollowsTheDesktopThenThePalette)
{
    QPalette darkPalette;
    darkPalette.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    QPalette lightPalette;
    lightPalette.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    EXPECT_EQ(Theme::systemAppearance(ColorScheme::PreferDark, lightPalette), Appearance::Dark);
    EXPECT_EQ(Theme::systemAppearance(ColorScheme::PreferLight, darkPalette), Appearance::Light);
    // With NoPreference the palette decides: a window grey of 0x20 reads as dark, 0xF0 as light.
    EXPECT_EQ(Theme::systemAppearance(ColorScheme::NoPreference, darkPalette), Appearance::Dark);
    EXPECT_EQ(Theme::systemAppearance(ColorScheme::NoPreference, lightPalette), Appearance::Light);
}

} // namespace
} // namespace sayloft
