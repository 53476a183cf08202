// The PRIMARY selection of real xterms on the suite's private X server: a double-clicked word is
// handed over only to a request for the window (or the process) that owns it.
#include "capture/X11WindowSelection.h"

#include "ChildProcess.h"
#include "ScriptedSelectionOwner.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace sayloft {
namespace {

using test::ChildProcess;

// xterm's default font has cells of 6 × 13 pixels inside a border of 2; with no window manager on
// the server, a window stays where its geometry puts it.
constexpr int kCellWidth = 6;
constexpr int kCellHeight = 13;
constexpr int kBorder = 2;

// The output of xdotool; nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// How xterm is started to sit at the top-left corner `y` pixels down, showing one line of text.
ChildProcess::Options terminalShowing(int y, const std::string& line)
{
    ChildProcess::Options options;
    options.arguments = { "-geometry", "80x4+0+" + std::to_string(y), "-e", "sh", "-c",
        "printf '%s' '" + line + "'; exec sleep 600" };
    return options;
}

// An xterm at the top-left corner `y` pixels down, showing one line of text.
struct Terminal
{
    Terminal(int y, const std::string& line)
        : process("xterm", terminalShowing(y, line))
        , top(y)
    {
        // xdotool waits until xterm shows its window.
        const auto found = xdotool({ QStringLiteral("search"), QStringLiteral("--sync"),
            QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(process.pid()) });
        if (process.error().empty() && found && !found->isEmpty())
            window = found->split(u'\n').first().toUInt();
    }

    // Double-clicks the word that starts at `column` of the first row.
    bool doubleClick(int column) const
    {
        const int x = kBorder + column * kCellWidth + kCellWidth / 2;
        const int y = top + kBorder + kCellHeight / 2;
        return xdotool({ QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
                           QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                           QStringLiteral("80"), QStringLiteral("1") })
            .has_value();
    }

    std::int32_t pid() const { return std::int32_t(process.pid()); }

    ChildProcess process;
    int top;
    std::uint32_t window = 0;
};

TEST(X11WindowSelectionTest, TheSelectionIsHandedOnlyToItsOwnersWindowOrProcess)
{
    Terminal first(0, "The harbour opens at dawn");
    Terminal second(200, "Lanterns along the sea wall");
    ASSERT_NE(first.window, 0U) << first.process.error();
    ASSERT_NE(second.window, 0U) << second.process.error();
    X11WindowSelection selection;

    // Nothing is selected yet.
    EXPECT_EQ(QCoro::waitFor(selection.selectedText(first.window, first.pid())), std::nullopt);

    ASSERT_TRUE(first.doubleClick(4));
    std::optional<std::u16string> word;
    QElapsedTimer timer;
    timer.start();
    while (!word && timer.elapsed() < 10000)
        word = QCoro::waitFor(selection.selectedText(first.window, first.pid()));
    EXPECT_EQ(word, u"harbour");

    struct Case
    {
        const char* what;
        std::uint32_t window;
        std::int32_t pid;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        { "owner's window and process", first.window, first.pid(), u"harbour" },
        { "owner's process, another window", second.window, first.pid(), u"harbour" },
        { "owner's window, another process", first.window, second.pid(), u"harbour" },
        { "another program's window", second.window, second.pid(), std::nullopt },
        { "no window", 0, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QCoro::waitFor(selection.selectedText(c.window, c.pid)), c.expected);
    }

    // The other terminal takes the selection over: the first one's is gone with it.
    ASSERT_TRUE(second.doubleClick(9));
    timer.restart();
    while (QCoro::waitFor(selection.selectedText(first.window, first.pid())) && timer.elapsed() < 10000) { }
    EXPECT_EQ(QCoro::waitFor(selection.selectedText(first.window, first.pid())), std::nullopt);
    EXPECT_EQ(QCoro::waitFor(selection.selectedText(second.window, second.pid())), u"along");
}

// An owner that answers a request late, when a later request comes: its late answer belongs to the
// request that gave up on it, never to the one that is waiting now, whatever it holds. The late
// text may even land in its property after the text of the request it comes with, before that
// request is told its answer is there: were properties taken in turn from a few, the request
// asking then could be reading the very property the late answer names.
TEST(X11WindowSelectionTest, ALateAnswerIsNeverTheAnswerToALaterRequest)
{
    using LateWrite = test::ScriptedSelectionOwner::LateWrite;
    struct Case
    {
        const char* what;
        std::optional<std::string> earlier; // what the window asked first hands over
        std::optional<std::string> current; // what the window asked now hands over
        int later; // the late answer comes with this request after the one it belongs to
        LateWrite write;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        { "another window's late text, the current owner refusing", "from the first", std::nullopt, 1, LateWrite::First,
            std::nullopt },
        { "another window's late text, the current owner answering", "from the first", "from the second", 1,
            LateWrite::First, u"from the second" },
        { "a late refusal, the current owner answering", std::nullopt, "from the second", 1, LateWrite::First,
            u"from the second" },
        { "late text after the current text, with the next request", "from the first", "from the second", 1,
            LateWrite::Amid, u"from the second" },
        { "late text after the current text, three requests later", "from the first", "from the second", 3,
            LateWrite::Amid, u"from the second" },
        { "late text after the current text, four requests later", "from the first", "from the second", 4,
            LateWrite::Amid, u"from the second" },
        { "late text after the current text, five requests later", "from the first", "from the second", 5,
            LateWrite::Amid, u"from the second" },
        { "late text after the current text, eight requests later", "from the first", "from the second", 8,
            LateWrite::Amid, u"from the second" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedSelectionOwner owner;
        ASSERT_TRUE(owner.isOpen());
        const std::uint32_t first = owner.createWindow();
        const std::uint32_t second = owner.createWindow();
        ASSERT_NE(first, 0U);
        ASSERT_NE(second, 0U);
        X11WindowSelection selection;

        owner.own(first, c.earlier);
        owner.holdNextRequest(c.later, c.write);
        EXPECT_EQ(QCoro::waitFor(selection.selectedText(first, 0)), std::nullopt) << "the owner held the request";

        owner.own(second, c.current);
        // Up to the request the late answer comes with, and once after it.
        for (int asked = 1; asked <= c.later + 1; ++asked) {
            SCOPED_TRACE("request " + std::to_string(asked) + " after the held one");
            EXPECT_EQ(QCoro::waitFor(selection.selectedText(second, 0)), c.expected);
        }
    }
}

} // namespace
} // namespace sayloft
