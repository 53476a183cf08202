#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sayloft::test {
namespace {

struct ProcessInfo
{
    pid_t parent = 0;
    std::string name;
};

// Every process now, by id: its parent and its name.
std::map<pid_t, ProcessInfo> processes()
{
    std::map<pid_t, ProcessInfo> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream in(entry.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) {
            continue;
        }
        ProcessInfo info;
        info.name = stat.substr(open + 1, close - open - 1);
        info.parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        out[static_cast<pid_t>(std::stoi(id))] = info;
    }
    return out;
}

// The processes below `root`, with their names.
std::map<pid_t, std::string> descendantsOf(pid_t root)
{
    const auto all = processes();
    std::map<pid_t, std::string> out;
    bool grew = true;
    while (grew) {
        grew = false;
        for (const auto& [pid, info] : all) {
            if ((info.parent == root || out.contains(info.parent)) && !out.contains(pid)) {
                out[pid] = info.name;
                grew = true;
            }
        }
    }
    return out;
}

bool hasOneNamed(const std::map<pid_t, std::string>& processes, const std::string& name)
{
    for (const auto& [pid, n] : processes) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// When a test process dies, CTest must not wait for its services: the X server, the
// accessibility bus launcher, its bus daemon and the programs the test reads all end with it.
TEST(TestServicesTest, NothingOutlivesAKilledTestProcess)
{
    ChildProcess::Options options;
    options.readsOutput = true;
    options.writesInput = true; // it runs until its input ends, which this test never lets happen
    ChildProcess services(SAYLOFT_ATSPI_TEST_SERVICES, options);
    const auto ready = services.readLine(30000);
    ASSERT_TRUE(ready && ready->starts_with("ready ")) << services.error() << " see " << services.logFile();
    const std::filesystem::path home = ready->substr(6);

    const auto started = descendantsOf(services.pid());
    EXPECT_TRUE(hasOneNamed(started, "Xvfb"));
    EXPECT_TRUE(hasOneNamed(started, "dbus-daemon"));
    EXPECT_TRUE(hasOneNamed(started, "atspi_test_wind"));
    // Watch each one from now on, so that a new process with a reused id is never mistaken for it.
    std::map<pid_t, int> watched;
    for (const auto& [pid, name] : started) {
        watched[pid] = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    }

    ASSERT_EQ(kill(services.pid(), SIGKILL), 0);
    std::vector<pollfd> pending;
    std::map<int, pid_t> pidOf;
    for (const auto& [pid, fd] : watched) {
        if (fd >= 0) {
            pending.push_back({ fd, POLLIN, 0 });
            pidOf[fd] = pid;
        }
    }
    // Bounded: each service has the guardian's grace time to end after SIGTERM, then gets SIGKILL.
    const int kBoundMs = ChildProcess::Options().graceMs + 5000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBoundMs);
    while (!pending.empty()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(pending.data(), pending.size(), static_cast<int>(left.count())) <= 0) {
            break;
        }
        std::erase_if(pending, [](const pollfd& p) {
            if (p.revents == 0) {
                return false;
            }
            close(p.fd);
            return true;
        });
    }
    for (const auto& p : pending) {
        ADD_FAILURE() << started.at(pidOf.at(p.fd)) << " (" << pidOf.at(p.fd) << ") outlived the test process";
        kill(pidOf.at(p.fd), SIGKILL);
        close(p.fd);
    }
    services.stop();
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
} // namespace sayloft::test
