/*
 * Runs a private speech-dispatcher for tests. The constructor writes a configuration and a log
 * folder inside its own temporary folder, and can add a festival module that points at a festival
 * server it launched on a free loopback port. It then starts the service on a Unix socket in that
 * folder, with XDG_RUNTIME_DIR set to the given pulse folder and HOME set to the temporary folder.
 * crash() and killModule() end the service or one of its modules abruptly, and log() joins every
 * log file.
 */
#include "SpeechDispatcherServer.h"

#include "ChildProcess.h"
#include "TestEnvironment.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sayloft::test {

namespace {

// Readiness waits poll every 20 ms for up to 10 seconds.
constexpr auto kStartBound = std::chrono::seconds(10);
constexpr auto kPoll = std::chrono::milliseconds(20);

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    // Write failures are not reported; a folder that cannot be written shows up later as a service
    // that does not start.
    std::ofstream(path) << text;
}

// A TCP port nobody listens on now.
int freePort()
{
    // Binding to port 0 lets the kernel pick a port. The socket closes right away, so the port is
    // only known to be free at this moment. The function returns 0 when bind or getsockname fails.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A completed connect is taken to mean the festival server is listening; the connection is
    // closed at once.
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

template <typename Ready> bool waitFor(Ready ready)
{
    const auto until = std::chrono::steady_clock::now() + kStartBound;
    while (std::chrono::steady_clock::now() < until) {
        if (ready())
            return true;
        std::this_thread::sleep_for(kPoll);
    }
    // One last check after the deadline, so a server that became ready during the final sleep
    // still counts.
    return ready();
}

} // namespace

SpeechDispatcherServer::SpeechDispatcherServer(std::filesystem::path pulseRuntimeDir, Festival festival)
    : m_pulseRuntimeDir(std::move(pulseRuntimeDir))
    , m_socket(m_folder.path() / "speechd.sock")
{
    std::filesystem::create_directories(m_folder.path() / "conf" / "modules");
    std::filesystem::create_directories(m_folder.path() / "log");
    // Festival joins the configuration only when it is asked for and its server accepts
    // connections; otherwise espeak-ng is the only module.
    const bool withFestival = festival == Festival::IfAvailable && startFestival();
    std::string config = "AudioOutputMethod \"pulse\"\nLogLevel 3\nLogDir \"" + (m_folder.path() / "log").string() + "\"\n"
        + "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n";
    if (withFestival)
        config += "AddModule \"festival\" \"sd_festival\" \"festival.conf\"\n";
    config += "DefaultModule espeak-ng\n";
    writeFile(m_folder.path() / "conf" / "speechd.conf", config);
    // The configuration is empty, but its path is what killModule looks for in command lines.
    writeFile(m_folder.path() / "conf" / "modules" / "espeak-ng.conf", "");
    // The result of start() is not kept; isRunning() tells whether the service came up.
    start();
}

// The processes end before their folder goes (members go in reverse order).
SpeechDispatcherServer::~SpeechDispatcherServer() = default;

bool SpeechDispatcherServer::startFestival()
{
    const int port = freePort();
    if (port <= 0)
        return false;
    ChildProcess::Options options;
    options.arguments = { "--server", "(set! server_port " + std::to_string(port) + ")" };
    options.logFile = m_folder.path() / "log" / "festival-server.log";
    auto festival = std::make_unique<ChildProcess>("festival", options);
    // On failure the local pointer ends the festival process. m_festival stays empty and no
    // festival.conf is written.
    if (!festival->error().empty() || !waitFor([&] { return accepts(port); }))
        return false;
    m_festival = std::move(festival);
    writeFile(m_folder.path() / "conf" / "modules" / "festival.conf",
        "FestivalServerHost \"localhost\"\nFestivalServerPort " + std::to_string(port) + "\n");
    return true;
}

bool SpeechDispatcherServer::start()
{
    std::error_code ignored;
    // A socket file left from an earlier start would make the wait below succeed before the new
    // service is listening.
    std::filesystem::remove(m_socket, ignored);
    ChildProcess::Options options;
    options.arguments = { "-s", "-t", "0", "-S", m_socket.string(), "-C", (m_folder.path() / "conf").string() };
    // Inherited values are removed so that the two added below are the only copies.
    std::vector<std::string> environment = environmentWithout({ "XDG_RUNTIME_DIR=", "HOME=" });
    environment.push_back("XDG_RUNTIME_DIR=" + m_pulseRuntimeDir.string());
    environment.push_back("HOME=" + m_folder.path().string());
    options.environment = environment;
    options.logFile = m_folder.path() / "log" / "service-output.log";
    m_service = std::make_unique<ChildProcess>("speech-dispatcher", options);
    return m_service->error().empty() && waitFor([&] { return std::filesystem::exists(m_socket); });
}

bool SpeechDispatcherServer::isRunning() const
{
    return m_service && m_service->isRunning() && std::filesystem::exists(m_socket);
}

pid_t SpeechDispatcherServer::pid() const
{
    return m_service ? m_service->pid() : -1;
}

void SpeechDispatcherServer::crash()
{
    // A negative pid sends the signal to the process group with that id.
    if (m_service && m_service->pid() > 0)
        ::kill(-m_service->pid(), SIGKILL);
    if (m_service)
        m_service->stop();
    // After the reset, pid() returns -1 and isRunning() is false until start() runs again.
    m_service.reset();
}

bool SpeechDispatcherServer::killModule(const std::string& module)
{
    // A module runs with its configuration file, which only this server's folder holds.
    const std::string needle = (m_folder.path() / "conf" / "modules" / (module + ".conf")).string();
    bool killed = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only entries in /proc with all-digit names are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string command = fileContents(entry.path() / "cmdline");
        for (char& c : command)
            c = c == '\0' ? ' ' : c;
        // Both the module's program name and this server's configuration path must appear, so
        // modules of servers using other folders are left alone.
        if (command.find("sd_" + module) != std::string::npos && command.find(needle) != std::string::npos) {
            // With kill called first, every match is signalled, and the result is true if any
            // signal succeeded.
            killed = ::kill(std::stoi(name), SIGKILL) == 0 || killed;
        }
    }
    return killed;
}

std::string SpeechDispatcherServer::log() const
{
    std::string text;
    std::error_code ignored;
    // Each file's text follows a "== name" header, in directory order. A missing log folder gives
    // empty text because the error is ignored.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder.path() / "log", ignored))
        text += "== " + entry.path().filename().string() + "\n" + fileContents(entry.path());
    return text;
}

} // namespace sayloft::test
