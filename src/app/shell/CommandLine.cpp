/*
 * Turns the process arguments into a CommandLine with QCommandLineParser, and writes the help from
 * the same option table. sections() is the one list of options: parseCommandLine() registers every
 * entry in it, and helpText() lays the same entries out in aligned columns. kCommands supplies the
 * remote commands to that table and to the check that only one is given. applicationArguments()
 * builds arguments that parseCommandLine() reads back into the same StartWindows.
 */
#include "shell/CommandLine.h"

#include "dashboard/DashboardNav.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <array>

#ifndef SAYLOFT_VERSION
#error "SAYLOFT_VERSION is the project's version; the build sets it"
#endif

namespace sayloft {

namespace {

// One option as the parser takes it and as the help shows it.
struct OptionSpec
{
    QStringList names;
    QString valueName; // empty for a switch
    QString description;
};

// The commands to the running copy, each under its channel name.
struct CommandSpec
{
    // Its option name is toString() of the command, so the enum's names are what the user types
    // after "--".
    RemoteCommand command;
    const char* description;
};

// The array order is the order the help lists the commands, and the order in which the "one
// command at a time" error names two of them; RemoteCommand::Reopen has no entry, so no option
// gives it.
constexpr std::array<CommandSpec, 8> kCommands { {
    { RemoteCommand::Read,
        "Read the highlight, else the text at the pointer, in the running Sayloft; while a reading goes on, "
        "stop it instead" },
    { RemoteCommand::ReadPress,
        "The reading key went down: for a desktop binding run as the key is pressed (with --read-release, "
        "hold to read, double tap to read on)" },
    { RemoteCommand::ReadRelease, "The reading key came up: for a desktop binding run as the key is released" },
    { RemoteCommand::ReadContinuous, "Read on from the pointer until stopped, as a double tap of the reading key" },
    { RemoteCommand::PauseResume, "Pause the reading, or resume it when it is paused" },
    { RemoteCommand::Stop, "Stop the reading" },
    { RemoteCommand::Dashboard, "Open the dashboard of the running Sayloft" },
    { RemoteCommand::Settings, "Open the settings of the running Sayloft" },
} };

// An argument named in the one-line error: its line ends written as \n and \r, so that the message
// stays one line whatever the argument holds.
QString escapedLineEnds(QString text)
{
    // A newline inside an argument becomes the two characters backslash and n, so "a\nb" is shown
    // as a\nb on one line.
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n")).replace(QLatin1Char('\r'), QLatin1String("\\r"));
}

QString optionName(RemoteCommand command)
{
    const std::string_view name = toString(command);
    // The view's size is passed along because a string_view need not end in a null character.
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The help's sections, in the order it lists them.
struct Section
{
    QString title;
    std::vector<OptionSpec> options;
};

// Built anew on each call; parseCommandLine() and helpText() each call it once.
std::vector<Section> sections()
{
    // The commands form a section of their own, listed between the general options and the modes
    // without a display.
    Section commands { QStringLiteral("Commands to the Sayloft that runs (it must be running):"), {} };
    for (const CommandSpec& spec : kCommands) {
        commands.options.push_back({ { optionName(spec.command) }, {}, QString::fromUtf8(spec.description) });
    }
    return {
        { QStringLiteral("Options:"),
            {
                { { QStringLiteral("h"), QStringLiteral("help") }, {}, QStringLiteral("Show this help and exit") },
                { { QStringLiteral("v"), QStringLiteral("version") }, {}, QStringLiteral("Show the version and exit") },
                { { QStringLiteral("verbose") }, {},
                    QStringLiteral("Print every line of the program's log to the terminal, not only its errors") },
                { { QStringLiteral("launch") }, {},
                    QStringLiteral("With a command: start Sayloft when it is not running instead of failing "
                                   "(the desktop entry's actions use it)") },
                { { QStringLiteral("setup") }, {},
                    QStringLiteral("Open the setup guide at start; with --snapshot-dashboard: render the setup "
                                   "guide instead") },
                { { QStringLiteral("page") }, QStringLiteral("name"),
                    QStringLiteral("Open the dashboard at this page at start (Home, Queue, Voices, Pronunciation, "
                                   "Settings); with --snapshot-dashboard: the page rendered") },
            } },
        commands,
        { QStringLiteral("Modes that need no display:"),
            {
                { { QStringLiteral("selftest") }, {},
                    QStringLiteral("Run the self test and exit with its result (0: passed)") },
                { { QStringLiteral("snapshot-dashboard") }, QStringLiteral("file"),
                    QStringLiteral("Render the dashboard off screen into a PNG file and exit") },
                { { QStringLiteral("report") }, {},
                    QStringLiteral("With --snapshot-dashboard: render the problem report form instead") },
                { { QStringLiteral("dark") }, {}, QStringLiteral("With --snapshot-dashboard: the dark appearance") },
            } },
    };
}

// "-h, --help" or "--page <name>".
QString displayedNames(const OptionSpec& option)
{
    QStringList names;
    for (const QString& name : option.names) {
        // A one-letter name takes one dash and a longer one takes two: { "h", "help" } shows as
        // "-h, --help".
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    }
    QString shown = names.join(QStringLiteral(", "));
    // Only an option that takes a value shows it: "page" with value name "name" becomes "--page
    // <name>".
    if (!option.valueName.isEmpty()) {
        shown += QStringLiteral(" <") + option.valueName + QLatin1Char('>');
    }
    return shown;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    QCommandLineParser parser;
    // Under this mode "-hv" means -h and -v, and a word such as "-help" is read as the letters h,
    // e, l and p, so it fails on the unknown -e.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // An option after a bare argument is still an option; the bare argument itself is then
    // rejected below.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    for (const Section& section : sections()) {
        for (const OptionSpec& option : section.options) {
            parser.addOption(QCommandLineOption(option.names, option.description, option.valueName));
        }
    }
    QStringList list;
    // The parser takes the first entry for the program path; an empty list has none to skip.
    list << (arguments.empty() ? QStringLiteral("sayloft") : QString::fromStdString(arguments.front()));
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        list << QString::fromStdString(arguments[i]);
    }

    CommandLine result;
    // Every fault goes through here, so the mode becomes Error together with the one-line message.
    const auto fail = [&result](const QString& error) {
        result.mode = LaunchMode::Error;
        result.error = error.toStdString();
        return result;
    };
    // Parsing fails on an unknown option, and on an option given without the value it needs, as
    // "--page" on its own.
    if (!parser.parse(list)) {
        // The parser's own text names the option ("Unknown option 'x'.", "Missing value after '--page'.");
        // only a line end inside the option it names can make it longer than a line.
        return fail(escapedLineEnds(parser.errorText()));
    }
    // Only the first stray argument is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        return fail(QStringLiteral("Unexpected argument '%1'.")
                        .arg(escapedLineEnds(parser.positionalArguments().constFirst())));
    }
    std::vector<RemoteCommand> commands;
    // Commands are gathered in kCommands order, not in the order they were typed; the same command
    // given twice counts once, because isSet() is asked once per option.
    for (const CommandSpec& spec : kCommands) {
        if (parser.isSet(optionName(spec.command)))
            commands.push_back(spec.command);
    }
    if (commands.size() > 1) {
        return fail(QStringLiteral("Give one command at a time, not both '--%1' and '--%2'.")
                        .arg(optionName(commands[0]), optionName(commands[1])));
    }

    // Read before the mode is chosen, so they are filled in for every mode that does not fail.
    result.verbose = parser.isSet(QStringLiteral("verbose"));
    result.launch = parser.isSet(QStringLiteral("launch"));
    // The chain sets the precedence: "--help --selftest" shows the help, and a command wins over
    // "--snapshot-dashboard".
    if (parser.isSet(QStringLiteral("help"))) {
        result.mode = LaunchMode::Help;
    } else if (parser.isSet(QStringLiteral("version"))) {
        result.mode = LaunchMode::Version;
    } else if (parser.isSet(QStringLiteral("selftest"))) {
        result.mode = LaunchMode::SelfTest;
    } else if (!commands.empty()) {
        result.mode = LaunchMode::Command;
        result.command = commands.front();
    } else if (parser.isSet(QStringLiteral("snapshot-dashboard"))) {
        result.mode = LaunchMode::Snapshot;
        // The option takes a value, so once it is set at least one value is there; a second
        // "--snapshot-dashboard" is ignored.
        result.snapshot.outputPath = parser.values(QStringLiteral("snapshot-dashboard")).constFirst().toStdString();
        // The snapshot's page name is passed on as typed; only the application branch below looks
        // it up.
        if (parser.isSet(QStringLiteral("page")))
            result.snapshot.page = parser.values(QStringLiteral("page")).constFirst().toStdString();
        // "--setup" is tested first, so it wins when "--report" is given as well.
        if (parser.isSet(QStringLiteral("setup")))
            result.snapshot.view = SnapshotView::Setup;
        else if (parser.isSet(QStringLiteral("report")))
            result.snapshot.view = SnapshotView::Report;
        result.snapshot.dark = parser.isSet(QStringLiteral("dark"));
    } else {
        // In application mode "--report" and "--dark" are accepted but left unread.
        result.windows.setup = parser.isSet(QStringLiteral("setup"));
        if (parser.isSet(QStringLiteral("page"))) {
            const QString page = parser.values(QStringLiteral("page")).constFirst();
            // An unknown name fails here, so a tray application never starts with a page it cannot
            // open.
            if (!DashboardNav::pageFromName(page)) {
                return fail(QStringLiteral("Unknown page '%1'.").arg(escapedLineEnds(page)));
            }
            // The name is kept exactly as typed, not as DashboardNav would spell it.
            result.windows.page = page.toStdString();
        }
    }
    return result;
}

std::vector<std::string> applicationArguments(bool verbose, const StartWindows& windows)
{
    // For example, verbose with setup and page "Queue" gives "--verbose", "--setup" and
    // "--page=Queue"; nothing set gives an empty list.
    std::vector<std::string> arguments;
    if (verbose) {
        arguments.emplace_back("--verbose");
    }
    if (windows.setup) {
        arguments.emplace_back("--setup");
    }
    if (windows.page) {
        // One argument: a page name can never be taken for an option of its own.
        arguments.push_back("--page=" + *windows.page);
    }
    return arguments;
}

std::string helpText()
{
    const std::vector<Section> all = sections();
    // The widest shown name over all sections, so the descriptions of every section start in the
    // same column.
    qsizetype width = 0;
    for (const Section& section : all) {
        for (const OptionSpec& option : section.options)
            width = std::max(width, displayedNames(option).size());
    }
    // The usage lines come before every section, and each section title follows a blank line.
    QString text = QStringLiteral("Usage: sayloft [option]\n"
                                  "Reads text aloud from any application. Without an option it starts in the tray,\n"
                                  "or opens the dashboard of the Sayloft that already runs.\n");
    for (const Section& section : all) {
        text += QLatin1Char('\n') + section.title + QLatin1Char('\n');
        for (const OptionSpec& option : section.options) {
            // One line each, however long: scripts and the manual page read the list line by line.
            text += QStringLiteral("  ") + displayedNames(option).leftJustified(width) + QStringLiteral("  ")
                + option.description + QLatin1Char('\n');
        }
    }
    return text.toStdString();
}

std::string versionText()
{
    // SAYLOFT_VERSION is pasted in as a string literal; the #error above stops the build without
    // it.
    return std::string("sayloft ") + SAYLOFT_VERSION + "\n";
}

std::string usageErrorText(const std::string& error)
{
    // Given "Unknown page 'x'." this yields "sayloft: Unknown page 'x'." and the hint line, each
    // ending in a newline.
    return "sayloft: " + error + "\nTry 'sayloft --help'.\n";
}

} // namespace sayloft
