#include "ChildProcess.h"
#include "PrivateBus.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace sayloft::test {
namespace {

// Only catches a hang: a loaded machine may take long to start a bus and its programs.
constexpr int kRunMs = 120000;

struct Finished
{
    std::vector<std::string> lines;
    std::optional<int> status;
    std::string log; // its standard error
};

// Runs `program` to its end and collects its output lines.
Finished runToEnd(const std::string& program, std::vector<std::string> arguments,
    std::optional<std::vector<std::string>> environment = std::nullopt)
{
    ChildProcess::Options options;
    options.arguments = std::move(arguments);
    options.environment = std::move(environment);
    options.readsOutput = true;
    // This run's own output alone, not an earlier run's of the same program.
    options.logFile = testLogFile(std::filesystem::path(program).filename().string());
    std::error_code ignored;
    std::filesystem::remove(options.logFile, ignored);
    ChildProcess process(program, std::move(options));
    EXPECT_EQ(process.error(), "");
    Finished run;
    while (const auto line = process.readLine(kRunMs)) {
        run.lines.push_back(*line);
    }
    EXPECT_TRUE(process.waitForFinished(kRunMs)) << program << " did not end";
    process.stop();
    run.status = process.exitStatus();
    run.log = fileContents(process.logFile());
    return run;
}

const std::vector<std::string> kListActivatable { "call", "--session", "--dest", "org.freedesktop.DBus",
    "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListActivatableNames" };

// The names in gdbus's printing of a string array: "(['a', 'b'],)".
std::set<std::string> quotedNames(const std::vector<std::string>& lines)
{
    std::set<std::string> names;
    const std::regex quoted("'([^']*)'");
    for (const auto& line : lines) {
        for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it) {
            names.insert((*it)[1]);
        }
    }
    return names;
}

std::vector<std::string> environmentWith(const std::string& entry)
{
    std::vector<std::string> environment;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (char** variable = environ; *variable; ++variable) {
        if (!std::string_view(*variable).starts_with(name)) {
            environment.emplace_back(*variable);
        }
    }
    environment.push_back(entry);
    return environment;
}

// The mount points at or below `folder`.
std::vector<std::string> mountsInside(const std::filesystem::path& folder)
{
    std::vector<std::string> points;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        if (point == folder.string() || point.starts_with(folder.string() + "/")) {
            points.push_back(point);
        }
    }
    return points;
}

// Every way a test gets a session bus offers to start the tests' own services alone: an installed
// desktop portal or document portal started there would take names the tests publish themselves,
// or mount a folder in the test's runtime folder.
TEST(SessionBus, StartsOnlyTheServicesTheTestsProvide)
{
    const std::set<std::string> common { "org.freedesktop.DBus", "org.a11y.Bus", "ca.desrt.dconf" };
    std::set<std::string> withKeyring = common;
    withKeyring.insert("org.freedesktop.secrets");

    {
        SCOPED_TRACE("PrivateBus");
        PrivateBus bus;
        ASSERT_FALSE(bus.address().empty());
        const Finished run
            = runToEnd("gdbus", kListActivatable, environmentWith("DBUS_SESSION_BUS_ADDRESS=" + bus.address()));
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(quotedNames(run.lines), common) << run.log;
    }
    const struct
    {
        std::vector<std::string> wrapper;
        std::set<std::string> names;
    } wrappers[] = {
        { { SAYLOFT_RUN_IN_SESSION }, common },
        // Locked: the bus is to start the keyring itself, on the first call.
        { { SAYLOFT_RUN_WITH_KEYRING, "--locked" }, withKeyring },
    };
    for (const auto& c : wrappers) {
        SCOPED_TRACE(c.wrapper.front());
        std::vector<std::string> arguments(c.wrapper.begin() + 1, c.wrapper.end());
        arguments.push_back("gdbus");
        arguments.insert(arguments.end(), kListActivatable.begin(), kListActivatable.end());
        const Finished run = runToEnd(c.wrapper.front(), arguments);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(quotedNames(run.lines), c.names) << run.log;
    }
}

// The document portal mounts its file system in the runtime folder of its bus; one that still
// runs as the run ends (it has not yet seen its bus go), with the mount held busy by a program
// working inside it, must leave neither the mount nor the folder behind, and the wrapper must
// report the program's own status.
TEST(SessionBus, LeavesNoMountInItsRuntimeFolder)
{
    if (!std::filesystem::exists("/usr/libexec/xdg-document-portal") || access("/dev/fuse", R_OK | W_OK) != 0) {
        GTEST_SKIP() << "needs the document portal and /dev/fuse";
    }
    // The portal (with its permission store) on a bus of its own that outlives the run, so that
    // it surely still runs when the wrapper cleans up.
    const std::string script = R"(
        mkfifo "$XDG_RUNTIME_DIR/address"
        dbus-daemon --nofork --config-file="$1" --print-address=3 3>"$XDG_RUNTIME_DIR/address" >/dev/null 2>&1 &
        read -r DBUS_SESSION_BUS_ADDRESS < "$XDG_RUNTIME_DIR/address"
        export DBUS_SESSION_BUS_ADDRESS
        /usr/libexec/xdg-permission-store >/dev/null 2>&1 &
        /usr/libexec/xdg-document-portal >/dev/null 2>&1 &
        gdbus wait --session --timeout 20 org.freedesktop.portal.Documents
        point=$(gdbus call --session --dest org.freedesktop.portal.Documents \
            --object-path /org/freedesktop/portal/documents \
            --method org.freedesktop.portal.Documents.GetMountPoint | sed "s/^(b'\(.*\)',)$/\1/")
        [ -d "$point/by-app" ] || { echo "no mount at $point"; exit 3; }
        (cd "$point" && exec tail -f /dev/null) >/dev/null 2>&1 &
        echo "$XDG_RUNTIME_DIR"
        echo "$point"
        exit 7
    )";
    const Finished run = runToEnd(SAYLOFT_RUN_IN_SESSION, { "sh", "-c", script, "sh", SAYLOFT_SESSION_BUS_CONFIG });
    ASSERT_EQ(run.lines.size(), 2u) << ::testing::PrintToString(run.lines) << run.log;
    const std::filesystem::path runtime = run.lines[0];
    EXPECT_EQ(run.lines[1], (runtime / "doc").string());
    EXPECT_EQ(run.status, 7) << run.log;
    EXPECT_EQ(mountsInside(runtime), std::vector<std::string> {});
    EXPECT_FALSE(std::filesystem::exists(runtime));

    // What a failed clean-up left (the portal and the holder went with the run's process group).
    for (const auto& point : mountsInside(runtime)) {
        runToEnd("umount", { "-l", point });
    }
    std::error_code ignored;
    std::filesystem::remove_all(runtime, ignored);
}

} // namespace
} // namespace sayloft::test
