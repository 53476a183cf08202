#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {
namespace {

// A snapshot takes half a second of its own; the start and the picture come on top.
constexpr int kRunBoundMs = 30000;
// The self test recognises its pages and measures its paces.
constexpr int kSelfTestBoundMs = 200000;

struct Outcome
{
    std::optional<int> status;
    std::string output;
    std::string errors;
};

// The real program with a home of its own, no display, no session bus and no Qt platform chosen:
// what a build machine or a script gives it.
class SnapshotRun : public ::testing::Test
{
protected:
    std::string path(const char* name) const { return m_folder.filePath(name).toStdString(); }

    Outcome run(
        std::vector<std::string> arguments, int boundMs = kRunBoundMs, std::vector<std::string> moreEnvironment = {})
    {
        const std::string home = path("home");
        std::filesystem::create_directories(home);
        test::ChildProcess::Options options;
        options.arguments = std::move(arguments);
        options.environment = std::vector<std::string> {
            "HOME=" + home,
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CACHE_HOME=" + home + "/.cache",
            std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"),
            "LC_ALL=C.UTF-8",
        };
        options.environment->insert(options.environment->end(), moreEnvironment.begin(), moreEnvironment.end());
        options.readsOutput = true;
        options.logFile = path("stderr.log");
        std::filesystem::remove(options.logFile);
        test::ChildProcess child(SAYLOFT_EXECUTABLE, options);
        EXPECT_EQ(child.error(), "");
        Outcome result;
        while (const auto line = child.readLine(boundMs)) {
            result.output += *line + "\n";
        }
        EXPECT_TRUE(child.waitForFinished(boundMs));
        child.stop();
        result.status = child.exitStatus();
        result.errors = test::fileContents(options.logFile);
        return result;
    }

    QTemporaryDir m_folder;
};

TEST_F(SnapshotRun, RendersEachWindowAtItsSizeAndPrintsNothing)
{
    const struct
    {
        const char* name;
        std::vector<std::string> switches;
        QSize size;
    } cases[] = {
        { "dashboard", {}, QSize(1120, 760) },
        { "a page", { "--page", "Voices" }, QSize(1120, 760) },
        { "setup guide", { "--setup" }, QSize(760, 540) },
        { "setup wins over report", { "--report", "--setup" }, QSize(760, 540) },
        { "report form", { "--report", "--page", "Queue" }, QSize(440, 560) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("window.png");
        std::vector<std::string> arguments { "--snapshot-dashboard", out };
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const Outcome result = run(arguments);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.errors, "");
        const QImage image(QString::fromStdString(out), "PNG");
        EXPECT_EQ(image.size(), c.size);
        std::filesystem::remove(out);
    }
}

TEST_F(SnapshotRun, PaperFollowsTheAppearanceAndTheSidebarIsDarkInkInBoth)
{
    const struct
    {
        const char* name;
        std::vector<std::string> switches;
        QColor paper;
    } cases[] = {
        { "light", {}, QColor(0xF7F4EF) },
        { "dark", { "--dark" }, QColor(0x171C26) },
        { "dark settings", { "--page", "Settings", "--dark" }, QColor(0x171C26) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("dashboard.png");
        std::vector<std::string> arguments { "--snapshot-dashboard", out };
        arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
        const Outcome result = run(arguments);
        ASSERT_EQ(result.status, 0) << result.errors;
        const QImage image(QString::fromStdString(out), "PNG");
        ASSERT_EQ(image.size(), QSize(1120, 760));
        // Low on the page, below every header; low in the sidebar, below its name.
        for (QPoint point : { QPoint(1100, 740), QPoint(300, 700) }) {
            EXPECT_EQ(image.pixelColor(point), c.paper) << point.x() << "," << point.y();
        }
        for (QPoint point : { QPoint(2, 740), QPoint(240, 700) }) {
            EXPECT_EQ(image.pixelColor(point), QColor(0x121826)) << point.x() << "," << point.y();
        }
    }
}

TEST_F(SnapshotRun, AMissingFolderFailsSilentlyWithoutAFile)
{
    const std::string out = path("no/such/folder/x.png");
    const Outcome result = run({ "--snapshot-dashboard", out });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");
    EXPECT_EQ(result.errors, "");
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(path("no")));
}

TEST_F(SnapshotRun, ReplacesAnExistingFile)
{
    const std::string out = path("old.png");
    // Longer than any picture, so a write that does not truncate would leave its tail.
    std::ofstream(out, std::ios::binary) << std::string(4 * 1024 * 1024, 'x');
    const Outcome result = run({ "--snapshot-dashboard", out, "--report" });
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_LT(std::filesystem::file_size(out), 1024u * 1024u);
    EXPECT_EQ(QImage(QString::fromStdString(out), "PNG").size(), QSize(440, 560));
}

TEST_F(SnapshotRun, TheSelfTestBesideItRunsAlone)
{
    const std::string out = path("x.png");
    const Outcome result = run({ "--snapshot-dashboard", out, "--selftest" }, kSelfTestBoundMs);
    // Whether this machine passes is the self test's own business; its verdict is printed.
    EXPECT_NE(result.output.find("SELFTEST "), std::string::npos) << result.output << result.errors;
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Sessions name their own Qt platform (sway configurations often "wayland"), whose plugin may be
// missing: the modes that show nothing run offscreen all the same, and Qt never ends the program.
TEST_F(SnapshotRun, TheSessionsQtPlatformNeitherStopsNorMovesTheModesWithoutADisplay)
{
    for (const char* platform : { "QT_QPA_PLATFORM=wayland", "QT_QPA_PLATFORM=no-such-platform" }) {
        SCOPED_TRACE(platform);
        const std::string out = path("window.png");
        const Outcome snapshot = run({ "--snapshot-dashboard", out, "--report" }, kRunBoundMs, { platform });
        EXPECT_EQ(snapshot.status, 0) << snapshot.errors;
        EXPECT_EQ(QImage(QString::fromStdString(out), "PNG").size(), QSize(440, 560));
        std::filesystem::remove(out);
    }
    const Outcome selfTest = run({ "--selftest" }, kSelfTestBoundMs, { "QT_QPA_PLATFORM=wayland" });
    ASSERT_TRUE(selfTest.status == 0 || selfTest.status == 1)
        << (selfTest.status ? "exit status " + std::to_string(*selfTest.status) : std::string("ended by a signal"))
        << ": " << selfTest.errors;
    EXPECT_NE(selfTest.output.find("SELFTEST "), std::string::npos) << selfTest.output << selfTest.errors;
}

} // namespace
} // namespace sayloft
