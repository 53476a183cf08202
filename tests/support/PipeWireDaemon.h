#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>

namespace sayloft::test {

// A PipeWire daemon of one test's own: no session manager, no audio devices, only what two clients
// need to stream video to each other (the native protocol, client nodes, adapters, the link
// factory and the access module that gives clients their permissions), listening in a runtime folder of its own. The constructor waits (at most 10 s) until
// it accepts connections; the destructor stops it. Create and use it on one thread.
class PipeWireDaemon
{
public:
    PipeWireDaemon();
    ~PipeWireDaemon();
    PipeWireDaemon(const PipeWireDaemon&) = delete;
    PipeWireDaemon& operator=(const PipeWireDaemon&) = delete;

    bool isRunning() const { return m_listening; }
    // The folder that holds its socket: the XDG_RUNTIME_DIR of its clients.
    const std::filesystem::path& runtimeFolder() const { return m_runtime; }
    // A new connection to it that the caller owns; -1 when it does not answer.
    int connect() const;

private:
    TempDir m_folder;
    std::filesystem::path m_runtime;
    std::unique_ptr<ChildProcess> m_daemon;
    bool m_listening = false;
};

} // namespace sayloft::test
