#include "shell/CommandSender.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft::CommandSender {

namespace {

constexpr int kWriteTimeoutMs = 1000;
// A running copy that is starting or busy may take a while to turn to the channel.
constexpr int kAnswerTimeoutMs = 10000;
// Longer than any answer the listener gives.
constexpr std::size_t kMaxAnswer = 64;

// Waits at most `timeoutMs` for `events` on `fd`, through interruptions by signals.
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry { fd, events, 0 };
    int ready = 0;
    do {
        ready = ::poll(&entry, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        if (!waitFor(fd, POLLOUT, kWriteTimeoutMs))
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

// The first line the peer sends, without its end; empty when it sends none in time.
std::string readLine(int fd)
{
    std::string line;
    char buffer[kMaxAnswer];
    while (line.size() < kMaxAnswer && waitFor(fd, POLLIN, kAnswerTimeoutMs)) {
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

// Connects `fd` to the listener at `address`, sends `request` and reads the answer.
Outcome exchange(int fd, const sockaddr_un& address, const RemoteRequest& request)
{
    // A local stream socket connects at once, or waits only while a copy that stopped reading its
    // channel has a full backlog: bounded, as the other steps are.
    const timeval bound { kWriteTimeoutMs / 1000, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
        const int error = errno;
        // No channel, or one a copy that ended left behind: none runs. Anything else (a copy too busy
        // to take connections, its queue of them full) is a copy that runs: a second one must not start.
        if (error == ENOENT || error == ECONNREFUSED)
            return { Delivery::NotRunning, "no running copy listens" };
        return { Delivery::NotTaken, std::string("the running copy took no connection: ") + std::strerror(error) };
    }
    if (!writeAll(fd, toLine(request) + '\n') || readLine(fd) != kTaken)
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
        return "the runtime folder does not exist";
    if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0)
        return "the runtime folder is not private to this user";
    return {};
}

Outcome send(const std::string& runtimeFolder, const RemoteRequest& request)
{
    if (std::string problem = folderProblem(runtimeFolder); !problem.empty())
        return { Delivery::NotRunning, std::move(problem) };
    const std::string path = socketPath(runtimeFolder);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return { Delivery::NotRunning, "the runtime folder's path is too long for a socket" };
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return { Delivery::NotRunning, std::string("no socket: ") + std::strerror(errno) };
    const Outcome outcome = exchange(fd, address, request);
    ::close(fd);
    return outcome;
}

} // namespace sayloft::CommandSender
