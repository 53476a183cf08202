/*
 * Tests for the report form. Each test builds a ReportView over a sample LastReading and wires it
 * to a Feedback sender that posts to an in-process fake HTTP server under "/svc", to a manual
 * scheduler driven by a ManualClock, and to a clock pinned at kNow. The fixture counts close calls
 * in `closes`. Tests find child widgets by object name or type, press send, and wait up to five
 * seconds for isSending to drop. They then check the server's recorded requests, the result label
 * and the button. Scheduler time moves only when a test calls advance, so the delayed close after
 * a success can be checked at exact offsets.
 */
#include "forms/ReportView.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "Json.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "defaults/FakeDefaults.h"
#include "forms/ClippedTextBox.h"
#include "log/FakeLogger.h"
#include "ui/Format.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// Every "now" callback here returns this fixed value, so the reading's age (kNow - 90, ninety
// seconds earlier) and its relative-time text come out the same on every run.
constexpr double kNow = 760000000.0; // reference seconds
constexpr const char* kThanks = "Thanks. Reports like this make reading better for everyone.";

// A reading from Firefox, found by mouse, ninety seconds before kNow. It has no site by default
// and carries the sample sentence. Passing nullopt as the sentence gives a form without the
// include-sentence checkbox.
LastReading sampleReading(std::optional<std::string> site = std::nullopt,
    std::optional<std::string> sentence = std::string("Example sentence from a sample article."))
{
    return LastReading { kNow - 90, "Firefox", std::string("firefox"), "mouse", "Accessibility text",
        std::move(sentence), std::move(site) };
}

// Concatenates piece count times, so a count of zero or less gives an empty string. For example,
// repeated("é", 300) is 300 copies of "é", which the long-note case trims to 280.
std::string repeated(std::string_view piece, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += piece;
    }
    return text;
}

class ReportViewTest : public ::testing::Test
{
protected:
    // Taking the sender explicitly lets a test aim the view at a Feedback with another service
    // URL. The close callback only bumps the fixture counter.
    std::unique_ptr<ReportView> makeView(LastReading reading, Feedback& sender)
    {
        return std::make_unique<ReportView>(
            std::move(reading), [this] { ++closes; }, ReportView::Services { sender, scheduler, [] { return kNow; } });
    }
    std::unique_ptr<ReportView> makeView(LastReading reading = sampleReading())
    {
        return makeView(std::move(reading), *feedback);
    }
    // Only serviceURL is set in the config. An empty QUrl gives the "no base URL" answer.
    std::unique_ptr<Feedback> makeFeedback(QUrl serviceURL)
    {
        ServiceConfig config;
        config.serviceURL = std::move(serviceURL);
        return std::make_unique<Feedback>(http, config, defaults, logger, [] { return kNow; });
    }
    // Presses "Send report" and waits (bounded) for the answer.
    static void sendAndWait(ReportView& view)
    {
        view.findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
        // qWaitFor returns false on timeout. EXPECT records the failure and lets the test go on to
        // its own checks.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isSending(); }, 5000));
    }
    static QLabel* labelOf(ReportView& view, const char* name)
    {
        return view.findChild<QLabel*>(QString::fromLatin1(name));
    }

    FakeHttpServer server;
    QNetworkAccessManager manager;
    HttpClient http { manager };
    FakeDefaults defaults;
    FakeLogger logger;
    ManualClock clock;
    // Work scheduled here runs only when a test calls advance, so delays are exact and never
    // depend on wall time.
    ManualScheduler scheduler { clock };
    // Members are initialised in declaration order, so server, http, defaults and logger already
    // exist when makeFeedback reads them here.
    std::unique_ptr<Feedback> feedback = makeFeedback(test::urlOf(server, "/svc"));
    // Counts calls of the close callback made by every view that makeView builds.
    int closes = 0;
};

TEST_F(ReportViewTest, ANewFormStartsFromTheDefaults)
{
    auto view = makeView();
    EXPECT_EQ(view->problem(), Feedback::Problem::ReadInterface);
    EXPECT_TRUE(view->findChild<QRadioButton*>(QStringLiteral("problemRadioButton0"))->isChecked());
    EXPECT_TRUE(view->note().isEmpty());
    EXPECT_EQ(view->findChild<QPlainTextEdit*>()->placeholderText(), "Anything else? (optional)");
    EXPECT_FALSE(view->includesSentence());
    EXPECT_FALSE(view->findChild<ClippedTextBox*>()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->result());
    EXPECT_FALSE(labelOf(*view, "resultLabel")->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChild<QPushButton*>(QStringLiteral("sendButton"))->text(), "Send report");
    // The form is built at a fixed width of 440.
    EXPECT_EQ(view->width(), 440);
}

TEST_F(ReportViewTest, TheNoteGrowsFromTwoToFourLinesThenScrolls)
{
    auto view = makeView();
    view->resize(440, 560);
    view->show();
    auto* note = view->findChild<QPlainTextEdit*>();
    const int lineHeight = QFontMetrics(note->font()).lineSpacing();
    const struct
    {
        const char* text;
        int lines;
    } cases[] = { { "", 2 }, { "one", 2 }, { "1\n2\n3", 3 }, { "1\n2\n3\n4", 4 }, { "1\n2\n3\n4\n5\n6", 4 } };
    // Height of the note at two lines, taken from the first two-line case and used as the base for
    // the taller cases.
    int twoLines = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        note->setPlainText(QString::fromUtf8(c.text));
        if (c.lines == 2) {
            twoLines = note->height();
        }
        // Each line beyond two adds one lineSpacing, up to four lines. For example, "1\n2\n3"
        // expects twoLines + lineHeight, and the six-line text still expects twoLines + 2 *
        // lineHeight.
        EXPECT_EQ(note->height(), twoLines + (c.lines - 2) * lineHeight);
        // Every line of up to four fits: the field shows no scroll bar until the text outgrows it.
        QCoreApplication::processEvents();
        // Only the six-line text (11 characters) is longer than 7; "1\n2\n3\n4" is exactly 7 and
        // still fits.
        EXPECT_EQ(note->verticalScrollBar()->isVisible(), std::string_view(c.text).size() > 7);
    }
}

TEST_F(ReportViewTest, ContextAndWhatIsSentFollowTheForm)
{
    // The site contains markup on purpose; the labels must show it literally.
    auto view = makeView(sampleReading(std::string("<b>news</b>.example.org")));
    QLabel* context = labelOf(*view, "contextLabel");
    QLabel* whatsSent = labelOf(*view, "whatsSentLabel");
    EXPECT_EQ(context->text(),
        "Firefox, <b>news</b>.example.org, from mouse, " + Format::relative(kNow - 90, kNow, QLocale()));
    EXPECT_EQ(context->textFormat(), Qt::PlainText) << "outside texts never render as markup";
    const QString always = "the app and website (<b>news</b>.example.org), the problem you picked, how the text was "
                           "found, the app version";
    EXPECT_EQ(whatsSent->text(), "Sent anonymously: " + always + ". No account, email or other text.");

    view->findChild<QCheckBox*>()->setChecked(true);
    EXPECT_TRUE(view->findChild<ClippedTextBox*>()->isVisibleTo(view.get()));
    EXPECT_EQ(view->findChild<ClippedTextBox*>()->text(), "\u201CExample sentence from a sample article.\u201D");
    // A note of only spaces, newline and tab does not count as a note in the "Sent anonymously"
    // line.
    view->findChild<QPlainTextEdit*>()->setPlainText("  \n\t ");
    EXPECT_EQ(whatsSent->text(), "Sent anonymously: " + always + ", that sentence. No account, email or other text.");
    view->findChild<QPlainTextEdit*>()->setPlainText(" it stopped ");
    EXPECT_EQ(whatsSent->text(),
        "Sent anonymously: " + always + ", your note, that sentence. No account, email or other text.");
    view->findChild<QCheckBox*>()->setChecked(false);
    EXPECT_FALSE(view->findChild<ClippedTextBox*>()->isVisibleTo(view.get()));
    EXPECT_TRUE(whatsSent->text().endsWith("your note. No account, email or other text."));

    // Without a first sentence, neither the checkbox nor the sentence box exists.
    auto bare = makeView(sampleReading(std::nullopt, std::nullopt));
    EXPECT_FALSE(bare->findChild<QCheckBox*>()) << "no first sentence, no box to tick";
    EXPECT_FALSE(bare->findChild<ClippedTextBox*>());
}

TEST_F(ReportViewTest, TheReportCarriesTheFormsChoices)
{
    // The route persists across the loop, so each case is answered 200.
    server.route("POST", "/svc/api/report", FakeReply::text(200, "{}"));
    // 399 "a", one emoji and ten "b". The expected sentence keeps the whole emoji and drops the
    // b's, so the cut never splits the emoji.
    const std::string longSentence = repeated("a", 399) + "😀" + repeated("b", 10);
    const struct
    {
        const char* name;
        LastReading reading;
        int problemIndex;
        std::string note;
        bool includeSentence;
        // Every report carries six base fields; extra holds only the case-specific keys merged on
        // top.
        nlohmann::json extra; // beyond install, app, problem, mode, origin and version
    } cases[] = {
        { "bare", sampleReading(), 0, "", false, nlohmann::json::object() },
        { "site", sampleReading(std::string("docs.example.com")), 6, "", false, { { "site", "docs.example.com" } } },
        { "blank note", sampleReading(), 1, " \n\t ", false, nlohmann::json::object() },
        { "long note", sampleReading(), 2, "  " + repeated("é", 300) + "\n", false,
            { { "note", repeated("é", 280) } } },
        { "box on", sampleReading(), 3, "", true, { { "sentence", "Example sentence from a sample article." } } },
        { "emoji at the cut", sampleReading(std::nullopt, longSentence), 4, "", true,
            { { "sentence", repeated("a", 399) + "😀" } } },
    };
    // Indexed like the radio buttons, so problems[i] is the wire name for problemRadioButton i.
    const char* problems[] = { "read-interface", "skipped-text", "wrong-start", "read-past-highlight", "mispronounced",
        "too-slow", "other" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = makeView(c.reading);
        view->findChild<QRadioButton*>(QStringLiteral("problemRadioButton%1").arg(c.problemIndex))->click();
        view->findChild<QPlainTextEdit*>()->setPlainText(QString::fromStdString(c.note));
        // Forms without a sentence have no checkbox, so the tick is skipped for them.
        if (auto* box = view->findChild<QCheckBox*>()) {
            box->setChecked(c.includeSentence);
        }
        // The server keeps every request across cases, so each case checks growth by exactly one
        // and reads the last request.
        const auto before = server.requests().size();
        sendAndWait(*view);
        ASSERT_EQ(server.requests().size(), before + 1);
        nlohmann::json expected
            = { { "install", feedback->installID() }, { "app", "Firefox" }, { "problem", problems[c.problemIndex] },
                  { "mode", "mouse" }, { "origin", "Accessibility text" }, { "version", Feedback::appVersion() } };
        // update adds or overwrites the case's keys, such as site, note or sentence.
        expected.update(c.extra);
        EXPECT_EQ(nlohmann::json::parse(server.requests().back().body), expected);
    }
}

TEST_F(ReportViewTest, EachAnswerShowsItsTextColourAndButton)
{
    // A server that is started only to get a URL and then stopped, so that sending to it fails to
    // connect.
    FakeHttpServer closed;
    const QUrl refused = test::urlOf(closed, "");
    closed.stop();
    const struct
    {
        const char* name;
        std::optional<int> status; // nothing: the service is not reached through this server
        QUrl service;
        const char* text;
        bool sent;
    } cases[] = {
        { "200", 200, test::urlOf(server, "/svc"), kThanks, true },
        { "429", 429, test::urlOf(server, "/svc"), "That's a lot of reports today. Try again tomorrow.", false },
        { "500", 500, test::urlOf(server, "/svc"), "The report wasn't accepted.", false },
        { "refused", std::nullopt, refused, "Couldn't reach the server. Try again later.", false },
        { "no base URL", std::nullopt, QUrl(), "Reports aren't available yet.", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without a status are not served by this server, so its route is left alone.
        if (c.status) {
            server.route("POST", "/svc/api/report", FakeReply::text(*c.status, "{}"));
        }
        // A fresh sender per case, aimed at that case's URL.
        auto sender = makeFeedback(c.service);
        auto view = makeView(sampleReading(), *sender);
        view->findChild<QPlainTextEdit*>()->setPlainText("kept");
        // Reset so each case counts only its own close.
        closes = 0;
        sendAndWait(*view);

        QLabel* result = labelOf(*view, "resultLabel");
        auto* button = view->findChild<QPushButton*>(QStringLiteral("sendButton"));
        EXPECT_EQ(view->result(), QString::fromUtf8(c.text));
        EXPECT_EQ(result->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(result->isVisibleTo(view.get()));
        EXPECT_EQ(result->textFormat(), Qt::PlainText);
        EXPECT_EQ(result->palette().color(QPalette::WindowText),
            Theme::color(c.sent ? ThemeColor::TextPrimary : ThemeColor::CoralText, Appearance::Light));
        EXPECT_EQ(view->isSent(), c.sent);
        EXPECT_EQ(button->text(), c.sent ? "Sent" : "Send report");
        EXPECT_EQ(button->isEnabled(), !c.sent);
        EXPECT_EQ(view->note(), "kept") << "a failure changes nothing else";

        // The close must not have fired at 1.39 s, but must have fired by 1.41 s, and only after a
        // success. Each advance is relative, so time left over from earlier cases does not matter.
        scheduler.advance(1.39);
        EXPECT_EQ(closes, 0);
        scheduler.advance(0.02);
        EXPECT_EQ(closes, c.sent ? 1 : 0) << "closes 1.4 s after a success only";
    }
}

TEST_F(ReportViewTest, ReturnSendsShiftReturnAddsALineEscapeCancels)
{
    // A 429 keeps the form sendable after each answer; a success would leave the button disabled.
    server.route("POST", "/svc/api/report", FakeReply::text(429, "{}"));
    // The view sits in an active window so that QTest key clicks reach its widgets.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new ReportView(
        sampleReading(), [this] { ++closes; }, ReportView::Services { *feedback, scheduler, [] { return kNow; } },
        &window);
    layout->addWidget(view);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* note = view->findChild<QPlainTextEdit*>();
    note->setFocus();

    QTest::keyClicks(note, "one");
    // Shift+Return inserts a newline instead of sending.
    QTest::keyClick(note, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(note, "two");
    EXPECT_EQ(view->note(), "one\ntwo");
    EXPECT_TRUE(server.requests().empty());

    // Plain Return in the note sends.
    QTest::keyClick(note, Qt::Key_Return);
    EXPECT_TRUE(view->isSending());
    // These two Returns arrive while sending and must not start a second request.
    QTest::keyClick(note, Qt::Key_Return);
    QTest::keyClick(view->findChild<QRadioButton*>(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isSending(); }, 5000));
    EXPECT_EQ(server.requests().size(), 1u) << "Return does nothing while the button is disabled";
    EXPECT_EQ(view->note(), "one\ntwo");

    // Return on a radio button sends as well, once the first answer is back.
    view->findChild<QRadioButton*>()->setFocus();
    QTest::keyClick(view->findChild<QRadioButton*>(), Qt::Key_Return);
    EXPECT_TRUE(view->isSending());
    EXPECT_EQ(view->result(), QString("That's a lot of reports today. Try again tomorrow."))
        << "the last message stays until the new answer replaces it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->isSending(); }, 5000));
    EXPECT_EQ(server.requests().size(), 2u) << "Return sends from anywhere in the form";

    EXPECT_EQ(closes, 0);
    // Escape calls the close callback, and so does the cancel button.
    QTest::keyClick(note, Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    view->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(closes, 2);
}

TEST_F(ReportViewTest, TheSendOutlivesTheFormAndWritesNothingIntoIt)
{
    server.route("POST", "/svc/api/report", FakeReply::text(200, "{}"));
    auto view = makeView();
    QPointer<ReportView> watched(view.get());
    view->findChild<QPushButton*>(QStringLiteral("sendButton"))->click();
    // The view is destroyed while its request is still in flight.
    view.reset();
    ASSERT_TRUE(test::waitForRequests(server, 1));
    // The logger's "feedback" messages show that the request finished after the form was gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logger.messages("feedback").empty(); }, 5000))
        << "the request ran to its end";
    // Two seconds passes the 1.4 s close delay, yet the count must stay zero.
    scheduler.advance(2.0);
    EXPECT_EQ(closes, 0) << "a gone form closes nothing";
}

TEST_F(ReportViewTest, TwoFormsTheOlderOneSendingClosesOnlyItsOwnWindow)
{
    server.route("POST", "/svc/api/report", FakeReply::text(200, "{}"));
    // Each window's close action holds its own window, as the shell's does.
    auto openForm = [this](QWidget& window) {
        auto* layout = new QVBoxLayout(&window);
        auto* view = new ReportView(
            sampleReading(),
            [target = QPointer<QWidget>(&window)] {
                // The guard skips the close when the window is already destroyed.
                if (target) {
                    target->close();
                }
            },
            ReportView::Services { *feedback, scheduler, [] { return kNow; } }, &window);
        layout->addWidget(view);
        window.show();
        return view;
    };
    QWidget older;
    QWidget newer;
    ReportView* first = openForm(older);
    openForm(newer);
    // Only the older form sends.
    sendAndWait(*first);
    EXPECT_TRUE(first->isSent());
    // 1.5 s passes the close delay, so the older window is hidden while the newer one stays.
    scheduler.advance(1.5);
    EXPECT_FALSE(older.isVisible());
    EXPECT_TRUE(newer.isVisible());
}

TEST_F(ReportViewTest, SnapshotsLightAndDark)
{
    for (const auto appearance : { Appearance::Light, Appearance::Dark }) {
        const bool dark = appearance == Appearance::Dark;
        SCOPED_TRACE(dark);
        auto view = makeView(sampleReading(std::string("news.example.org")));
        view->findChild<QCheckBox*>()->setChecked(true);
        view->resize(440, 560);
        Theme::setAppearance(view.get(), appearance);
        view->show();
        const QImage image = view->grab().toImage();
        EXPECT_EQ(image.size(), QSize(440, 560));
        // Opposite corners must show the theme's Paper colour, so the background fills the whole
        // 440 by 560 grab.
        EXPECT_EQ(image.pixelColor(5, 5), Theme::color(ThemeColor::Paper, appearance));
        EXPECT_EQ(image.pixelColor(435, 555), Theme::color(ThemeColor::Paper, appearance));
        // Creates the screenshots folder if it does not exist, so save can write
        // report-form-light.png and report-form-dark.png.
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        EXPECT_TRUE(image.save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/report-form-%1.png")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    }
}

} // namespace
} // namespace sayloft
