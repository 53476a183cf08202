/*
 * Tests the program's command line and the quick command path. parseCommandLine turns an argument
 * list into a CommandLine holding a mode, a remote command, the launch and verbose flags, snapshot
 * options, windows to open, or an error text. The case table fixes the precedence: help beats
 * version, version beats the self test, the self test beats a command, and a command beats a
 * snapshot. helpText and applicationArguments must agree with the parser. The QuickCommand tests
 * fork children to check process start timing and the messages deliver() prints for each
 * XDG_RUNTIME_DIR state. Further tests cover the sender's refusals, the choice of binding program,
 * and how CommandMode answers the command a freshly started copy was launched with.
 */
#include "Clock.h"
#include "shell/CommandLine.h"
#include "shell/CommandMode.h"
#include "shell/QuickCommand.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace sayloft {
namespace {

// A default CommandLine is what the parser returns for a plain application start with no options.
CommandLine application()
{
    return {};
}

// Sets only the mode. The Help, Version and SelfTest cases use it because those modes drop every
// other option given.
CommandLine mode(LaunchMode launchMode)
{
    CommandLine line;
    line.mode = launchMode;
    return line;
}

// Command mode with its remote command and launch left false, as a command given without
// "--launch" parses.
CommandLine command(RemoteCommand remote)
{
    CommandLine line;
    line.mode = LaunchMode::Command;
    line.command = remote;
    return line;
}

// The command with "--launch": started when no copy runs.
CommandLine launching(RemoteCommand remote)
{
    CommandLine line = command(remote);
    line.launch = true;
    return line;
}

// The parsed error text is compared exactly, so these strings are the messages the user sees.
CommandLine error(std::string text)
{
    CommandLine line;
    line.mode = LaunchMode::Error;
    line.error = std::move(text);
    return line;
}

// An application start that also opens windows: whether the setup guide opens, and which dashboard
// page opens, if any.
CommandLine opening(StartWindows windows)
{
    CommandLine line = application();
    line.windows = std::move(windows);
    return line;
}

CommandLine snapshot(std::string path, std::optional<std::string> page = {},
    SnapshotView view = SnapshotView::Dashboard, bool dark = false)
{
    CommandLine line;
    line.mode = LaunchMode::Snapshot;
    line.snapshot = { std::move(path), std::move(page), view, dark };
    return line;
}

// The first argument is the program path and is never read as an option. That is why "{
// "--selftest" }" alone is a plain start, and an empty list is accepted too. When two commands
// clash, the error names them in a fixed order, not the order given: "--stop --read" reports
// '--read' and '--stop'.
TEST(CommandLine, ChoosesTheModeFromTheArguments)
{
    // Shared by several cases because a self test drops everything else on the line, snapshot
    // options and commands alike.
    const CommandLine selfTest = mode(LaunchMode::SelfTest);
    const struct
    {
        const char* name;
        std::vector<std::string> arguments;
        CommandLine expected;
    } cases[] = {
        { "no arguments", { "sayloft" }, application() },
        { "empty list", {}, application() },
        { "self test", { "sayloft", "--selftest" }, selfTest },
        { "self test wins over a snapshot", { "sayloft", "--snapshot-dashboard", "x.png", "--selftest" }, selfTest },
        { "self test anywhere", { "sayloft", "--dark", "--selftest", "--page", "Queue" }, selfTest },
        { "snapshot", { "sayloft", "--snapshot-dashboard", "out.png" }, snapshot("out.png") },
        { "first snapshot path wins", { "sayloft", "--snapshot-dashboard", "a.png", "--snapshot-dashboard", "b.png" },
            snapshot("a.png") },
        { "the next argument is the path, whatever it is", { "sayloft", "--snapshot-dashboard", "--dark" },
            snapshot("--dark") },
        { "a value after an equals sign", { "sayloft", "--snapshot-dashboard=e.png", "--page=Queue" },
            snapshot("e.png", "Queue") },
        { "page, setup and dark",
            { "sayloft", "--page", "Voices", "--setup", "--dark", "--snapshot-dashboard", "s.png", "--page", "Queue" },
            snapshot("s.png", "Voices", SnapshotView::Setup, true) },
        { "report", { "sayloft", "--report", "--snapshot-dashboard", "r.png" },
            snapshot("r.png", {}, SnapshotView::Report) },
        { "setup wins over report", { "sayloft", "--report", "--setup", "--snapshot-dashboard", "r.png" },
            snapshot("r.png", {}, SnapshotView::Setup) },
        { "snapshot switches alone start the application, the guide and the dashboard open",
            { "sayloft", "--setup", "--report", "--dark", "--page", "Home" }, opening({ true, "Home" }) },
        { "the guide at start", { "sayloft", "--setup" }, opening({ true, std::nullopt }) },
        { "the dashboard at a page, the first one given", { "sayloft", "--page=Pronunciation", "--page", "Queue" },
            opening({ false, "Pronunciation" }) },
        { "a page the dashboard does not have", { "sayloft", "--page", "queue" }, error("Unknown page 'queue'.") },
        { "a page given to a command changes nothing", { "sayloft", "--page", "Nowhere", "--stop" },
            command(RemoteCommand::Stop) },
        { "the program path is no option", { "--selftest" }, application() },

        { "help", { "sayloft", "--help" }, mode(LaunchMode::Help) },
        { "help, short", { "sayloft", "-h" }, mode(LaunchMode::Help) },
        { "help wins over everything else", { "sayloft", "--selftest", "--stop", "--version", "--help" },
            mode(LaunchMode::Help) },
        { "version", { "sayloft", "--version" }, mode(LaunchMode::Version) },
        { "the whole log in the terminal", { "sayloft", "--verbose" },
            [] {
                // "--verbose" alone keeps the application mode. Only the flag differs from a plain
                // start.
                CommandLine line = application();
                line.verbose = true;
                return line;
            }() },
        { "version, short", { "sayloft", "-v" }, mode(LaunchMode::Version) },
        { "version wins over the self test", { "sayloft", "--selftest", "--version" }, mode(LaunchMode::Version) },

        { "read", { "sayloft", "--read" }, command(RemoteCommand::Read) },
        { "the reading key pressed", { "sayloft", "--read-press" }, command(RemoteCommand::ReadPress) },
        { "the reading key released", { "sayloft", "--read-release" }, command(RemoteCommand::ReadRelease) },
        { "press and release at once", { "sayloft", "--read-press", "--read-release" },
            error("Give one command at a time, not both '--read-press' and '--read-release'.") },
        { "read continuously", { "sayloft", "--read-continuous" }, command(RemoteCommand::ReadContinuous) },
        { "stop", { "sayloft", "--stop" }, command(RemoteCommand::Stop) },
        { "pause or resume", { "sayloft", "--pause-resume" }, command(RemoteCommand::PauseResume) },
        { "dashboard", { "sayloft", "--dashboard" }, command(RemoteCommand::Dashboard) },
        { "settings", { "sayloft", "--settings" }, command(RemoteCommand::Settings) },
        { "the same command twice", { "sayloft", "--stop", "--stop" }, command(RemoteCommand::Stop) },
        { "a command wins over a snapshot", { "sayloft", "--snapshot-dashboard", "x.png", "--stop" },
            command(RemoteCommand::Stop) },
        { "the self test wins over a command", { "sayloft", "--read", "--selftest" }, selfTest },
        { "a command that starts the program", { "sayloft", "--launch", "--dashboard" },
            launching(RemoteCommand::Dashboard) },
        { "launch after the command", { "sayloft", "--read", "--launch" }, launching(RemoteCommand::Read) },
        { "launch alone is a plain start", { "sayloft", "--launch" },
            [] {
                // "--launch" with no command still gives a plain start, but the flag is kept, so
                // the whole-struct comparison below checks it.
                CommandLine line = application();
                line.launch = true;
                return line;
            }() },
        { "launch takes no value", { "sayloft", "--launch=yes", "--settings" },
            error("Unexpected value after '--launch'.") },
        { "launch carries one command only", { "sayloft", "--launch", "--settings", "--dashboard" },
            error("Give one command at a time, not both '--dashboard' and '--settings'.") },
        { "reopen is the channel's, not an option", { "sayloft", "--reopen" }, error("Unknown option 'reopen'.") },

        { "unknown option", { "sayloft", "--loud" }, error("Unknown option 'loud'.") },
        { "unknown short option", { "sayloft", "-x" }, error("Unknown option 'x'.") },
        { "case matters", { "sayloft", "--SELFTEST" }, error("Unknown option 'SELFTEST'.") },
        { "a single dash takes letters", { "sayloft", "-selftest" },
            error("Unknown options: s, e, l, f, t, e, s, t.") },
        { "an unknown option among known ones", { "sayloft", "--stop", "--bogus" }, error("Unknown option 'bogus'.") },
        { "missing value", { "sayloft", "--snapshot-dashboard" },
            error("Missing value after '--snapshot-dashboard'.") },
        { "missing page", { "sayloft", "--snapshot-dashboard", "p.png", "--page" },
            error("Missing value after '--page'.") },
        { "a value where none is taken", { "sayloft", "--selftest=1" }, error("Unexpected value after '--selftest'.") },
        { "a bare argument", { "sayloft", "notes.txt" }, error("Unexpected argument 'notes.txt'.") },
        // The error stays one line, naming the argument with its line ends escaped.
        { "a bare argument holding line ends", { "sayloft", "notes\n.txt\r\n" },
            error("Unexpected argument 'notes\\n.txt\\r\\n'.") },
        { "an unknown option holding a line end", { "sayloft", "--lo\nud" }, error("Unknown option 'lo\\nud'.") },
        { "two commands", { "sayloft", "--stop", "--read" },
            error("Give one command at a time, not both '--read' and '--stop'.") },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const CommandLine parsed = parseCommandLine(entry.arguments);
        // The mode and error are compared first so that a failing case reports them plainly before
        // the full comparison. The full comparison needs CommandLine equality to cover every
        // field.
        EXPECT_EQ(parsed.mode, entry.expected.mode);
        EXPECT_EQ(parsed.error, entry.expected.error);
        EXPECT_EQ(parsed, entry.expected);
    }
}

// The option as the help shows it, and the arguments that give it when parsed.
TEST(CommandLine, TheHelpListsEveryOptionOnALineOfItsOwn)
{
    // Each entry pairs the start of an option's help line with arguments that parse without error.
    // "--snapshot-dashboard" and "--page" need a value after them, or they fail with "Missing
    // value".
    const struct
    {
        const char* shown; // the start of its line, after the indent
        std::vector<std::string> arguments;
    } options[] = {
        { "-h, --help ", { "--help" } },
        { "-v, --version ", { "--version" } },
        { "--verbose ", { "--verbose" } },
        { "--launch ", { "--launch", "--dashboard" } },
        { "--read ", { "--read" } },
        { "--read-press ", { "--read-press" } },
        { "--read-release ", { "--read-release" } },
        { "--read-continuous ", { "--read-continuous" } },
        { "--pause-resume ", { "--pause-resume" } },
        { "--stop ", { "--stop" } },
        { "--dashboard ", { "--dashboard" } },
        { "--settings ", { "--settings" } },
        { "--selftest ", { "--selftest" } },
        { "--snapshot-dashboard <file> ", { "--snapshot-dashboard", "x.png" } },
        { "--page <name> ", { "--page", "Home" } },
        { "--setup ", { "--setup" } },
        { "--report ", { "--report" } },
        { "--dark ", { "--dark" } },
    };
    // Option lines are those that start with two spaces and a dash. The two-space indent is cut
    // off before the prefixes are compared.
    const std::string help = helpText();
    EXPECT_TRUE(help.starts_with("Usage: sayloft [option]\n")) << help;
    std::vector<std::string> optionLines;
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -"))
            optionLines.push_back(line.substr(2));
    }
    // The count must equal the table's size, so the help can neither leave out an option nor list
    // one the table lacks.
    EXPECT_EQ(optionLines.size(), std::size(options)) << help;
    for (const auto& option : options) {
        SCOPED_TRACE(option.shown);
        // Each prefix must start exactly one line. The trailing space in every prefix keeps
        // "--read " from also matching "--read-press" or "--read-continuous".
        const auto count = std::count_if(optionLines.begin(), optionLines.end(),
            [&](const std::string& line) { return line.starts_with(option.shown); });
        EXPECT_EQ(count, 1) << help;
        std::vector<std::string> arguments { "sayloft" };
        arguments.insert(arguments.end(), option.arguments.begin(), option.arguments.end());
        // Parsing each listed option with its arguments shows that the help offers nothing the
        // parser would refuse.
        EXPECT_NE(parseCommandLine(arguments).mode, LaunchMode::Error) << "every listed option is taken";
    }
    // The search starts at 0 here, because every collected line begins with '-'. Single spaces
    // within the names, as in "-h, --help", are not two spaces in a row, so only the gap before a
    // description matches.
    for (const std::string& line : optionLines) {
        // Each has a description after its names.
        EXPECT_NE(line.find("  ", line.find(' ') == 0 ? 1 : 0), std::string::npos) << line;
    }
}

// A copy that hands over to a new one starts it with these arguments: read back, they open the
// same windows with the same log, and nothing else.
TEST(CommandLine, TheArgumentsOfANewCopyReadBackAsTheWindowsItReopens)
{
    // Each case is a verbose flag and the windows to reopen. applicationArguments must turn them
    // into an argument list that parses back to exactly these.
    const struct
    {
        bool verbose;
        StartWindows windows;
    } cases[] = {
        { false, {} },
        { true, {} },
        { false, { true, std::nullopt } },
        { true, { true, "Settings" } },
        { false, { false, "Voices" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.verbose ? "verbose" : "quiet") + (c.windows.setup ? ", guide" : "") + ", "
            + c.windows.page.value_or("no dashboard"));
        std::vector<std::string> arguments { "sayloft" };
        for (const std::string& argument : applicationArguments(c.verbose, c.windows)) {
            arguments.push_back(argument);
        }
        // The expected line is a plain start with the windows and verbose flag set and launch left
        // false. Any extra argument from applicationArguments would show up as a difference.
        CommandLine expected = opening(c.windows);
        expected.verbose = c.verbose;
        EXPECT_EQ(parseCommandLine(arguments), expected);
    }
}

TEST(CommandLine, NamesTheVersionAndTheWayToHelp)
{
    // The macro is joined to the literals around it, so it has to expand to a string literal.
    EXPECT_EQ(versionText(), "sayloft " SAYLOFT_TEST_VERSION "\n");
    // The usage error puts the program name before the message and adds a second line pointing to
    // "--help".
    EXPECT_EQ(usageErrorText("Unknown option 'x'."), "sayloft: Unknown option 'x'.\nTry 'sayloft --help'.\n");
}

TEST(RemoteCommand, EachNameReadsBackAsItsCommand)
{
    // Reopen is listed here even though the parser refuses "--reopen", because the running copy's
    // channel still needs a name for it.
    for (const RemoteCommand command : { RemoteCommand::Reopen, RemoteCommand::Read, RemoteCommand::ReadPress,
             RemoteCommand::ReadRelease, RemoteCommand::ReadContinuous, RemoteCommand::Stop,
             RemoteCommand::PauseResume, RemoteCommand::Dashboard, RemoteCommand::Settings }) {
        const std::string_view name = toString(command);
        SCOPED_TRACE(std::string(name));
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(remoteCommandFromString(name), command);
        // A request is tried with no start time, with zero, and with a time that has a fractional
        // part. Since it must read back equal, toLine has to keep 86400.123456 to its sixth
        // decimal.
        for (const std::optional<double> startedAt : { std::optional<double>(), std::optional<double>(0.0),
                 std::optional<double>(86400.123456) }) {
            const RemoteRequest request { command, startedAt };
            EXPECT_EQ(remoteRequestFromLine(toLine(request)), request) << toLine(request);
        }
    }
    // Names match exactly. Upper case, a trailing space or line end, an empty name and an unknown
    // word are all refused.
    for (const char* other : { "", "READ", "read ", "quit", "reopen\n" }) {
        EXPECT_EQ(remoteCommandFromString(other), std::nullopt) << other;
    }
    // A start time that is no plain number of seconds makes the whole line no command.
    for (const char* other : { "read-press ", "read-press x", "read-press 1.5x", "read-press -1", "read-press nan",
             "read-press inf", "read-press 1.5 2", "quit 1.5" }) {
        EXPECT_EQ(remoteRequestFromLine(other), std::nullopt) << other;
    }
}

// The reading key's commands are timed from the kernel's record of when the process was made: on
// the uptime clock, before main() began and not long before it; a main() time earlier than the
// record (no such record to trust) is kept.
TEST(QuickCommand, TheProcessStartIsTheKernelsRecordOnTheUptimeClock)
{
    // uptimeNow must read the same clock as SteadyClock. A second of slack covers the gap between
    // the two calls.
    const double now = SteadyClock().now();
    EXPECT_NEAR(QuickCommand::uptimeNow(), now, 1.0) << "the clock SteadyClock reads";
    // Given main()'s time as now, the start comes from the kernel's record. The record can be no
    // later than now and, for this test run, within ten minutes of it.
    const double started = QuickCommand::processStartTime(now);
    EXPECT_LE(started, now);
    EXPECT_GT(started, now - 600.0) << "this test's process began within the last ten minutes";
    // A main() time an hour before now is earlier than the kernel's record, so it is returned
    // unchanged.
    EXPECT_EQ(QuickCommand::processStartTime(now - 3600.0), now - 3600.0);

    // A process just made whose main() began a second later, as a binding's program loading on a
    // busy machine: timed from when it was made, not from main().
    int channel[2] = { -1, -1 };
    // The child passes its two readings back through this pipe, because the fork gives it its own
    // memory.
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reads its own uptime and claims main() began a second later. _exit ends it without
    // running the test framework's exit handlers a second time.
    if (child == 0) {
        const double childNow = QuickCommand::uptimeNow();
        const double times[2] = { childNow, QuickCommand::processStartTime(childNow + 1.0) };
        const bool sent = ::write(channel[1], times, sizeof times) == ssize_t(sizeof times);
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    double times[2] = { 0.0, 0.0 };
    const ssize_t got = ::read(channel[0], times, sizeof times);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is checked only after waitpid, so the child is reaped even when the read came up short.
    ASSERT_EQ(got, ssize_t(sizeof times));
    const auto [childNow, made] = times;
    // The start returned is at or before the child's own reading, not the later time it passed in,
    // so the kernel's record was used.
    EXPECT_LE(made, childNow) << "the kernel's record, before main() began";
}

// A reading command that finds no running copy says why: none runs, or there is no private runtime
// folder to find one in (what is wrong with it named); with leave to start, nothing is said and the
// caller starts the program. Each case runs in a child of its own, with its own environment and its
// standard error read back.
TEST(QuickCommand, SaysWhyNoRunningCopyWasFound)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString open = home.filePath("open");
    const QString empty = home.filePath("empty");
    for (const QString& folder : { open, empty })
        ASSERT_TRUE(QDir().mkpath(folder));
    // Read and execute for others make this folder not private to the user, which deliver reports
    // as a reason.
    ASSERT_TRUE(QFile::setPermissions(
        open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // Owner-only permissions make this a private runtime folder with nothing listening in it.
    ASSERT_TRUE(QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    constexpr int kMayStart = 100; // the child's status when deliver() left the start to the caller
    const struct
    {
        const char* name;
        std::optional<std::string> folder; // XDG_RUNTIME_DIR; unset when absent
        bool mayStart;
        int status;
        std::string error;
        std::string program = "sayloft"; // the program whose lines they are
    } cases[] = {
        { "unset", std::nullopt, false, 1, "sayloft: cannot reach a running Sayloft: XDG_RUNTIME_DIR is not set.\n" },
        { "open to others", open.toStdString(), false, 1,
            "sayloft: cannot reach a running Sayloft: the runtime folder " + open.toStdString()
                + " (XDG_RUNTIME_DIR) is not private to this user.\n" },
        { "nobody listens", empty.toStdString(), false, 1,
            "sayloft: Sayloft is not running; start it first (run sayloft without options).\n" },
        { "unset, may start", std::nullopt, true, kMayStart, "" },
        { "nobody listens, may start", empty.toStdString(), true, kMayStart, "" },
        { "the sender, nobody listens", empty.toStdString(), false, 1,
            "sayloft-send: Sayloft is not running; start it first (run sayloft without options).\n",
            "sayloft-send" },
    };
    // With leave to start, nothing is printed and deliver returns no status. The child maps that
    // to kMayStart, which keeps it apart from the status 1 of a refusal.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int channel[2] = { -1, -1 };
        ASSERT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child's standard error goes into the pipe, and its environment is changed only
        // within its own process, so the cases do not disturb each other or the test runner.
        if (child == 0) {
            ::dup2(channel[1], STDERR_FILENO);
            ::close(channel[0]);
            ::close(channel[1]);
            if (c.folder)
                ::setenv("XDG_RUNTIME_DIR", c.folder->c_str(), 1);
            else
                ::unsetenv("XDG_RUNTIME_DIR");
            // The start time 0.0 and the program name are passed on. The program name is the
            // prefix the error lines begin with.
            const std::optional<int> status = QuickCommand::deliver(RemoteCommand::Read, 0.0, c.mayStart, c.program);
            ::_exit(status.value_or(kMayStart));
        }
        ::close(channel[1]);
        std::string error;
        char buffer[512];
        // The read ends at end of file. That comes when the child exits, because the parent closed
        // its own write end just before.
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
            error.append(buffer, std::size_t(got));
        ::close(channel[0]);
        int status = 0;
        // waitpid must return this child and the child must have exited normally. Only then does
        // the exit status have a meaning.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        EXPECT_EQ(error, c.error);
    }
}

// The quick path takes a reading command only alone; everything else goes the usual way (the
// program) or is refused with one line naming it (the sender), its help on standard output.
TEST(QuickCommand, TakesAReadingCommandAloneAndTheSenderNamesWhatItDoesNotTake)
{
    const struct
    {
        std::vector<std::string> arguments;
        bool quick;
        QuickCommand::Refusal refusal;
    } cases[] = {
        { { "--read", "--launch" }, false,
            { 2, "sayloft-send: Unknown option 'launch'; it takes one of --read, --read-press or --read-release.\n" } },
        { { "--stop" }, false,
            { 2, "sayloft-send: Unknown option 'stop'; it takes one of --read, --read-press or --read-release.\n" } },
        { { "read-press" }, false,
            { 2,
                "sayloft-send: Unknown option 'read-press'; it takes one of --read, --read-press or "
                "--read-release.\n" } },
        { { "--read-pressed" }, false,
            { 2,
                "sayloft-send: Unknown option 'read-pressed'; it takes one of --read, --read-press or "
                "--read-release.\n" } },
        { {}, false, { 2, "sayloft-send: Missing option: --read, --read-press or --read-release.\n" } },
    };
    // Every case here is refused: a non-reading command, "--launch" next to a reading, a bare
    // word, a misspelt option, or nothing at all. So run takes none of them, and senderRefusal
    // gives status 2 with one line naming the problem.
    for (const auto& c : cases) {
        std::vector<std::string> line { "sayloft-send" };
        line.insert(line.end(), c.arguments.begin(), c.arguments.end());
        // argv points into the strings of line, so line must outlive every use of argv below.
        std::vector<char*> argv;
        for (std::string& argument : line)
            argv.push_back(argument.data());
        SCOPED_TRACE(c.arguments.empty() ? "nothing" : c.arguments.front());
        // run returns a value only when it handled the command on the quick path.
        EXPECT_EQ(QuickCommand::run(int(argv.size()), argv.data(), 0.0, QuickCommand::kSenderName).has_value(), c.quick);
        EXPECT_EQ(QuickCommand::senderRefusal(int(argv.size()), argv.data()), c.refusal);
    }
    std::string help[] = { "sayloft-send", "--help" };
    char* helpArgv[] = { help[0].data(), help[1].data() };
    // Help is not an error. It gives status 0 and text that lists the three reading options.
    const QuickCommand::Refusal answer = QuickCommand::senderRefusal(2, helpArgv);
    EXPECT_EQ(answer.status, 0);
    for (const char* option : { "--read ", "--read-press ", "--read-release " })
        EXPECT_NE(answer.text.find(option), std::string::npos) << answer.text;
}

// Desktop bindings run the sender where it was installed beside the program, a file that may be run;
// else the program itself, so that a binding always works.
TEST(QuickCommand, BindingsRunTheSenderBesideTheProgramWhereItIsThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string program = folder.filePath(QStringLiteral("sayloft")).toStdString();
    const QString sender = folder.filePath(QStringLiteral("sayloft-send"));
    // With no sender beside it, the program path comes back as given. An empty path and a bare
    // name with no folder also come back unchanged, since there is no folder to look in.
    EXPECT_EQ(QuickCommand::bindingProgram(program), program) << "no sender";
    EXPECT_EQ(QuickCommand::bindingProgram(""), "");
    EXPECT_EQ(QuickCommand::bindingProgram("sayloft"), "sayloft") << "no folder to look in";

    // The new empty file has no execute permission, so it is passed over until the owner may run
    // it.
    QFile file(sender);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(QuickCommand::bindingProgram(program), program) << "a sender that may not be run";
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    EXPECT_EQ(QuickCommand::bindingProgram(program), sender.toStdString());

    ASSERT_TRUE(file.remove());
    // A folder with the sender's name is passed over even though folders carry execute bits. The
    // entry has to be a file.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("sayloft-send")));
    EXPECT_EQ(QuickCommand::bindingProgram(program), program) << "a folder of that name";
}

// A copy that a desktop action started opens the window asked for; a reading asked for reads
// nothing (the pointer was on the launcher's menu) and only a notice says why.
TEST(CommandMode, AtStartTheWindowsOpenAndTheReadingsSayWhyNothingWasRead)
{
    // Window commands are carried out. Reading commands are dropped, and only Read, ReadPress and
    // ReadContinuous bring a notice. ReadRelease, Stop and PauseResume are dropped without a word.
    const struct
    {
        RemoteCommand command;
        std::optional<RemoteCommand> carriedOut;
        bool notice;
    } cases[] = {
        { RemoteCommand::Dashboard, RemoteCommand::Dashboard, false },
        { RemoteCommand::Settings, RemoteCommand::Settings, false },
        { RemoteCommand::Reopen, RemoteCommand::Reopen, false },
        { RemoteCommand::Read, std::nullopt, true },
        { RemoteCommand::ReadPress, std::nullopt, true },
        { RemoteCommand::ReadRelease, std::nullopt, false },
        { RemoteCommand::ReadContinuous, std::nullopt, true },
        { RemoteCommand::Stop, std::nullopt, false },
        { RemoteCommand::PauseResume, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.command)));
        // The answer carries an optional command to carry out, plus a notice title and text that
        // are both empty when nothing is said.
        const CommandMode::StartAnswer answer = CommandMode::answerAtStart(c.command);
        EXPECT_EQ(answer.carryOut, c.carriedOut);
        EXPECT_EQ(!answer.noticeTitle.isEmpty(), c.notice);
        EXPECT_EQ(!answer.noticeText.isEmpty(), c.notice);
        if (c.notice) {
            // Each notice text has to mention "not running".
            EXPECT_TRUE(answer.noticeText.contains(QStringLiteral("not running"))) << answer.noticeText.toStdString();
        }
    }
}

} // namespace
} // namespace sayloft
