// Holding the reading key reads a real application aloud: the coordinator on the desktop services
// of a private X server and accessibility bus, the keys and the pointer driven by xdotool.

#include "AXTestValues.h"
#include "AtSpiTestSession.h"
#include "DesktopReader.h"
#include "PlainPage.h"
#include "TestDisplay.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "coordinator/DevTrigger.h"
#include "defaults/Defaults.h"
#include "hotkeys/X11GlobalHotkeys.h"
#include "ocr/RenderedPage.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>

namespace sayloft::test {
namespace {

// The long document of our Qt test window, as it builds it.
QString qtWindowDocument(int characters)
{
    // Each paragraph is "Paragraph N. " (13 characters), up to four copies of this 66-character
    // sentence and a line break. A full first paragraph is therefore 13 + 4 × 66 + 1 = 278
    // characters, and "Paragraph 2." starts at offset 278.
    const QString sentence = QStringLiteral("Reading goes on from the pointed word through the whole document. ");
    QString text;
    int paragraph = 0;
    while (text.size() < characters) {
        text += QStringLiteral("Paragraph %1. ").arg(++paragraph);
        // Near the limit fewer sentences are added; the final truncate can then cut the text
        // mid-word.
        for (int i = 0; i < 4 && text.size() < characters; ++i)
            text += sentence;
        text += QLatin1Char('\n');
    }
    text.truncate(characters);
    return text;
}

// Paragraphs are separated by blank lines; the first line is 57 characters, so "Rivers" begins at
// offset 59.
const QString kZenityText = QStringLiteral("Apples grow on the old tree behind the barn every autumn.\n\n"
                                           "Rivers carry the melted snow down to the quiet valley towns.\n\n"
                                           "Lanterns light the harbour when the fishing boats come home.\n");

// The screen centre of the character at `offset` in the first text area of process `pid`.
std::optional<ScreenPoint> characterInTextArea(std::int64_t pid, std::int64_t offset)
{
    AtSpiAccessibilityBackend backend;
    std::optional<ScreenPoint> point;
    // Retries until the application exposes a text area whose character box has a width; a
    // zero-width box counts as no answer. Each attempt visits at most 2000 elements.
    AtSpiTestSession::waitUntil([&] {
        const auto area = findFirst(
            backend.applicationElement(std::int32_t(pid)),
            [](const AXElement& e) { return textIn(e.attribute("AXRole")) == u"AXTextArea"; }, 2000);
        if (!area)
            return false;
        // Asks for the box of one UTF-16 code unit at `offset`.
        const auto bounds = area->parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { offset, 1 }));
        if (bounds.ok() && bounds.value().as<ScreenRect>() && bounds.value().as<ScreenRect>()->width() > 0) {
            const ScreenRect& rect = *bounds.value().as<ScreenRect>();
            point = ScreenPoint { rect.midX(), rect.midY() };
        }
        return point.has_value();
    });
    return point;
}

// An application to read, with the pointer placed on the first word of its second paragraph.
struct PointedDocument
{
    std::unique_ptr<TestProgram> program;
    // Holds the temporary file, which QTemporaryFile deletes when destroyed, for as long as the
    // program reading it runs.
    std::unique_ptr<QTemporaryFile> file;
    // -1 marks that no point was found; the tests check x >= 0 before using it.
    ScreenPoint pointer { -1, -1 };
    QString secondParagraphStart; // what the reading must begin with
    QString firstParagraphMark; // words only the first paragraph holds
};

using DocumentStarter = std::function<PointedDocument(AtSpiTestSession&)>;

// Any length covering the first two paragraphs gives the same offset for "Paragraph 2.", so 10000
// also serves windows built with fewer characters, such as 800. The pointer goes to offset 278 +
// 1, inside the word "Paragraph", not on its first edge.
PointedDocument qtWindowDocumentAt(AtSpiTestSession& session, const QStringList& arguments)
{
    PointedDocument document;
    document.program = session.startQtWindow(arguments);
    if (!document.program)
        return document;
    // The second paragraph begins after "Paragraph 1. ", four sentences and a line break.
    const int secondParagraph = qtWindowDocument(10000).indexOf(QStringLiteral("Paragraph 2."));
    document.pointer = document.program->pointAt(QStringLiteral("documentTextEdit"), secondParagraph + 1)
                           .value_or(ScreenPoint { -1, -1 });
    document.secondParagraphStart = QStringLiteral("Paragraph 2.");
    document.firstParagraphMark = QStringLiteral("Paragraph 1.");
    return document;
}

PointedDocument qtWindow(AtSpiTestSession& session)
{
    return qtWindowDocumentAt(session, {});
}

PointedDocument zenity(AtSpiTestSession& session)
{
    PointedDocument document;
    document.file = std::make_unique<QTemporaryFile>();
    if (!document.file->open())
        return document;
    document.file->write(kZenityText.toUtf8());
    // Flushed before zenity starts, so the file it opens already holds the whole text.
    document.file->flush();
    document.program = session.startZenity(document.file->fileName());
    if (!document.program)
        return document;
    const std::int64_t second = kZenityText.indexOf(QStringLiteral("Rivers"));
    // Offset 60 lands on the "i" of "Rivers", inside the paragraph's first word.
    document.pointer = characterInTextArea(document.program->pid(), second + 1).value_or(ScreenPoint { -1, -1 });
    document.secondParagraphStart = QStringLiteral("Rivers carry the melted snow");
    document.firstParagraphMark = QStringLiteral("Apples");
    return document;
}

QStringList arguments(const ScreenPoint& point)
{
    // Screen coordinates are truncated to whole pixels for xdotool.
    return { QStringLiteral("mousemove"), QString::number(int(point.x)), QString::number(int(point.y)) };
}

// A tap, then a second press and its release within the double-tap window: the reading latches.
bool doubleTap()
{
    // Press and release, a 0.1 s pause, then a second press held for 0.05 s before its release.
    return xdotool(
        { QStringLiteral("keydown"), QStringLiteral("grave"), QStringLiteral("keyup"), QStringLiteral("grave"),
            QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("keydown"), QStringLiteral("grave"),
            QStringLiteral("sleep"), QStringLiteral("0.05"), QStringLiteral("keyup"), QStringLiteral("grave") });
}

QString joined(const std::vector<std::string>& texts)
{
    QStringList parts;
    for (const std::string& text : texts)
        parts.append(QString::fromStdString(text));
    // Joining the chunks and splitting them again makes chunk boundaries and spacing irrelevant:
    // ["a b", " c"] becomes "a b c".
    return wordsOf(parts.join(QLatin1Char(' '))).join(QLatin1Char(' '));
}

// The statuses a reader went through, for a failure's message.
std::string statesOf(const DesktopReader& reader)
{
    // Gives for example "statuses: [Stopped]".
    std::string seen = "statuses:";
    for (const std::string& state : reader.states())
        seen += " [" + state + "]";
    return seen;
}

class HoldToRead : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fresh session for every test; a failed ASSERT in SetUp skips the test body.
        session = std::make_unique<AtSpiTestSession>();
        ASSERT_TRUE(session->error().isEmpty()) << session->error().toStdString();
    }

    std::unique_ptr<DesktopReader> startReader(DesktopReader::Options options = {})
    {
        auto reader = std::make_unique<DesktopReader>(options);
        // EXPECT rather than ASSERT, so the helper still returns the reader; hot keys are
        // registered only when setup succeeded, and each test asserts the error itself.
        EXPECT_TRUE(reader->error().isEmpty()) << reader->error().toStdString();
        if (reader->error().isEmpty())
            reader->registerHotkeys();
        return reader;
    }

    std::unique_ptr<AtSpiTestSession> session;
};

struct Row
{
    const char* name;
    DocumentStarter start;
};

// Lets gtest print a row by its name instead of its raw bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class HoldToReadRows : public HoldToRead, public ::testing::WithParamInterface<Row>
{
};

TEST_P(HoldToReadRows, ReadsThePointedParagraph)
{
    PointedDocument document = GetParam().start(*session);
    ASSERT_TRUE(document.program);
    ASSERT_GE(document.pointer.x, 0);
    auto reader = startReader();
    ASSERT_TRUE(reader->error().isEmpty());
    ASSERT_EQ(reader->coordinator().hotkeyProblem(), std::nullopt);

    ASSERT_TRUE(xdotool(arguments(document.pointer)));
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") }));
    // Holds the key 1.5 s of real time while speech plays.
    runFor(1500);
    const std::size_t soundDuringHold = reader->soundingFrames();
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") }));
    ASSERT_TRUE(reader->waitForState("Stopped")) << statesOf(*reader);
    // Once "Stopped" is published no more audio may arrive; the 300 ms that follow give late
    // frames time to show up.
    const std::size_t framesAtStop = reader->audio().output().size();
    runFor(300);

    ASSERT_FALSE(reader->renderedTexts().empty());
    const QString first = QString::fromStdString(reader->renderedTexts().front());
    // Reading must start at the pointed paragraph and must not reach back into the first one.
    EXPECT_TRUE(first.startsWith(document.secondParagraphStart)) << first.toStdString();
    EXPECT_FALSE(first.contains(document.firstParagraphMark)) << first.toStdString();
    EXPECT_GT(soundDuringHold, 0U);
    EXPECT_EQ(reader->audio().output().size(), framesAtStop);
}

INSTANTIATE_TEST_SUITE_P(HoldToRead, HoldToReadRows,
    ::testing::Values(Row { "QtWindow", qtWindow }, Row { "Zenity", zenity }),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

TEST_F(HoldToRead, LatchedReadingRunsToTheEnd)
{
    constexpr int kCharacters = 800;
    PointedDocument document
        = qtWindowDocumentAt(*session, { QStringLiteral("--chars"), QString::number(kCharacters) });
    ASSERT_TRUE(document.program);
    // Ten times real-time audio lets the whole 800-character document finish within the 60 s wait.
    auto reader = startReader({ .audioSpeed = 10.0 });
    ASSERT_TRUE(reader->error().isEmpty());

    ASSERT_TRUE(xdotool(arguments(document.pointer)));
    ASSERT_TRUE(doubleTap());
    ASSERT_TRUE(reader->waitForState("Finished available document", 60000)) << statesOf(*reader);

    const QString whole = qtWindowDocument(kCharacters);
    // Every word from "Paragraph 2." to the end of the truncated document, in order; a word cut by
    // truncation is expected as cut.
    const QString expected = wordsOf(whole.mid(whole.indexOf(QStringLiteral("Paragraph 2.")))).join(QLatin1Char(' '));
    EXPECT_EQ(joined(reader->renderedTexts()).toStdString(), expected.toStdString());
}

TEST_F(HoldToRead, ReadsTheHighlightAlone)
{
    PointedDocument document = qtWindowDocumentAt(*session, {});
    ASSERT_TRUE(document.program);
    const QString whole = qtWindowDocument(3000);
    // The third paragraph starts at 2 × 278 = 556 and runs to its line break, 277 characters, so
    // characters 556 to 833 are selected.
    const int start = whole.indexOf(QStringLiteral("Paragraph 3."));
    const QString selected = whole.mid(start, whole.indexOf(QLatin1Char('\n'), start) - start);
    ASSERT_EQ(document.program->command(
                  QStringLiteral("select documentTextEdit %1 %2").arg(start).arg(start + selected.size())),
        QStringLiteral("ok"));
    // Made active before the reader starts, so the selection belongs to the active window.
    ASSERT_TRUE(makeActive(document.program->pid()));
    auto reader = startReader({ .audioSpeed = 10.0 });
    ASSERT_TRUE(reader->error().isEmpty());

    // The pointer rests on another paragraph: the highlight wins.
    ASSERT_TRUE(xdotool(arguments(document.pointer)));
    ASSERT_TRUE(doubleTap());
    ASSERT_TRUE(reader->waitForState("Finished selection", 60000)) << statesOf(*reader);
    EXPECT_EQ(joined(reader->renderedTexts()).toStdString(), wordsOf(selected).join(QLatin1Char(' ')).toStdString());
}

TEST_F(HoldToRead, ReadsAWindowWithoutAccessibleText)
{
    const PlainPage plain = plainPage();
    ASSERT_FALSE(plain.page.image.isNull());
    ASSERT_GT(plain.pointer.y, 0);
    TestDisplay display(std::getenv("DISPLAY"));
    ASSERT_TRUE(display.isOpen());
    // Placed at the origin, so the page's coordinates are also screen coordinates.
    display.createWindow(ScreenRect(0, 0, plain.page.image.width(), plain.page.image.height()), plain.page.image);
    display.sync();
    const ScreenPoint pointer = plain.pointer;

    auto reader = startReader();
    ASSERT_TRUE(reader->error().isEmpty());
    ASSERT_TRUE(xdotool(arguments(pointer)));
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("grave") }));
    // Only a hang is caught here: recognising the window takes seconds beside busy processes.
    const bool spoke = AtSpiTestSession::waitUntil([&] { return !reader->renderedTexts().empty(); }, 45000);
    // Released before the outcome is asserted, so the key is never left held down.
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("grave") }));
    ASSERT_TRUE(spoke);

    const QStringList& line = plain.pointedLine;
    const QString first = QString::fromStdString(reader->renderedTexts().front());
    // At least 80 % of the line's words must be recognised.
    EXPECT_GE(wordAccuracy(line, wordsOf(first)), 0.8) << first.toStdString();
}

TEST_F(HoldToRead, ReportsTakenShortcuts)
{
    X11GlobalHotkeys other;
    const HotkeyChord controlOptionS { 1, HotkeyCombo::kControl | HotkeyCombo::kOption };
    // `held` stays in scope for the whole test, so the grab is still held when the reader
    // registers its shortcuts.
    auto held = other.registerHotkey(controlOptionS, 99);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<HotkeyRegistration>>(held));

    auto reader = startReader();
    ASSERT_TRUE(reader->error().isEmpty());
    EXPECT_EQ(reader->coordinator().hotkeyProblem(), QStringLiteral("Save shortcut Ctrl+Alt+S is taken"));
}

TEST_F(HoldToRead, TheDeveloperTriggerReadsAtTheSentPoint)
{
    PointedDocument document = qtWindowDocumentAt(*session, {});
    ASSERT_TRUE(document.program);
    auto reader = startReader();
    ASSERT_TRUE(reader->error().isEmpty());
    reader->services().defaults().setValue(AppCoordinator::kDevRemoteTriggerKey, true);
    // The trigger is installed only after its setting is turned on.
    reader->coordinator().installDevTriggerIfEnabled();
    // The pointer is elsewhere; the signal names the second paragraph.
    ASSERT_TRUE(xdotool({ QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("5") }));

    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(DevTrigger::kPath),
        QString::fromLatin1(DevTrigger::kInterface), QString::fromLatin1(DevTrigger::kMember));
    // The signal carries the point as "x,y" text.
    signal << QStringLiteral("%1,%2").arg(document.pointer.x).arg(document.pointer.y);
    ASSERT_TRUE(QDBusConnection::sessionBus().send(signal));
    ASSERT_TRUE(AtSpiTestSession::waitUntil([&] { return !reader->renderedTexts().empty(); }));
    // Stopped once the first text has been rendered; only that first text is checked.
    reader->coordinator().stop();
    EXPECT_TRUE(QString::fromStdString(reader->renderedTexts().front()).startsWith(document.secondParagraphStart))
        << reader->renderedTexts().front();
}

} // namespace
} // namespace sayloft::test
