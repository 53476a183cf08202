#include "ChildProcess.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {
namespace {

constexpr int kBoundMs = 30000;
const QColor kInk(0x12, 0x18, 0x26);
const QColor kCoralOnInk(0xFF, 0x7A, 0x66);

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

QColor over(QColor top, double opacity, QColor bottom)
{
    auto mix = [&](int t, int b) { return static_cast<int>(std::lround(t * opacity + b * (1 - opacity))); };
    return QColor(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
}

// The Home page of the real program, drawn by its snapshot mode from the pictures' sample profile.
class HomeSnapshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        test::ChildProcess::Options options;
        options.arguments = { SAYLOFT_SAMPLE_PROFILE_SCRIPT, profile() };
        test::ChildProcess script("python3", options);
        ASSERT_EQ(script.error(), "");
        ASSERT_TRUE(script.waitForFinished(kBoundMs));
        script.stop();
        ASSERT_EQ(script.exitStatus(), 0);
    }

    std::string profile() const { return m_folder.filePath("profile").toStdString(); }

    QImage snapshot(std::vector<std::string> switches)
    {
        const std::string out = m_folder.filePath("home.png").toStdString();
        test::ChildProcess::Options options;
        options.arguments = { "--snapshot-dashboard", out, "--page", "Home" };
        options.arguments.insert(options.arguments.end(), switches.begin(), switches.end());
        options.environment = std::vector<std::string> {
            "HOME=" + profile(),
            "XDG_CONFIG_HOME=" + profile() + "/config",
            "XDG_DATA_HOME=" + profile() + "/data",
            "XDG_CACHE_HOME=" + profile() + "/cache",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "LC_ALL=C.UTF-8",
            "TZ=UTC",
        };
        test::ChildProcess child(SAYLOFT_EXECUTABLE, options);
        EXPECT_EQ(child.error(), "");
        EXPECT_TRUE(child.waitForFinished(kBoundMs));
        child.stop();
        EXPECT_EQ(child.exitStatus(), 0);
        QImage image(QString::fromStdString(out), "PNG");
        std::filesystem::remove(out);
        return image;
    }

    QTemporaryDir m_folder;
};

// The hero is ink in both appearances; on it today's bar is coral and the other days coral at 0.82.
TEST_F(HomeSnapshot, HeroIsInkAndTodaysBarIsBrightestInBothAppearances)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QImage image = snapshot(dark ? std::vector<std::string> { "--dark" } : std::vector<std::string> {});
        ASSERT_EQ(image.size(), QSize(1120, 760));

        // Down the hero's left inset (the sidebar is 244 wide, the page's inset 36): where it starts and ends.
        const int x = 244 + 36 + 20; // past the rounded corners
        int top = -1;
        int bottom = -1;
        for (int y = 60; y < 700; ++y) {
            const bool ink = near(image.pixelColor(x, y), kInk);
            if (ink && top < 0) {
                top = y;
            }
            if (!ink && top >= 0) {
                bottom = y;
                break;
            }
        }
        ASSERT_GT(top, 0);
        EXPECT_NEAR(bottom - top, 262, 2) << "the card's height, less its anti-aliased edges";

        // Across the bars a few pixels above their common bottom (26 inset, the label row and its 10).
        const int row = top + 262 - 26 - 12 - 10 - 5;
        int right = x;
        while (right < image.width() && near(image.pixelColor(right, top + 10), kInk)) {
            ++right;
        }
        std::vector<std::pair<int, int>> bars;
        // The chart starts after the card's inset, the 250-wide figures and the 36 between them.
        for (int px = 244 + 36 + 26 + 250 + 36; px < right; ++px) {
            const bool coral = image.pixelColor(px, row).red() > 150;
            if (coral && (bars.empty() || bars.back().second != px - 1)) {
                bars.push_back({ px, px });
            } else if (coral) {
                bars.back().second = px;
            }
        }
        ASSERT_EQ(bars.size(), 6u) << "seven days, one of them without words";
        const auto centre
            = [&](std::pair<int, int> bar) { return image.pixelColor((bar.first + bar.second) / 2, row); };
        EXPECT_TRUE(near(centre(bars.back()), kCoralOnInk)) << centre(bars.back()).name().toStdString();
        EXPECT_TRUE(near(centre(bars.front()), over(kCoralOnInk, 0.82, kInk)))
            << centre(bars.front()).name().toStdString();
    }
}

} // namespace
} // namespace sayloft
