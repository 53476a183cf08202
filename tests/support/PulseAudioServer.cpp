/*
 * Runs a private pulseaudio process for tests. The constructor makes a temporary runtime folder
 * with a pulse subfolder and calls start(), which forks and execs the server with XDG_RUNTIME_DIR
 * set to that folder. It then waits, through inotify on the subfolder and a pidfd on the child,
 * until the socket pulse/native exists. stop() and crash() both reap the child and set m_pid to
 * -1, so start() can run the server again in the same folder. record() runs parec on the null
 * sink's monitor with the same environment, and soundingFrames() counts the loud samples in its
 * raw float output.
 */
#include "PulseAudioServer.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sayloft::test {

namespace {

// How long start() waits for the socket; past this the server is stopped and start() returns
// false.
constexpr auto kStartBound = std::chrono::seconds(10);
// How long stop() gives the server to handle SIGTERM before it sends SIGKILL.
constexpr int kStopBoundMilliseconds = 5000;

// The socket path the unix protocol module uses under this XDG_RUNTIME_DIR; waitUntilListening()
// watches for it and start() removes a stale one.
std::filesystem::path socketPath(const std::filesystem::path& runtimeDir)
{
    return runtimeDir / "pulse" / "native";
}

std::filesystem::path logPath(const std::filesystem::path& runtimeDir)
{
    return runtimeDir / "pulseaudio.log";
}

// True only for an existing socket; a missing path or a plain file in its place counts as not
// listening.
bool isSocket(const std::filesystem::path& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A function-local static, so the pointer starts null without depending on the order in which
// other files' globals are initialised.
PulseAudioServer*& currentServer()
{
    static PulseAudioServer* server = nullptr;
    return server;
}

} // namespace

PulseAudioServer* PulseAudioServer::current()
{
    return currentServer();
}

void PulseAudioServer::setCurrent(PulseAudioServer* server)
{
    currentServer() = server;
}

PulseAudioServer::PulseAudioServer()
{
    // mkdtemp rewrites the trailing XXXXXX inside the buffer itself. On failure m_runtimeDir stays
    // empty and start() refuses to run.
    std::string pattern = (std::filesystem::temp_directory_path() / "sayloft-pulse-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    m_runtimeDir = pattern;
    // Made here so that its creation of the socket can be watched; the server accepts it (0700, ours).
    if (mkdir((m_runtimeDir / "pulse").c_str(), 0700) != 0)
        return;
    // Its result is not kept; isRunning() tells whether the server came up.
    start();
}

bool PulseAudioServer::start()
{
    // Already running: true without a second fork. No folder, because the constructor failed:
    // false.
    if (m_pid > 0 || m_runtimeDir.empty())
        return m_pid > 0;
    // A crashed server leaves its socket and its pid file behind; the new one must make its own.
    std::error_code ignored;
    std::filesystem::remove(socketPath(m_runtimeDir), ignored);
    std::filesystem::remove(m_runtimeDir / "pulse" / "pid", ignored);
    // Appending keeps what earlier runs wrote, so after a restart log() shows every run.
    const int log = open(logPath(m_runtimeDir).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || devNull < 0) {
        close(log);
        close(devNull);
        return false;
    }

    // Everything the child needs is prepared before fork(): only async-signal-safe calls follow it.
    std::vector<std::string> variables = environmentWithout({ "XDG_RUNTIME_DIR=", "PULSE_SERVER=" });
    // environmentWithout drops any inherited XDG_RUNTIME_DIR and PULSE_SERVER, so the private
    // folder is the only one the server sees. envp points into `variables`, which must outlive the
    // exec.
    variables.push_back("XDG_RUNTIME_DIR=" + m_runtimeDir.string());
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // The null sink first, so that the socket appears only once there is a sink to play to.
    const char* argv[] = { "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-null-sink",
        "--load=module-native-protocol-unix", nullptr };
    // Taken before fork so the child can tell whether its parent died before PR_SET_PDEATHSIG took
    // effect.
    const pid_t parent = getpid();

    m_pid = fork();
    if (m_pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127); // the test process is already gone
        // dup2 does not copy close-on-exec, so these three copies survive the exec while the
        // originals close.
        dup2(devNull, STDIN_FILENO);
        dup2(log, STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvpe(argv[0], const_cast<char* const*>(argv), envp.data());
        // Reached only when the exec fails; _exit skips the parent's atexit handlers and stdio
        // buffers.
        _exit(127);
    }
    // The parent needs neither descriptor once the child holds its copies.
    close(log);
    close(devNull);
    if (m_pid < 0)
        return false;
    // A server that never listens is stopped, which sets m_pid to -1, so start() returns false.
    if (!waitUntilListening())
        stop();
    return m_pid > 0;
}

PulseAudioServer::~PulseAudioServer()
{
    stop();
    if (!m_runtimeDir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_runtimeDir, ignored);
    }
}

bool PulseAudioServer::waitUntilListening()
{
    // Nonblocking, so the drain loop below ends once the event queue is empty.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A pidfd becomes readable when the child exits, so one poll() waits on both the folder and
    // the process.
    const int exited = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    bool listening = false;
    if (watch >= 0 && exited >= 0
        && inotify_add_watch(watch, (m_runtimeDir / "pulse").c_str(), IN_CREATE | IN_MOVED_TO) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kStartBound;
        for (;;) {
            // Checked before each wait, so a socket created before the watch was added is still
            // found.
            if (isSocket(socketPath(m_runtimeDir))) {
                listening = true;
                break;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            // Woken by a change in its folder, or by the server ending (its log then says why).
            pollfd events[] = { { watch, POLLIN, 0 }, { exited, POLLIN, 0 } };
            // An interrupted poll loops again with a recomputed timeout.
            if (poll(events, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)
                break;
            if (events[1].revents & POLLIN)
                break;
            char buffer[4096];
            // Drains the events; only whether the socket exists matters, and the next pass checks
            // that.
            while (read(watch, buffer, sizeof buffer) > 0) { }
        }
    }
    if (watch >= 0)
        close(watch);
    if (exited >= 0)
        close(exited);
    return listening;
}

void PulseAudioServer::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    // A bounded wait for it to end; past the bound it is killed outright.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    if (handle >= 0) {
        pollfd exited { handle, POLLIN, 0 };
        // A timeout (zero) or an error (negative) both lead to SIGKILL.
        if (poll(&exited, 1, kStopBoundMilliseconds) <= 0)
            kill(m_pid, SIGKILL);
        close(handle);
    } else {
        kill(m_pid, SIGKILL);
    }
    int status = 0;
    // Reaps the child so no zombie is left, and retries when a signal interrupts the wait.
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}

// No SIGTERM, so the server cannot remove its socket or pid file; start() deletes both before the
// next run.
void PulseAudioServer::crash()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
    m_pid = -1;
}

std::unique_ptr<ChildProcess> PulseAudioServer::record(const std::filesystem::path& file) const
{
    ChildProcess::Options options;
    options.arguments
        = { "-d", "null.monitor", "--raw", "--format=float32le", "--rate=24000", "--channels=1", "--latency-msec=20" };
    options.environment = environmentWithout({ "XDG_RUNTIME_DIR=", "PULSE_SERVER=" });
    options.environment->push_back("XDG_RUNTIME_DIR=" + m_runtimeDir.string());
    // What it records is its standard output.
    options.logFile = file;
    auto recorder = std::make_unique<ChildProcess>("parec", options);
    // A recorder whose error() is not empty is dropped, and null is returned.
    return recorder->error().empty() ? std::move(recorder) : nullptr;
}

std::size_t PulseAudioServer::soundingFrames(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::size_t sounding = 0;
    float frame = 0.0f;
    while (in.read(reinterpret_cast<char*>(&frame), sizeof frame)) {
        if (std::fabs(frame) > 0.01f)
            ++sounding;
    }
    return sounding;
}

std::string PulseAudioServer::log() const
{
    // A missing log file gives an empty string.
    std::ifstream file(logPath(m_runtimeDir));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace sayloft::test
