#include "ChildProcess.h"

#include "TempDir.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sayloft::test {
namespace {

// Whether the process `pid` (any process, not only a child) has ended within `timeoutMs`.
bool endsWithin(pid_t pid, int timeoutMs)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return errno == ESRCH; // already gone
    }
    pollfd p { fd, POLLIN, 0 };
    const bool ended = poll(&p, 1, timeoutMs) > 0;
    close(fd);
    return ended;
}

ChildProcess::Options shell(const std::string& script)
{
    ChildProcess::Options options;
    options.arguments = { "-c", script };
    return options;
}

TEST(ChildProcessTest, AProgramThatCannotStartSaysWhy)
{
    TempDir dir;
    const auto notExecutable = dir.path() / "plain.txt";
    std::ofstream(notExecutable) << "#!/bin/sh\n";
    const struct
    {
        std::string program;
        std::string error;
    } cases[] = {
        { "sayloft-no-such-program", "cannot find sayloft-no-such-program" },
        { notExecutable.string(), "cannot run " + notExecutable.string() + ": Permission denied" },
        { "/", "cannot run /: Permission denied" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        ChildProcess process(c.program, {});
        EXPECT_EQ(process.error(), c.error);
        EXPECT_FALSE(process.isRunning());
        EXPECT_EQ(process.pid(), -1);
        EXPECT_FALSE(process.writeLine("hello"));
        EXPECT_FALSE(process.readLine(0));
    }
}

// CTest waits until every holder of a test's output has closed it: a helper must hold neither the
// test's standard output nor its error, nor read its input.
TEST(ChildProcessTest, OutputGoesToTheLogAndInputIsEmpty)
{
    TempDir dir;
    auto options
        = shell("echo to-out; echo to-err >&2; readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2; cat; echo end");
    options.logFile = dir.path() / "shell.log";
    ChildProcess process("sh", options);
    ASSERT_EQ(process.error(), "");
    EXPECT_EQ(process.logFile(), options.logFile);
    ASSERT_TRUE(process.waitForFinished(10000));
    const auto log = options.logFile.string();
    EXPECT_EQ(fileContents(options.logFile), "to-out\nto-err\n/dev/null\n" + log + "\n" + log + "\nend\n");
}

TEST(ChildProcessTest, TalksThroughItsInputAndOutput)
{
    auto options = shell("while read line; do echo \"got $line\"; done; echo bye");
    options.writesInput = true;
    options.readsOutput = true;
    ChildProcess process("sh", options);
    ASSERT_TRUE(process.isRunning());
    ASSERT_TRUE(process.writeLine("one"));
    ASSERT_TRUE(process.writeLine("two 😀"));
    EXPECT_EQ(process.readLine(10000), "got one");
    EXPECT_EQ(process.readLine(10000), "got two 😀");
    EXPECT_EQ(process.readLine(0), std::nullopt); // nothing more yet, and no waiting
    process.stop();
    EXPECT_FALSE(process.isRunning());
    EXPECT_FALSE(process.writeLine("three"));
    EXPECT_EQ(process.readLine(1000), std::nullopt);
}

TEST(ChildProcessTest, TellsTheStatusOfAProgramThatEndedByItself)
{
    const struct
    {
        const char* script;
        std::optional<int> status;
    } cases[] = {
        { "exit 0", 0 }, { "exit 3", 3 }, { "kill -KILL $$", 128 + 9 },
        { "read line", std::nullopt }, // still waiting for input when stopped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        auto options = shell(c.script);
        options.writesInput = true;
        ChildProcess process("sh", options);
        process.waitForFinished(c.status ? 10000 : 0);
        process.stop();
        EXPECT_EQ(process.exitStatus(), c.status);
    }
}

// A program that ignores SIGTERM, is stopped, and has a child of its own (which also ignores
// SIGTERM): stop() still ends them all.
TEST(ChildProcessTest, StopEndsTheProgramsWholeGroup)
{
    auto options = shell("trap '' TERM; sleep 600 & echo $!; wait");
    options.readsOutput = true;
    options.graceMs = 100;
    ChildProcess process("sh", options);
    const auto child = process.readLine(10000);
    ASSERT_TRUE(child);
    const pid_t sleeper = std::stoi(*child);
    const pid_t program = process.pid();
    ASSERT_EQ(getpgid(sleeper), program);
    ASSERT_EQ(kill(program, SIGSTOP), 0);
    process.stop();
    EXPECT_FALSE(process.isRunning());
    EXPECT_TRUE(endsWithin(program, 5000));
    EXPECT_TRUE(endsWithin(sleeper, 5000));
    process.stop(); // a second time does nothing
}

// A stand-in for a test process, forked from this one: it starts `script` as a helper and writes
// "<helper's pid> <helper's first line>" to its standard output, which goes to `output`, then
// waits to be killed.
pid_t startStandIn(const std::string& script, int graceMs, int output)
{
    const pid_t standIn = fork();
    if (standIn != 0) {
        return standIn;
    }
    dup2(output, 1);
    dup2(output, 2);
    auto options = shell(script);
    options.readsOutput = true;
    options.graceMs = graceMs;
    ChildProcess helper("sh", options);
    std::printf("%d %s\n", helper.pid(), helper.readLine(10000).value_or("0").c_str());
    std::fflush(stdout);
    for (;;) {
        pause();
    }
}

// The stand-in's line, once it has been killed: the helper's pid and the pid the helper printed.
std::pair<pid_t, pid_t> killStandIn(pid_t standIn, int output)
{
    FILE* in = fdopen(dup(output), "r");
    pid_t helper = 0;
    pid_t printed = 0;
    const int read = std::fscanf(in, "%d %d", &helper, &printed);
    std::fclose(in);
    kill(standIn, SIGKILL);
    int status = 0;
    waitpid(standIn, &status, 0);
    return read == 2 ? std::pair { helper, printed } : std::pair { 0, 0 };
}

// The process that started a helper dies without cleaning up: the helper and its children end
// all the same.
TEST(ChildProcessTest, HelpersEndWithAKilledTestProcess)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t standIn = startStandIn("sleep 600 & echo $!; wait", ChildProcess::Options().graceMs, fds[1]);
    ASSERT_GE(standIn, 0);
    close(fds[1]);
    const auto [program, sleeper] = killStandIn(standIn, fds[0]);
    close(fds[0]);
    ASSERT_GT(program, 0);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(endsWithin(program, 10000));
    EXPECT_TRUE(endsWithin(sleeper, 10000));
}

// CTest waits until nothing holds a test's output any more. A killed test process's output closes
// at once, even while its helpers are still being ended.
TEST(ChildProcessTest, AKilledTestProcessLeavesNoHolderOfItsOutput)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The helper ignores SIGTERM, so its guardian waits out the grace time before it kills it.
    const pid_t standIn = startStandIn("trap '' TERM; echo 0; exec sleep 600", 60000, fds[1]);
    ASSERT_GE(standIn, 0);
    close(fds[1]);
    const auto [program, unused] = killStandIn(standIn, fds[0]);
    ASSERT_GT(program, 0);
    pollfd p { fds[0], POLLIN, 0 };
    char byte = 0;
    EXPECT_TRUE(poll(&p, 1, 10000) == 1 && read(fds[0], &byte, 1) == 0); // end of file: nobody holds it
    EXPECT_FALSE(endsWithin(program, 0)); // while the helper is still in its grace time
    close(fds[0]);
    kill(-program, SIGKILL);
    EXPECT_TRUE(endsWithin(program, 10000));
}

} // namespace
} // namespace sayloft::test
