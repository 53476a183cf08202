/*
 * Answers which window sway shows under a point by asking sway's command socket for its window
 * tree and walking the JSON answer. ask() opens a non-blocking Unix socket, sends one header-only
 * message and reads the answer's header and payload, all against a single deadline. search() walks
 * the parsed tree and keeps the highest-ranked visible window whose content frame holds the point.
 * askAhead() stores a fetched tree with its time under the mutex, and windowAt() takes it once
 * while it is fresh, else asks anew.
 */
#include "capture/SwayShownWindows.h"

#include "Json.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft {
namespace {

// i3's protocol, which sway speaks: a magic word, the payload's length and the message's type
// (both 32 bits in the machine's order), then the payload.
constexpr std::string_view kMagic = "i3-ipc";
// The message type that asks for the window tree; the answer must come back with the same type.
constexpr std::uint32_t kGetTree = 4;
// The six bytes of the magic word plus the payload length and the message type, 32 bits each: 14
// bytes.
constexpr std::size_t kHeaderSize = 6 + 4 + 4;

using Clock = std::chrono::steady_clock;

// A socket that closes itself.
class Socket
{
public:
    // Takes ownership of `fd`; a negative one, as socket() returns on failure, is kept and never
    // closed.
    explicit Socket(int fd)
        : m_fd(fd)
    {
    }
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits for `events` on `fd` until `deadline`; false at the deadline or on an error.
bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // A remainder under one millisecond truncates to zero and counts as the deadline, so poll
        // is never given a zero timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd socket { fd, events, 0 };
        const int ready = poll(&socket, 1, int(left));
        // An interrupted poll loops back and recomputes what is left, so signals do not stretch
        // the deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        // A socket that wakes with only POLLERR or POLLHUP, without the asked event, counts as a
        // failure.
        return ready > 0 && (socket.revents & events) != 0;
    }
}

bool sendAll(int fd, const std::string& bytes, Clock::time_point deadline)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a peer that has hung up return an error here instead of raising
        // SIGPIPE.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool receiveAll(int fd, char* into, std::size_t size, Clock::time_point deadline)
{
    std::size_t got = 0;
    while (got < size) {
        // recv returning 0 means sway closed before `size` bytes came, which fails the read below.
        const ssize_t n = ::recv(fd, into + got, size - got, 0);
        if (n > 0) {
            got += std::size_t(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else {
            return false; // closed, or failed
        }
    }
    return true;
}

// sway's answer to one message of `type` with no payload; nothing when it did not come in time.
std::optional<std::string> ask(const std::string& path, std::uint32_t type, std::size_t largest, int timeoutMs)
{
    // One deadline covers the connect, the send and both reads, so the whole question ends within
    // `timeoutMs`.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating NUL, which the memcpy below copies along.
    if (path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so no connect, send or recv can stall past the deadline; CLOEXEC keeps the
    // socket out of child processes.
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0)
        return std::nullopt;
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Either error means the connection is still being made: wait until the socket is
        // writable, then SO_ERROR tells whether it succeeded.
        if (errno != EINPROGRESS && errno != EAGAIN)
            return std::nullopt;
        int error = 0;
        socklen_t length = sizeof(error);
        if (!waitFor(socket.fd(), POLLOUT, deadline)
            || getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
            return std::nullopt;
    }
    std::string message(kMagic);
    // A zero payload length and the type, in the machine's order, follow the magic: 14 bytes in
    // all.
    const std::uint32_t header[2] = { 0, type };
    message.append(reinterpret_cast<const char*>(header), sizeof(header));
    if (!sendAll(socket.fd(), message, deadline))
        return std::nullopt;
    std::array<char, kHeaderSize> answerHeader {};
    // An answer that does not begin with the same magic word is not an answer of this protocol.
    if (!receiveAll(socket.fd(), answerHeader.data(), answerHeader.size(), deadline)
        || std::string_view(answerHeader.data(), kMagic.size()) != kMagic)
        return std::nullopt;
    std::uint32_t length = 0;
    std::uint32_t answerType = 0;
    // memcpy reads the two fields from the byte buffer without assuming any alignment.
    std::memcpy(&length, answerHeader.data() + kMagic.size(), 4);
    std::memcpy(&answerType, answerHeader.data() + kMagic.size() + 4, 4);
    // The length is checked before the payload string is allocated, so a bogus header cannot make
    // it allocate up to 4 GiB.
    if (answerType != type || length > largest)
        return std::nullopt;
    std::string payload(length, '\0');
    if (!receiveAll(socket.fd(), payload.data(), payload.size(), deadline))
        return std::nullopt;
    return payload;
}

// A rectangle from the object under `key`; nothing when the key is missing, is not an object, or
// lacks any of x, y, width and height.
std::optional<ScreenRect> rectOf(const nlohmann::json& node, std::string_view key)
{
    const auto found = node.find(std::string(key));
    if (found == node.end() || !found->is_object())
        return std::nullopt;
    const auto x = Json::number(*found, "x");
    const auto y = Json::number(*found, "y");
    const auto width = Json::number(*found, "width");
    const auto height = Json::number(*found, "height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return ScreenRect(*x, *y, *width, *height);
}

// The window found so far for a point, and how high it stands.
struct Topmost
{
    std::optional<WindowListEntry> window;
    // Starts below every real rank, so the first window that holds the point is always taken.
    int rank = -1; // 0 tiled, 1 floating, 2 fullscreen
};

// Walks depth-first, a node before its children. Because a match of equal or higher rank replaces
// the one kept, later siblings and descendants win ties. `floating` passes down from any
// floating_nodes ancestor.
void search(const nlohmann::json& node, ScreenPoint point, bool floating, int depth, Topmost& topmost)
{
    // The tree nests outputs, workspaces and containers: a few levels deep. Json::parse bounds
    // the depth already; this only keeps the walk's stack small on whatever it is given.
    if (depth > Json::kMaxDepth || !node.is_object())
        return;
    const std::optional<bool> visible = Json::boolean(node, "visible");
    const std::optional<ScreenRect> rect = rectOf(node, "rect");
    const std::optional<ScreenRect> content = rectOf(node, "window_rect");
    // A missing "visible" counts as hidden. Containers without a window_rect of positive size are
    // skipped themselves, but their children are still searched.
    if (visible.value_or(false) && rect && content && content->width() > 0 && content->height() > 0) {
        // The window's content lies at window_rect within its container's rect.
        const ScreenRect frame(
            rect->minX() + content->minX(), rect->minY() + content->minY(), content->width(), content->height());
        // Fullscreen ranks 2 whether or not the window floats.
        const int rank = Json::integer(node, "fullscreen_mode").value_or(0) != 0 ? 2 : floating ? 1 : 0;
        if (frame.contains(point) && rank >= topmost.rank) {
            WindowListEntry window;
            // A node without "id" gets number 0.
            window.number = std::uint32_t(Json::integer(node, "id").value_or(0));
            // The pid is kept only when it is positive and fits in 32 bits; otherwise the entry
            // has none.
            if (const std::optional<std::int64_t> pid = Json::integer(node, "pid");
                pid && *pid > 0 && *pid <= INT32_MAX)
                window.pid = std::int32_t(*pid);
            window.bounds = frame;
            // A fullscreen window is given the Normal layer; only rank 1 is Floating.
            window.layer = rank == 1 ? WindowLayer::Floating : WindowLayer::Normal;
            topmost = Topmost { window, rank };
        }
    }
    // "nodes" is walked before "floating_nodes", so floating children come later and also win ties
    // against tiled ones.
    for (const char* children : { "nodes", "floating_nodes" }) {
        const auto found = node.find(children);
        if (found == node.end() || !found->is_array())
            continue;
        for (const nlohmann::json& child : *found)
            search(child, point, floating || std::string_view(children) == "floating_nodes", depth + 1, topmost);
    }
}

} // namespace

// When no socket is given and SWAYSOCK is unset, m_socket stays empty: isAvailable() is false and
// every question answers nothing.
SwayShownWindows::SwayShownWindows(std::string socket)
    : m_socket(std::move(socket))
{
    if (m_socket.empty()) {
        if (const char* session = std::getenv("SWAYSOCK"))
            m_socket = session;
    }
}

std::optional<WindowListEntry> SwayShownWindows::windowAt(ScreenPoint point)
{
    if (m_socket.empty())
        return std::nullopt;
    std::optional<Tree> ahead;
    {
        const std::lock_guard lock(m_mutex);
        // Taking the tree out under the lock lets one asked-ahead tree serve at most one
        // windowAt(). The parsing happens after the lock is released.
        ahead = std::exchange(m_ahead, std::nullopt);
    }
    // A tree of kAheadFreshMs or older is dropped, and sway is asked again.
    if (ahead && Clock::now() - ahead->at < std::chrono::milliseconds(kAheadFreshMs))
        return windowAtInTree(ahead->answer, point);
    const std::optional<std::string> tree = ask(m_socket, kGetTree, kMaxAnswerBytes, kTimeoutMs);
    if (!tree)
        return std::nullopt;
    return windowAtInTree(*tree, point);
}

void SwayShownWindows::askAhead()
{
    if (m_socket.empty())
        return;
    // Asked outside the lock, so a concurrent windowAt() is not held for up to kTimeoutMs. A
    // failed ask clears any older tree, so that one is never served.
    std::optional<std::string> tree = ask(m_socket, kGetTree, kMaxAnswerBytes, kTimeoutMs);
    const std::lock_guard lock(m_mutex);
    if (tree)
        m_ahead = Tree { std::move(*tree), Clock::now() };
    else
        m_ahead.reset();
}

std::optional<WindowListEntry> SwayShownWindows::windowAtInTree(std::string_view tree, ScreenPoint point)
{
    const std::optional<nlohmann::json> parsed = Json::parse(tree);
    if (!parsed)
        return std::nullopt;
    Topmost topmost;
    // The walk starts at the root with depth 0, not floating.
    search(*parsed, point, false, 0, topmost);
    return topmost.window;
}

} // namespace sayloft
