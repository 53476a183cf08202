#pragma once

#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <sys/types.h>

namespace sayloft::test {

class ChildProcess;

// A private Speech Dispatcher for one test: its own configuration (the espeak-ng module, and the
// Festival module when a Festival server could be started for it), its own socket and log folder,
// and its sound sent to the PulseAudio server whose runtime folder it is given. The constructor
// starts it and waits (at most 10 s) for its socket; the destructor stops it, the Festival server and
// their modules. Nothing of it outlives the test process.
class SpeechDispatcherServer
{
public:
    enum class Festival { Without, IfAvailable };

    SpeechDispatcherServer(std::filesystem::path pulseRuntimeDir, Festival festival);
    ~SpeechDispatcherServer();
    SpeechDispatcherServer(const SpeechDispatcherServer&) = delete;
    SpeechDispatcherServer& operator=(const SpeechDispatcherServer&) = delete;

    bool isRunning() const;
    // Whether a Festival server runs for its Festival module.
    bool hasFestival() const { return m_festival != nullptr; }
    const std::filesystem::path& socketPath() const { return m_socket; }
    // The service's process id (and that of its process group, its modules included); -1 when it
    // does not run.
    pid_t pid() const;
    // Its log and its modules', for a failure message.
    std::string log() const;

    // Ends the service at once (SIGKILL), as a crash does.
    void crash();
    // Starts it again after crash(); true once its socket is there.
    bool start();
    // Kills one output module's process ("espeak-ng", "festival"); whether one was found.
    bool killModule(const std::string& module);

private:
    bool startFestival();

    TempDir m_folder;
    std::filesystem::path m_pulseRuntimeDir;
    std::filesystem::path m_socket;
    std::unique_ptr<ChildProcess> m_festival;
    std::unique_ptr<ChildProcess> m_service;
};

} // namespace sayloft::test
