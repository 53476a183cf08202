#include "ChildProcess.h"

#include "TestEnvironment.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace sayloft::test {

namespace {

// ---- the guardian and the program, between fork and exec ---------------------------------------
// These run in a copy of a process that may have many threads, so they call only
// async-signal-safe functions and allocate nothing.

// What the guardian needs, all prepared before the fork.
struct Launch
{
    const char* path = nullptr;
    char* const* argv = nullptr;
    char* const* envp = nullptr;
    int nothing = -1; // /dev/null
    int input = -1; // the program's standard input, output and error
    int output = -1;
    int errors = -1;
    int control = -1; // read end: the test process holds the write end
    int started = -1; // write end: the guardian writes the program's id
    // Write end: an exec failure's errno. A pipe of its own, because the program may fail and write
    // before the guardian has written the id.
    int status = -1;
    int graceMs = 0;
};

int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

bool writeAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void setSignal(int signal, void (*handler)(int))
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

std::int64_t monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Whether `fd` became readable within `timeoutMs` (-1: no bound).
bool awaitReadable(int fd, int timeoutMs)
{
    const std::int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        const int left = timeoutMs < 0 ? -1 : static_cast<int>(std::max<std::int64_t>(0, deadline - monotonicMs()));
        pollfd p { fd, POLLIN, 0 };
        const int n = poll(&p, 1, left);
        if (n > 0) {
            return true;
        }
        if (n == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Closes every descriptor from 3 up except `a` and `b`.
void closeAllBut(int a, int b)
{
    const int low = std::min(a, b);
    const int high = std::max(a, b);
    if (low > 3) {
        close_range(3, static_cast<unsigned>(low) - 1, 0);
    }
    if (high > low + 1) {
        close_range(static_cast<unsigned>(low) + 1, static_cast<unsigned>(high) - 1, 0);
    }
    close_range(static_cast<unsigned>(high) + 1, ~0U, 0);
}

[[noreturn]] void runProgram(const Launch& launch, pid_t guardian)
{
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != guardian) {
        _exit(127); // the guardian is already gone
    }
    setSignal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Above the standard three first, so that no dup2 below overwrites a source still needed.
    const int input = fcntl(launch.input, F_DUPFD, 10);
    const int output = fcntl(launch.output, F_DUPFD, 10);
    const int errors = fcntl(launch.errors, F_DUPFD, 10);
    if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0) {
        const int error = errno;
        writeAll(launch.status, &error, sizeof error);
        _exit(127);
    }
    // Everything else closes on exec, the status pipe included: its end tells that exec worked.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(launch.path, launch.argv, launch.envp);
    const int error = errno;
    writeAll(launch.status, &error, sizeof error);
    _exit(127);
}

// SIGTERM to the program's group, SIGCONT for a stopped program, then SIGKILL to whatever is
// left after the grace time.
void endGroup(pid_t program, int programFd, int graceMs)
{
    kill(-program, SIGTERM);
    kill(-program, SIGCONT);
    awaitReadable(programFd, graceMs);
    kill(-program, SIGKILL);
}

[[noreturn]] void guard(const Launch& launch)
{
    // Its own process group, so that a Ctrl+C or a signal to the test's group leaves it to clean up.
    setpgid(0, 0);
    setSignal(SIGPIPE, SIG_IGN);
    setSignal(SIGCHLD, SIG_DFL);
    const pid_t self = getpid();
    const pid_t program = _Fork();
    if (program == 0) {
        runProgram(launch, self);
    }
    if (program > 0) {
        setpgid(program, program); // also here: the group must exist before it is signalled
    }
    writeAll(launch.started, &program, sizeof program);
    if (program < 0) {
        _exit(127);
    }
    // Let go of the test's own standard streams: CTest waits for every holder of its output.
    dup2(launch.nothing, 0);
    dup2(launch.errors, 1);
    dup2(launch.errors, 2);
    const int programFd = pidfdOpen(program);
    // Keep only the control pipe: a copy of any other descriptor of the test process (another
    // guardian's control pipe above all) would keep it open after the test process died.
    closeAllBut(launch.control, programFd < 0 ? launch.control : programFd);
    if (programFd < 0) {
        kill(-program, SIGKILL);
    } else {
        pollfd watched[2] = { { launch.control, POLLIN, 0 }, { programFd, POLLIN, 0 } };
        while (poll(watched, 2, -1) < 0 && errno == EINTR) { }
        if (watched[1].revents != 0) {
            kill(-program, SIGKILL); // the program ended by itself: what it left in its group goes too
        } else {
            endGroup(program, programFd, launch.graceMs); // stop() was called, or the test process has gone
        }
    }
    int status = 0;
    while (waitpid(program, &status, 0) < 0 && errno == EINTR) { }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// ---- the test process ---------------------------------------------------------------------------

std::string findProgram(const std::string& program)
{
    if (program.find('/') != std::string::npos) {
        return program;
    }
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const auto folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return {};
}

std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

void closeFd(int& fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads exactly `size` bytes within `timeoutMs`; the count read otherwise (0 at once on end of file).
std::size_t readFully(int fd, void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    const std::int64_t deadline = monotonicMs() + timeoutMs;
    while (got < size) {
        if (!awaitReadable(fd, static_cast<int>(std::max<std::int64_t>(0, deadline - monotonicMs())))) {
            break;
        }
        const ssize_t n = read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, Options options)
    : m_logFile(
        options.logFile.empty() ? testLogFile(std::filesystem::path(program).filename().string()) : options.logFile)
    , m_graceMs(std::max(0, options.graceMs))
{
    const std::string path = findProgram(program);
    if (path.empty()) {
        m_error = "cannot find " + program;
        return;
    }
    std::vector<std::string> arguments { program };
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    auto argv = pointersTo(arguments);
    std::vector<char*> envp;
    if (options.environment) {
        envp = pointersTo(*options.environment);
    }

    const int log = open(m_logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int input[2] = { -1, -1 }; // a socket, so that writing to a program that has gone raises no SIGPIPE
    int output[2] = { -1, -1 };
    int control[2] = { -1, -1 };
    int status[2] = { -1, -1 };
    int started[2] = { -1, -1 };
    const bool ready = log >= 0 && nothing >= 0
        && (!options.writesInput || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0)
        && (!options.readsOutput || pipe2(output, O_CLOEXEC) == 0) && pipe2(control, O_CLOEXEC) == 0
        && pipe2(status, O_CLOEXEC) == 0 && pipe2(started, O_CLOEXEC) == 0;

    Launch launch;
    launch.path = path.c_str();
    launch.argv = argv.data();
    launch.envp = options.environment ? envp.data() : environ;
    launch.nothing = nothing;
    launch.input = options.writesInput ? input[1] : nothing;
    launch.output = options.readsOutput ? output[1] : log;
    launch.errors = log;
    launch.control = control[0];
    launch.status = status[1];
    launch.started = started[1];
    launch.graceMs = m_graceMs;
    const pid_t guardian = ready ? fork() : -1;
    if (guardian == 0) {
        guard(launch);
    }
    const int saved = errno;
    for (int* fd : { &input[1], &output[1], &control[0], &status[1], &started[1] }) {
        closeFd(*fd);
    }
    if (log >= 0) {
        close(log);
    }
    if (nothing >= 0) {
        close(nothing);
    }
    m_inputFd = input[0];
    m_outputFd = output[0];
    m_controlFd = control[1];
    if (guardian < 0) {
        m_error = std::string(ready ? "cannot fork: " : "cannot set up its pipes or its log: ") + std::strerror(saved);
        closeFd(status[0]);
        closeFd(started[0]);
        stop();
        return;
    }
    m_guardian = guardian;
    m_guardianFd = pidfdOpen(guardian);

    constexpr int kAnswerMs = 10000;
    pid_t startedPid = -1;
    int execError = 0;
    if (readFully(started[0], &startedPid, sizeof startedPid, kAnswerMs) != sizeof startedPid || startedPid <= 0) {
        m_error = "cannot start " + program;
    } else if (m_pid = startedPid; readFully(status[0], &execError, sizeof execError, kAnswerMs) != 0) {
        m_error = "cannot run " + program + ": " + std::strerror(execError);
    }
    closeFd(status[0]);
    closeFd(started[0]);
    if (m_error.empty()) {
        m_programFd = pidfdOpen(m_pid);
        // A program that ends at once may be gone (reaped by its guardian) before it can be watched.
        m_endedBeforeWatched = m_programFd < 0 && errno == ESRCH;
    } else {
        stop();
        m_pid = -1;
    }
}

ChildProcess::~ChildProcess()
{
    stop();
}

bool ChildProcess::isRunning() const
{
    if (m_programFd < 0) {
        return false;
    }
    pollfd p { m_programFd, POLLIN, 0 };
    return poll(&p, 1, 0) == 0;
}

bool ChildProcess::waitForFinished(int timeoutMs)
{
    return m_programFd < 0 || awaitReadable(m_programFd, timeoutMs);
}

std::optional<std::string> ChildProcess::readLine(int timeoutMs)
{
    const std::int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        if (const auto end = m_buffered.find('\n'); end != std::string::npos) {
            std::string line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return line;
        }
        if (m_outputFd < 0) {
            if (m_buffered.empty()) {
                return std::nullopt;
            }
            return std::exchange(m_buffered, {}); // the last line had no line break
        }
        if (!awaitReadable(m_outputFd, static_cast<int>(std::max<std::int64_t>(0, deadline - monotonicMs())))) {
            return std::nullopt;
        }
        char chunk[4096];
        const ssize_t n = read(m_outputFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            closeFd(m_outputFd);
            continue;
        }
        m_buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

bool ChildProcess::writeLine(std::string_view line)
{
    if (m_inputFd < 0) {
        return false;
    }
    std::string data(line);
    data.push_back('\n');
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(m_inputFd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void ChildProcess::stop()
{
    const bool endedByItself = m_guardian > 0 && (m_programFd >= 0 ? !isRunning() : m_endedBeforeWatched);
    closeFd(m_inputFd);
    closeFd(m_controlFd); // the guardian now ends the program's group
    if (m_guardian > 0) {
        // The guardian takes at most the grace time; allow some more before ending it by force.
        if (m_guardianFd < 0 || !awaitReadable(m_guardianFd, m_graceMs + 2000)) {
            kill(m_guardian, SIGKILL);
            if (m_pid > 0) {
                kill(-m_pid, SIGKILL);
            }
        }
        int status = 0;
        while (waitpid(m_guardian, &status, 0) < 0 && errno == EINTR) { }
        // The guardian ends with the program's status.
        if (endedByItself && WIFEXITED(status)) {
            m_exitStatus = WEXITSTATUS(status);
        }
        m_guardian = -1;
    }
    closeFd(m_guardianFd);
    closeFd(m_programFd);
    closeFd(m_outputFd);
}

} // namespace sayloft::test
