#include "shell/CommandLine.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

CommandLine application()
{
    return {};
}

CommandLine selfTest()
{
    CommandLine line;
    line.mode = LaunchMode::SelfTest;
    return line;
}

CommandLine snapshot(std::string path, std::optional<std::string> page = {},
    SnapshotView view = SnapshotView::Dashboard, bool dark = false)
{
    CommandLine line;
    line.mode = LaunchMode::Snapshot;
    line.snapshot = { std::move(path), std::move(page), view, dark };
    return line;
}

TEST(CommandLine, ChoosesTheModeFromTheArguments)
{
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        CommandLine expected;
    } cases[] = {
        { "no arguments", { "sayloft" }, application() },
        { "empty list", {}, application() },
        { "self test", { "sayloft", "--selftest" }, selfTest() },
        { "self test wins over a snapshot", { "sayloft", "--snapshot-dashboard", "x.png", "--selftest" }, selfTest() },
        { "self test anywhere", { "sayloft", "--dark", "--selftest", "--page", "Queue" }, selfTest() },
        { "matched whole", { "sayloft", "--selftest=1", "--SELFTEST", "-selftest" }, application() },
        { "snapshot", { "sayloft", "--snapshot-dashboard", "out.png" }, snapshot("out.png") },
        { "snapshot as the last argument starts the application", { "sayloft", "--snapshot-dashboard" },
            application() },
        { "first snapshot path wins", { "sayloft", "--snapshot-dashboard", "a.png", "--snapshot-dashboard", "b.png" },
            snapshot("a.png") },
        { "the next argument is the path, whatever it is", { "sayloft", "--snapshot-dashboard", "--dark" },
            snapshot("--dark", {}, SnapshotView::Dashboard, true) },
        { "page, setup and dark",
            { "sayloft", "--page", "Voices", "--setup", "--dark", "--snapshot-dashboard", "s.png", "--page", "Queue" },
            snapshot("s.png", "Voices", SnapshotView::Setup, true) },
        { "report", { "sayloft", "--report", "--snapshot-dashboard", "r.png" },
            snapshot("r.png", {}, SnapshotView::Report) },
        { "setup wins over report", { "sayloft", "--report", "--setup", "--snapshot-dashboard", "r.png" },
            snapshot("r.png", {}, SnapshotView::Setup) },
        { "--page as the last argument names no page", { "sayloft", "--snapshot-dashboard", "p.png", "--page" },
            snapshot("p.png") },
        { "snapshot switches alone start the application",
            { "sayloft", "--setup", "--report", "--dark", "--page", "Home" }, application() },
        { "unknown arguments are ignored", { "sayloft", "-psn_0_12345", "--verbose" }, application() },
        { "the program path is no option", { "--selftest" }, application() },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(parseCommandLine(entry.arguments), entry.expected);
    }
}

} // namespace
} // namespace sayloft
