#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace sayloft::test {

class ChildProcess;

// A private PulseAudio server with one null sink ("null"), for one test process. The constructor
// starts it in a runtime folder of its own and waits (at most 10 s) until it accepts clients; the
// destructor stops it and removes the folder. Should the test process die first, the kernel kills
// the server with it. Its output goes to a log file in its folder, never to the test's output.
class PulseAudioServer
{
public:
    PulseAudioServer();
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    bool isRunning() const { return m_pid > 0; }
    // The folder to use as XDG_RUNTIME_DIR so that clients find the server.
    const std::filesystem::path& runtimeDir() const { return m_runtimeDir; }
    // What the server wrote so far, for a failure message.
    std::string log() const;
    // Ends the server now (SIGTERM, bounded wait, then killed).
    void stop();
    // Kills the server at once (SIGKILL), as a crash of the sound service does: its socket is left
    // behind and its clients learn it only from the broken connection.
    void crash();
    // Starts the server again in the same folder after stop() or crash(); true once it accepts clients.
    bool start();

    // Records what the null sink plays from now on (float, 24000 Hz, mono) into `file`, until the
    // returned process is stopped. Null when the recorder could not start.
    std::unique_ptr<ChildProcess> record(const std::filesystem::path& file) const;
    // How many frames of such a recording carry sound.
    static std::size_t soundingFrames(const std::filesystem::path& file);

    // The server of this test process, while main() keeps one.
    static PulseAudioServer* current();
    static void setCurrent(PulseAudioServer* server);

private:
    bool waitUntilListening();

    pid_t m_pid = -1;
    std::filesystem::path m_runtimeDir;
};

} // namespace sayloft::test
