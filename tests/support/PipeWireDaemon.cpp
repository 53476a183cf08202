/*
 * Starts a private pipewire process for one test and waits until its socket accepts connections.
 * The constructor writes a minimal config into a temporary folder, then launches the daemon with
 * both runtime variables pointed at a runtime subfolder. It watches that subfolder with inotify
 * until the socket file appears, then probes it with connect() until a connection succeeds, which
 * sets m_listening. Both waits share one 10-second deadline, and connect() is also what tests call
 * to get a socket of their own.
 */
#include "PipeWireDaemon.h"
#include "TestEnvironment.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sched.h>

namespace sayloft::test {
namespace {

constexpr int kStartMs = 10000;
constexpr const char* kSocketName = "pipewire-0";

} // namespace

PipeWireDaemon::PipeWireDaemon()
    : m_runtime(m_folder.path() / "runtime")
{
    std::filesystem::create_directories(m_runtime);
    // The runtime folder is restricted to its owner, as a runtime folder is expected to be.
    std::filesystem::permissions(m_runtime, std::filesystem::perms::owner_all);
    const std::filesystem::path config = m_folder.path() / "pipewire.conf";
    {
        std::ofstream out(config);
        // core.name becomes the socket's file name, so it must stay equal to kSocketName, which
        // the waits and connect() look for.
        out << "context.properties = {\n"
               "    core.daemon = true\n"
               "    core.name = "
            << kSocketName
            << "\n"
               "    support.dbus = false\n"
               "}\n"
               "context.spa-libs = {\n"
               "    support.* = support/libspa-support\n"
               "    video.convert.* = videoconvert/libspa-videoconvert\n"
               "}\n"
               "context.modules = [\n"
               "    { name = libpipewire-module-protocol-native }\n"
               "    { name = libpipewire-module-client-node }\n"
               "    { name = libpipewire-module-adapter }\n"
               "    { name = libpipewire-module-link-factory }\n"
               // Without it no client is given permission to see or use anything.
               "    { name = libpipewire-module-access args = { } }\n"
               "]\n";
    }
    // Its socket appears in the runtime folder once it listens.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0)
        ::inotify_add_watch(watch, m_runtime.c_str(), IN_CREATE | IN_MOVED_TO);

    ChildProcess::Options options;
    options.arguments = { "-c", config.string() };
    // Inherited XDG_RUNTIME_DIR and PIPEWIRE_ settings are left out, so that only the two values
    // set below point the daemon at its socket folder.
    std::vector<std::string> environment = environmentWithout({ "XDG_RUNTIME_DIR=", "PIPEWIRE_" });
    environment.push_back("XDG_RUNTIME_DIR=" + m_runtime.string());
    environment.push_back("PIPEWIRE_RUNTIME_DIR=" + m_runtime.string());
    options.environment = environment;
    m_daemon = std::make_unique<ChildProcess>("pipewire", std::move(options));
    // A non-empty error() or a failed inotify skips both waits and leaves m_listening false; the
    // destructor still stops the daemon.
    if (!m_daemon->error().empty() || watch < 0) {
        if (watch >= 0)
            ::close(watch);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartMs);
    const std::filesystem::path socket = m_runtime / kSocketName;
    // Ends when the socket exists, when the daemon has exited, or when the deadline passes.
    while (!std::filesystem::exists(socket) && m_daemon->isRunning()) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd ready { watch, POLLIN, 0 };
        // The events are not parsed: the non-blocking read drains them until it fails, and the
        // loop then checks the socket's existence again.
        if (::poll(&ready, 1, int(left.count())) > 0) {
            char events[4096];
            while (::read(watch, events, sizeof(events)) > 0) { }
        }
    }
    ::close(watch);
    // The socket is bound a moment before it listens: a refused connection is tried again, up to
    // the same deadline.
    while (std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
        const int probe = connect();
        if (probe >= 0) {
            ::close(probe);
            m_listening = true;
            break;
        }
        ::sched_yield();
    }
}

PipeWireDaemon::~PipeWireDaemon()
{
    if (m_daemon)
        m_daemon->stop();
}

int PipeWireDaemon::connect() const
{
    const std::string path = (m_runtime / kSocketName).string();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path of sizeof(sun_path) bytes or more would leave no room for the terminating null copied
    // below.
    if (path.size() >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace sayloft::test
