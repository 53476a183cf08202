#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft::test {

// A helper process of a test (an X server, a bus, a program the test reads) that never outlives
// the test process, however that ends. The program runs in a process group of its own, with
// PR_SET_PDEATHSIG set, under a small guardian process that watches a pipe from the test
// process: when the test process stops it, exits or dies (even by SIGKILL), the guardian sends
// SIGTERM to the program's whole group, waits up to the grace time for the program to end, then
// sends SIGKILL to what is left of the group. So the program's own children (the bus a launcher
// starts) end with it, unless they leave its process group.
//
// Output never reaches the test's own standard output or error, which CTest waits on: both go to
// a log file (appended to), unless the test reads standard output itself. Standard input is empty
// unless the test writes it.
//
// Create and use it on one thread (the guardian does not depend on it, but readLine and
// writeLine are not synchronised).
class ChildProcess
{
public:
    struct Options
    {
        std::vector<std::string> arguments;
        // "NAME=value" entries; nothing: this process's environment.
        std::optional<std::vector<std::string>> environment;
        // Where its output goes; empty: testLogFile() named after the program.
        std::filesystem::path logFile;
        // Whether the test writes its standard input (writeLine) and reads its standard output
        // (readLine) instead of sending it to the log.
        bool writesInput = false;
        bool readsOutput = false;
        // How long the program has to end after SIGTERM before it and its group get SIGKILL.
        int graceMs = 3000;
    };

    // Starts `program` (looked up on PATH unless it holds a slash). Returns once it has been
    // executed, or has failed to be.
    ChildProcess(const std::string& program, Options options);
    // Stops it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Empty when the program started; else why it did not.
    const std::string& error() const { return m_error; }
    // Whether the program still runs (a stopped program counts as running).
    bool isRunning() const;
    // The program's process id (and the id of its process group); -1 when it did not start.
    pid_t pid() const { return m_pid; }
    const std::filesystem::path& logFile() const { return m_logFile; }

    // The next line of its standard output, without the line break; nothing after `timeoutMs`,
    // or once it closed its output. Only with Options::readsOutput.
    std::optional<std::string> readLine(int timeoutMs);
    // Writes a line (a line break is added) to its standard input; false when it no longer
    // reads it. Only with Options::writesInput.
    bool writeLine(std::string_view line);

    // Waits up to `timeoutMs` for the program to end by itself; whether it has.
    bool waitForFinished(int timeoutMs);
    // Ends the program and its process group (SIGTERM, then SIGKILL after the grace time) and
    // waits, with a bound, until the guardian is gone. Does nothing the second time.
    void stop();
    // After stop(), the exit status of a program that had ended by itself before (128 plus the
    // signal's number when a signal ended it); nothing for a program that stop() ended.
    std::optional<int> exitStatus() const { return m_exitStatus; }

private:
    std::string m_error;
    std::filesystem::path m_logFile;
    int m_graceMs = 0;
    pid_t m_guardian = -1;
    pid_t m_pid = -1;
    int m_guardianFd = -1; // pidfd of the guardian
    int m_programFd = -1; // pidfd of the program
    bool m_endedBeforeWatched = false;
    int m_controlFd = -1; // closing it tells the guardian to end the program
    int m_inputFd = -1;
    int m_outputFd = -1;
    std::string m_buffered; // output read but not yet returned as a line
    std::optional<int> m_exitStatus;
};

} // namespace sayloft::test
