#include "shell/CommandSender.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft::CommandSender {

namespace {

// Connecting and each write wait no longer than this, within the exchange's bound.
constexpr double kStepSeconds = 1.0;
// Longer than any answer the listener gives.
constexpr std::size_t kMaxAnswer = 64;

using SteadyTime = std::chrono::steady_clock::time_point;

// No bound of a step's own: only the exchange's.
constexpr double kUntilDeadline = std::numeric_limits<double>::infinity();
// Longer than any bound a caller gives; keeps the milliseconds within an int.
constexpr double kLongestWaitSeconds = 86400.0;

// Milliseconds left until `deadline`, at most `mostSeconds`; 0 once it passed.
int millisecondsLeft(SteadyTime deadline, double mostSeconds)
{
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    return int(std::ceil(std::clamp(std::min(left, mostSeconds), 0.0, kLongestWaitSeconds) * 1000.0));
}

// Waits until `deadline` at most for `events` on `fd`, through interruptions by signals.
bool waitFor(int fd, short events, SteadyTime deadline, double mostSeconds)
{
    pollfd entry { fd, events, 0 };
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, millisecondsLeft(deadline, mostSeconds));
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool writeAll(int fd, const std::string& bytes, SteadyTime deadline)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline, kStepSeconds))
            return false;
        const ssize_t step = ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            return false;
        written += std::size_t(step);
    }
    return true;
}

// The first line the peer sends by `deadline`, without its end; empty when it sends none in time.
// A peer that sends its answer a byte at a time is waited for no longer than one that sends nothing.
std::string readLine(int fd, SteadyTime deadline)
{
    std::string line;
    char buffer[kMaxAnswer];
    while (line.size() < kMaxAnswer && waitFor(fd, POLLIN, deadline, kUntilDeadline)) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        line.append(buffer, std::size_t(got));
        const std::size_t end = line.find('\n');
        if (end != std::string::npos)
            return line.substr(0, end);
    }
    return {};
}

// Connects `fd` to the listener at `address`, sends `request` and reads the answer by `deadline`.
Outcome exchange(int fd, const sockaddr_un& address, const RemoteRequest& request, SteadyTime deadline)
{
    // A local stream socket connects at once, or waits only while a copy that stopped reading its
    // channel has a full backlog: bounded, as the other steps are.
    const int connectMs = std::max(millisecondsLeft(deadline, kStepSeconds), 1);
    const timeval bound { connectMs / 1000, (connectMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        const int error = errno;
        // No channel, or one a copy that ended left behind: none runs. Anything else (a copy too busy
        // to take connections, its queue of them full) is a copy that runs: a second one must not start.
        if (error == ENOENT || error == ECONNREFUSED)
            return { Delivery::NotRunning, "no running copy listens" };
        return { Delivery::NotTaken, std::string("the running copy took no connection: ") + std::strerror(error) };
    }
    if (!writeAll(fd, toLine(request) + '\n', deadline) || readLine(fd, deadline) != kTaken)
        return { Delivery::NotTaken, "the running copy did not take the command" };
    return { Delivery::Delivered, {} };
}

} // namespace

std::string socketPath(const std::string& runtimeFolder)
{
    return runtimeFolder + "/" + kSocketName;
}

std::string folderProblem(const std::string& folder)
{
    if (folder.empty())
        return "XDG_RUNTIME_DIR is not set";
    struct stat info
    {
    };
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "the runtime folder " + folder + " (XDG_RUNTIME_DIR) does not exist";
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return "the runtime folder " + folder + " (XDG_RUNTIME_DIR) is not private to this user";
    return {};
}

Outcome send(const std::string& runtimeFolder, const RemoteRequest& request, double boundSeconds)
{
    const SteadyTime deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::isfinite(boundSeconds) ? std::max(boundSeconds, 0.0) : 0.0));
    if (std::string problem = folderProblem(runtimeFolder); !problem.empty())
        return { Delivery::NoFolder, std::move(problem) };
    const std::string path = socketPath(runtimeFolder);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return { Delivery::NoFolder, "the runtime folder's path is too long for a socket" };
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return { Delivery::NotRunning, std::string("no socket: ") + std::strerror(errno) };
    const Outcome outcome = exchange(fd, address, request, deadline);
    ::close(fd);
    return outcome;
}

} // namespace sayloft::CommandSender
