#include "ocr/TesseractRecognizer.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"
#include "ocr/PageSet.h"
#include "ocr/RenderedPage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <set>

namespace sayloft {
namespace {

using test::toRgbaImage;

QStringList paragraphs()
{
    return test::readParagraphs(QString::fromStdString(test::fixturePath("ocr-images/paragraphs.txt").string()));
}

QStringList wordsOf(const std::vector<RecognizedLine>& lines)
{
    QStringList words;
    for (const RecognizedLine& line : lines)
        words << QString::fromStdU16String(line.text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words;
}

// Recognition runs on a worker thread in the program; so it does here.
std::variant<std::vector<RecognizedLine>, std::string> recognizeOnWorker(
    TesseractRecognizer& recognizer, const RgbaImage& image, RecognitionRequest request)
{
    std::variant<std::vector<RecognizedLine>, std::string> result;
    std::unique_ptr<QThread> thread(QThread::create([&] { result = recognizer.recognize(image, request); }));
    thread->start();
    thread->wait();
    return result;
}

class TesseractRecognizerTest : public ::testing::Test
{
protected:
    // The lines recognised, accurately, in an image of ocr-images; none when it cannot be read.
    std::vector<RecognizedLine> linesInFixture(const char* name)
    {
        const QImage image(QString::fromStdString(test::fixturePath(std::string("ocr-images/") + name).string()));
        EXPECT_FALSE(image.isNull()) << name;
        auto result
            = recognizeOnWorker(recognizer, toRgbaImage(image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)),
                { RecognitionLevel::Accurate, {} });
        EXPECT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        return std::holds_alternative<std::vector<RecognizedLine>>(result)
            ? std::get<std::vector<RecognizedLine>>(std::move(result))
            : std::vector<RecognizedLine> {};
    }

    TesseractRecognizer recognizer;
};

TEST_F(TesseractRecognizerTest, RecognisesARenderedParagraphWithWordBoxes)
{
    const auto layout = test::PageLayout::sized(700, 150, 14, 20);
    const test::RenderedPage page = test::renderPage(paragraphs(), layout);
    for (const RecognitionLevel level : { RecognitionLevel::Accurate, RecognitionLevel::Fast }) {
        SCOPED_TRACE(level == RecognitionLevel::Fast ? "fast" : "accurate");
        const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { level, { "en-US" } });
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        const auto& lines = std::get<std::vector<RecognizedLine>>(result);
        EXPECT_GE(test::wordAccuracy(page.words, wordsOf(lines)), 0.98);

        for (const RecognizedLine& line : lines) {
            EXPECT_FALSE(line.text.starts_with(u" "));
            EXPECT_GT(line.confidence, 0.5f);
            EXPECT_LE(line.confidence, 1.0f);
            for (const RecognizedWord& word : line.words) {
                // Each word is exactly its range of the line and lies inside the line's box.
                EXPECT_EQ(
                    line.text.substr(std::size_t(word.range.location), std::size_t(word.range.length)), word.text);
                EXPECT_GE(word.box.x, line.box.x - 1);
                EXPECT_LE(word.box.x + word.box.width, line.box.x + line.box.width + 1);
            }
        }
        ASSERT_FALSE(lines.empty());
        ASSERT_FALSE(lines.front().words.empty());
        EXPECT_EQ(lines.front().words.front().text, u"The");
        EXPECT_NEAR(lines.front().words.front().box.x, layout.margin, 2);
    }
}

TEST_F(TesseractRecognizerTest, KeepsTheColumnsOfATwoColumnPageApart)
{
    const auto layout = test::PageLayout::sized(900, 220, 14, 20, 2);
    const test::RenderedPage page = test::renderPage(paragraphs(), layout);
    const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { RecognitionLevel::Accurate, {} });
    ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
    const auto& lines = std::get<std::vector<RecognizedLine>>(result);
    const double gutter = layout.width / 2.0;
    int left = 0;
    int right = 0;
    for (const RecognizedLine& line : lines) {
        SCOPED_TRACE(QString::fromStdU16String(line.text).toStdString());
        // No line runs across the gutter.
        EXPECT_TRUE(line.box.x + line.box.width < gutter || line.box.x > gutter);
        (line.box.x > gutter ? right : left) += 1;
    }
    EXPECT_GT(left, 3);
    EXPECT_GT(right, 3);
    // Lines come column by column, so the words read in order.
    EXPECT_GE(test::wordAccuracy(page.words, wordsOf(lines)), 0.98);
}

TEST_F(TesseractRecognizerTest, ReadsLightTextOnDarkAtBothLevels)
{
    const auto layout = test::PageLayout::sized(500, 80, 15, 15);
    test::RenderedPage page = test::renderPage(paragraphs(), layout);
    page.image.invertPixels();
    for (const RecognitionLevel level : { RecognitionLevel::Accurate, RecognitionLevel::Fast }) {
        SCOPED_TRACE(level == RecognitionLevel::Fast ? "fast" : "accurate");
        const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { level, {} });
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        EXPECT_GE(test::wordAccuracy(page.words, wordsOf(std::get<std::vector<RecognizedLine>>(result))), 0.9);
    }
}

TEST_F(TesseractRecognizerTest, LinesOfOneFontGetOneLineBoxWhateverTheirLetters)
{
    // Body lines at 16 px with and without descenders, a one-word line and a bullet item, under a
    // bold heading at 24 px. The font's line box at 16 px is 19 pixels high, at 24 px 28.
    const test::RenderedPage page = test::composePage(QStringLiteral("page 560 16 light\n"
                                                                     "heading: Weather Report\n"
                                                                     "paragraph: Rain on the harbour wall\n"
                                                                     "paragraph: cause\n"
                                                                     "paragraph: happy typing quickly jumps\n"
                                                                     "item: • Wind from the west"));
    const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { RecognitionLevel::Accurate, {} });
    ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
    const auto& lines = std::get<std::vector<RecognizedLine>>(result);
    std::map<std::u16string, ImageBox> boxes;
    for (const RecognizedLine& line : lines) {
        boxes[line.text] = line.box;
        for (const RecognizedWord& word : line.words) {
            EXPECT_EQ(word.box.y, line.box.y);
            EXPECT_EQ(word.box.height, line.box.height);
        }
    }
    const std::vector<std::u16string> body { u"Rain on the harbour wall", u"cause", u"happy typing quickly jumps",
        u"• Wind from the west" };
    for (const std::u16string& text : body) {
        SCOPED_TRACE(QString::fromStdU16String(text).toStdString());
        ASSERT_TRUE(boxes.contains(text));
        EXPECT_NEAR(boxes[text].height, 19, 1);
        EXPECT_EQ(boxes[text].height, boxes[body.front()].height);
    }
    ASSERT_TRUE(boxes.contains(u"Weather Report"));
    EXPECT_NEAR(boxes[u"Weather Report"].height, 28, 1);
}

TEST_F(TesseractRecognizerTest, KeepsWordsWholeInMonospacedAndSerifText)
{
    // A monospaced font centres a full stop or a j in a cell as wide as an m, and small serif text
    // gets glyph boxes that overlap or stand apart where the ink does not: neither blank is a
    // missing word space ("harbours .", "jou rnal", "s ummer").
    const QString content = QStringLiteral("paragraph: The harbours. journal lights, until it runs out.\n"
                                           "paragraph: minimum maximum woman summer window; jolly fjord, lily pad.\n");
    const std::string expected = "The harbours. journal lights, until it runs out. "
                                 "minimum maximum woman summer window; jolly fjord, lily pad.";
    std::map<std::string, std::string> read;
    // One worker thread for all pages: its engine is made once.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        for (const char* face : { "mono", "serif" }) {
            for (const int size : { 11, 13, 16, 20 }) {
                const test::RenderedPage page = test::composePage(
                    QStringLiteral("page 900 %1 light %2\n").arg(size).arg(QLatin1String(face)) + content);
                const auto result = recognizer.recognize(toRgbaImage(page.image), { RecognitionLevel::Accurate, {} });
                const auto* lines = std::get_if<std::vector<RecognizedLine>>(&result);
                read[std::string(face) + " " + std::to_string(size)]
                    = lines ? wordsOf(*lines).join(QLatin1Char(' ')).toStdString() : "no lines";
            }
        }
    }));
    thread->start();
    thread->wait();
    ASSERT_EQ(read.size(), 8U);
    for (const auto& [page, text] : read)
        EXPECT_EQ(text, expected) << page;
}

TEST_F(TesseractRecognizerTest, APagersFillerLinesAreNoText)
{
    // A terminal pager below the end of a short file: one "~" a row. Tesseract takes the column of
    // tildes for vertical text and reads it as "t e e eve?".
    const QStringList text { QStringLiteral("The harbour opens at dawn, when the fishing boats come back."),
        QStringLiteral("Visitors walk along the old stone quay."), QString(),
        QStringLiteral("Evenings are quiet. The lighthouse keeper tells stories."),
        QStringLiteral("The last ferry leaves at nine.") };
    QStringList rows = text;
    for (int i = 0; i < 12; ++i)
        rows << QStringLiteral("~");
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(QString(70, QLatin1Char('x'))) + 4,
        metrics.height() * int(rows.size() + 1) + 4, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (int i = 0; i < rows.size(); ++i)
        painter.drawText(2, 2 + i * metrics.height() + metrics.ascent(), rows[i]);
    painter.end();

    const auto result = recognizeOnWorker(recognizer, toRgbaImage(image), { RecognitionLevel::Accurate, {} });
    ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
    QStringList read;
    for (const RecognizedLine& line : std::get<std::vector<RecognizedLine>>(result))
        read << QString::fromStdU16String(line.text);
    EXPECT_EQ(read.join(QLatin1Char('|')).toStdString(),
        QStringList({ text[0], text[1], text[3], text[4] }).join(QLatin1Char('|')).toStdString());
}

TEST_F(TesseractRecognizerTest, AFaintFullStopThatEndsALineIsRead)
{
    // xterm showing a text file in less at 15 pixels, less's prompt below it: the full stops are
    // three grey columns around a black core, too faint for Tesseract to keep at the end of a line.
    const auto lines = linesInFixture("terminal-less.png");
    ASSERT_GE(lines.size(), 8U);
    const std::vector<std::u16string> expected {
        u"Tide tables for the north quay are posted by the harbour office each",
        u"morning. Boats leave on the rising tide and return before dark.",
        u"The net loft above the chandlery is open to visitors on weekdays.",
        u"Mending starts at eight. Bring gloves if you want to help with the", u"heavy ropes.",
        u"Lanterns along the sea wall are lit at dusk by the night watch. In",
        u"winter the watch also checks the mooring lines twice a night.",
        u"The ferry to the island runs until the end of October."
    };
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(QString::fromStdU16String(lines[i].text).toStdString(),
            QString::fromStdU16String(expected[i]).toStdString());
}

TEST_F(TesseractRecognizerTest, ALineRightAboveABarInReverseVideoIsReadWhole)
{
    // A pager's prompt, light on black, right under a file's last line (rows 200 to 218 of the
    // window): beside it the recogniser cut the line short or lost it. So it did in windows cut
    // off at several heights, as a band around the pointer or a strip of one is.
    const QImage window(QString::fromStdString(test::fixturePath("ocr-images/terminal-less.png").string()));
    ASSERT_FALSE(window.isNull());
    const std::u16string last = u"The ferry to the island runs until the end of October.";
    const std::u16string prompt = u"harbour/notes/for/the/north/quay/terminaltxt (END)";
    const struct
    {
        int top;
        int height;
    } crops[] = { { 0, 311 }, { 92, 219 }, { 110, 200 }, { 128, 183 }, { 140, 150 } };
    for (const auto& crop : crops) {
        SCOPED_TRACE("rows " + std::to_string(crop.top) + " to " + std::to_string(crop.top + crop.height));
        const QImage part = window.copy(0, crop.top, window.width(), crop.height)
                                .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const auto result = recognizeOnWorker(recognizer, toRgbaImage(part), { RecognitionLevel::Accurate, {} });
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        const auto& lines = std::get<std::vector<RecognizedLine>>(result);
        ASSERT_GE(lines.size(), 2U);
        EXPECT_EQ(Unicode::toUtf8(lines[lines.size() - 2].text), Unicode::toUtf8(last));
        // The prompt's own text comes out as a line of its own, nearly as it is shown.
        EXPECT_GE(test::textSimilarity(lines.back().text, prompt), 0.9) << Unicode::toUtf8(lines.back().text);
    }
}

TEST_F(TesseractRecognizerTest, BarsInReverseVideoThatTouchAreEachReadWhole)
{
    // A pager with its current line marked across the whole window, light on black, and its prompt
    // right under it, as short as its text: two bars that touch.
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(15);
    font.setHintingPreference(QFont::PreferFullHinting);
    const QFontMetrics metrics(font);
    const QStringList text { QStringLiteral("Lanterns along the sea wall are lit at dusk by the night watch. In"),
        QStringLiteral("winter the watch also checks the mooring lines twice a night."), QString(),
        QStringLiteral("The ferry to the island runs until the end of October.") };
    const QString prompt = QStringLiteral("lines 1-4 (END)");
    const int rowHeight = metrics.height();
    QImage image(metrics.horizontalAdvance(QString(72, QLatin1Char('x'))), rowHeight * 10,
        QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    auto drawRow = [&](int row, const QString& line, bool reverse, int width) {
        if (reverse)
            painter.fillRect(0, row * rowHeight, width, rowHeight, Qt::black);
        painter.setPen(reverse ? Qt::white : Qt::black);
        painter.drawText(2, row * rowHeight + metrics.ascent(), line);
    };
    for (int i = 0; i < text.size() - 1; ++i)
        drawRow(i, text[i], false, 0);
    drawRow(int(text.size()) - 1, text.back(), true, image.width());
    drawRow(int(text.size()), prompt, true, metrics.horizontalAdvance(prompt) + 8);
    painter.end();

    for (const RecognitionLevel level : { RecognitionLevel::Accurate, RecognitionLevel::Fast }) {
        SCOPED_TRACE(level == RecognitionLevel::Fast ? "fast" : "accurate");
        const auto result = recognizeOnWorker(recognizer, toRgbaImage(image), { level, {} });
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        const auto& lines = std::get<std::vector<RecognizedLine>>(result);
        ASSERT_EQ(lines.size(), 4U);
        EXPECT_EQ(Unicode::toUtf8(lines[2].text), text.back().toStdString());
        EXPECT_EQ(Unicode::toUtf8(lines[3].text), prompt.toStdString());
    }
}

// The first and the last column in `area` of an image that hold ink (luminance at least half-way
// from the background's, which the corner pixel shows); -1 for the last when none does.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area)
{
    const int background = qGray(image.pixel(0, 0));
    const QRect inside = area.intersected(image.rect());
    int first = image.width();
    int last = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (std::abs(qGray(image.pixel(x, y)) - background) >= 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return { first, last };
}

TEST_F(TesseractRecognizerTest, ReadsSmallTextWholeWithBoxesOnTheImagesOwnPixels)
{
    // At 13 px Tesseract alone reads "10" as "lo" and runs "9 to 6" together in table cells.
    const QString content = QStringLiteral("table: Room | Seats | Open\n"
                                           "table: Reading room | 48 | 9 to 6\n"
                                           "table: Map room | 12 | 10 to 4\n"
                                           "table: Study booths | 8 | 9 to 9\n");
    const QStringList expected = QStringLiteral("Room Seats Open Reading room 48 9 to 6 Map room 12 10 to 4 "
                                                "Study booths 8 9 to 9")
                                     .split(QLatin1Char(' '));
    for (const char* shade : { "light", "dark" }) {
        const test::RenderedPage page = test::composePage(QStringLiteral("page 420 13 %1\n").arg(shade) + content);
        for (const RecognitionLevel level : { RecognitionLevel::Accurate, RecognitionLevel::Fast }) {
            SCOPED_TRACE(std::string(shade) + (level == RecognitionLevel::Fast ? " fast" : " accurate"));
            const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { level, { "en-US" } });
            ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
            const auto& lines = std::get<std::vector<RecognizedLine>>(result);
            EXPECT_EQ(
                wordsOf(lines).join(QLatin1Char(' ')).toStdString(), expected.join(QLatin1Char(' ')).toStdString());
            for (const RecognizedLine& line : lines) {
                SCOPED_TRACE(QString::fromStdU16String(line.text).toStdString());
                // The line box spans the ink of its cell in this image's pixels, is as high as the
                // other lines' and holds all of that ink: the rows lie further apart than 3 pixels
                // and the cells more than 3 columns.
                const int left = int(line.box.x);
                const int right = int(line.box.x + line.box.width);
                const int top = int(line.box.y);
                const int bottom = int(line.box.y + line.box.height);
                const auto [first, last] = inkColumns(page.image, QRect(left - 3, top, right - left + 6, bottom - top));
                EXPECT_NEAR(left, first, 1);
                EXPECT_NEAR(right, last + 1, 1);
                EXPECT_EQ(line.box.height, lines.front().box.height);
                EXPECT_EQ(inkColumns(page.image, QRect(left, top - 3, right - left, 3)).second, -1);
                EXPECT_EQ(inkColumns(page.image, QRect(left, bottom, right - left, 3)).second, -1);
                for (const RecognizedWord& word : line.words) {
                    EXPECT_GE(word.box.x, line.box.x);
                    EXPECT_LE(word.box.x + word.box.width, line.box.x + line.box.width);
                }
            }
        }
    }
}

// Recognition keeps Tesseract's OpenMP work on the calling thread without telling every program we
// start to do the same: no thread is left behind, and the environment stays as it was.
TEST(TesseractRecognizerProcessTest, RecognitionStartsNoThreadsAndLeavesTheEnvironmentAlone)
{
    unsetenv("OMP_THREAD_LIMIT");
    auto threadCount
        = [] { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    const auto before = threadCount();
    {
        TesseractRecognizer recognizer;
        const test::RenderedPage page = test::renderPage(paragraphs(), test::PageLayout::sized(700, 200, 15, 15));
        // On this thread, which outlives the recognition: OpenMP would keep a pool of threads for it.
        const auto result = recognizer.recognize(toRgbaImage(page.image), {});
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        EXPECT_FALSE(std::get<std::vector<RecognizedLine>>(result).empty());
    }
    EXPECT_EQ(threadCount(), before);

    QProcess child;
    child.start(QStringLiteral("/usr/bin/env"), {});
    ASSERT_TRUE(child.waitForFinished(10000));
    const QString environment = QString::fromLocal8Bit(child.readAllStandardOutput());
    EXPECT_TRUE(environment.contains(QStringLiteral("HOME="))); // the child's environment was read
    EXPECT_FALSE(environment.contains(QStringLiteral("OMP_THREAD_LIMIT")));
}

std::set<QString> taskIds()
{
    const QStringList ids = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return { ids.begin(), ids.end() };
}

// Every thread that recognises keeps Tesseract's parallel regions on itself, including a thread
// that is not the first to recognise: a new thread may reuse a finished thread's id, and with it
// the engine made for that thread. Threads are sampled while the recognition runs, since OpenMP
// would make its team inside the recognition.
TEST(TesseractRecognizerProcessTest, NoThreadJoinsARecognitionOnAnyThreadThatRecognises)
{
    TesseractRecognizer recognizer;
    const RgbaImage image
        = toRgbaImage(test::renderPage(paragraphs(), test::PageLayout::sized(700, 150, 14, 20)).image);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const std::set<QString> before = taskIds();
        std::atomic<pid_t> recogniser = 0;
        int threadsInItsRegion = 0;
        std::variant<std::vector<RecognizedLine>, std::string> result;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            recogniser = gettid();
            result = recognizer.recognize(image, { RecognitionLevel::Accurate, { "en-US" } });
#pragma omp parallel
            {
#pragma omp single
                threadsInItsRegion = omp_get_num_threads();
            }
        }));
        thread->start();
        std::set<QString> strangers;
        // The wait is the sampling interval; it ends as soon as the recognition does.
        while (!thread->wait(QDeadlineTimer(2))) {
            const pid_t own = recogniser.load();
            if (own == 0)
                continue; // not yet known which new thread is the recogniser
            for (const QString& id : taskIds()) {
                if (!before.count(id) && id != QString::number(own))
                    strangers.insert(id);
            }
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
        EXPECT_FALSE(std::get<std::vector<RecognizedLine>>(result).empty());
        EXPECT_TRUE(strangers.empty()) << strangers.size() << " threads joined the recognition";
        EXPECT_EQ(threadsInItsRegion, 1);
    }
}

TEST_F(TesseractRecognizerTest, BlankImageGivesNoLinesAndABrokenImageAnError)
{
    RgbaImage white { 300, 100, std::vector<std::uint8_t>(300 * 100 * 4, 255) };
    const auto blank = recognizeOnWorker(recognizer, white, {});
    ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(blank));
    EXPECT_TRUE(std::get<std::vector<RecognizedLine>>(blank).empty());

    RgbaImage broken { 300, 100, std::vector<std::uint8_t>(10, 255) };
    EXPECT_TRUE(std::holds_alternative<std::string>(recognizeOnWorker(recognizer, broken, {})));
}

TEST_F(TesseractRecognizerTest, SupportsEnglishAndFallsBackToItForUnknownLanguages)
{
    const std::vector<std::string> supported = recognizer.supportedLanguages(RecognitionLevel::Accurate);
    EXPECT_NE(std::find(supported.begin(), supported.end(), "en-US"), supported.end());
    EXPECT_EQ(std::find(supported.begin(), supported.end(), "en"), supported.end());

    const auto layout = test::PageLayout::sized(400, 60, 15, 10);
    const test::RenderedPage page = test::renderPage(paragraphs(), layout);
    const auto result = recognizeOnWorker(recognizer, toRgbaImage(page.image), { RecognitionLevel::Fast, { "xx-XX" } });
    ASSERT_TRUE(std::holds_alternative<std::vector<RecognizedLine>>(result));
    EXPECT_GE(test::wordAccuracy(page.words, wordsOf(std::get<std::vector<RecognizedLine>>(result))), 0.9);
}

TEST(TesseractRecognizerLanguages, FindsTheLanguageThatReadsATag)
{
    using Language = TesseractRecognizer::Language;
    const struct
    {
        const char* tag;
        std::optional<Language> language;
    } cases[] = {
        { "en-US", Language { "en-US", "eng" } },
        { "en_GB", Language { "en-US", "eng" } },
        { "de-AT", Language { "de-DE", "deu" } },
        { "DE", Language { "de-DE", "deu" } },
        { "zh-Hant", Language { "zh-Hant", "chi_tra" } },
        { "zh-CN", Language { "zh-Hans", "chi_sim" } },
        { "xx-XX", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.tag);
        EXPECT_EQ(TesseractRecognizer::languageFor(entry.tag), entry.language);
    }
}

TEST_F(TesseractRecognizerTest, AFullStopXtermWrapsAloneInItsOwnFontEndsTheLineAbove)
{
    // xterm in its own 6 x 13 font, less's prompt in reverse video right under the file's end: the
    // last line's full stop did not fit its row and stands alone on the row below, a plus of three
    // pixels.
    const auto lines = linesInFixture("xterm-fixed-end.png");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(Unicode::toUtf8(lines[1].text),
        "went out, and the harbour lights stayed on through every storm until the morning.");
}

} // namespace
} // namespace sayloft
