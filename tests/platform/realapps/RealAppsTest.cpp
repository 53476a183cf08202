// Reading real programs through the AT-SPI back end and the extraction, as a user would: Firefox
// and Chromium showing a page of ours, mousepad with two files in tabs, gnome-text-editor (GTK 4)
// and FeatherPad (Qt 5). Each program is started once per test process and placed with xdotool;
// the words' places on screen come from the program's own accessibility answers. Each lookup's
// time and the reader that answered it are printed, for the timing note.
#include "RealDesktop.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "SelectionPolicy.h"
#include "TestEnvironment.h"
#include "UnicodeText.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"

#include <QElapsedTimer>
#include <QTest>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sayloft::test {
namespace {

// ---- the programs ------------------------------------------------------------------------------

constexpr int kStartMs = 90000; // a browser's first start on a slow machine
constexpr int kWindowX = 40;
constexpr int kWindowY = 30;

QString fixture(const char* name)
{
    return QString::fromStdString(fixturePath(std::string("realapps/") + name).string());
}

std::unique_ptr<TestProgram> startFirefox(const RealDesktop& desktop)
{
    const QString profile = desktop.scratch(QStringLiteral("firefox"));
    QFile prefs(profile + QStringLiteral("/user.js"));
    if (!prefs.open(QIODevice::WriteOnly)) {
        return nullptr;
    }
    // A first run that shows nothing but the page, and no traffic of its own.
    for (const char* pref : { R"(user_pref("browser.shell.checkDefaultBrowser", false);)",
             R"(user_pref("browser.startup.homepage_override.mstone", "ignore");)",
             R"(user_pref("startup.homepage_welcome_url", "");)",
             R"(user_pref("startup.homepage_welcome_url.additional", "");)",
             R"(user_pref("browser.aboutwelcome.enabled", false);)",
             R"(user_pref("datareporting.policy.dataSubmissionEnabled", false);)",
             R"(user_pref("datareporting.policy.firstRunURL", "");)",
             R"(user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);)",
             R"(user_pref("app.update.enabled", false);)", R"(user_pref("app.normandy.enabled", false);)",
             R"(user_pref("extensions.update.enabled", false);)", R"(user_pref("browser.search.update", false);)",
             R"(user_pref("browser.safebrowsing.malware.enabled", false);)",
             R"(user_pref("browser.safebrowsing.phishing.enabled", false);)",
             R"(user_pref("network.captive-portal-service.enabled", false);)",
             R"(user_pref("network.connectivity-service.enabled", false);)",
             R"(user_pref("browser.newtabpage.enabled", false);)",
             R"(user_pref("accessibility.force_disabled", -1);)" }) {
        prefs.write(pref);
        prefs.write("\n");
    }
    prefs.close();
    return desktop.start(QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"), profile,
            QUrl::fromLocalFile(fixture("harbour.html")).toString() });
}

std::unique_ptr<TestProgram> startChromium(const RealDesktop& desktop)
{
    // Running as root needs --no-sandbox; the renderer's tree is built only when asked for.
    return desktop.start(QStringLiteral("chromium"),
        { QStringLiteral("--no-sandbox"), QStringLiteral("--user-data-dir=") + desktop.scratch(QStringLiteral("chromium")),
            QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--password-store=basic"),
            QStringLiteral("--force-renderer-accessibility"), QUrl::fromLocalFile(fixture("harbour.html")).toString() });
}

std::unique_ptr<TestProgram> startMousepad(const RealDesktop& desktop)
{
    // Two files, two tabs: the second one is shown.
    return desktop.start(QStringLiteral("mousepad"), { fixture("notes.txt"), fixture("harbour.txt") });
}

std::unique_ptr<TestProgram> startGnomeTextEditor(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("gnome-text-editor"), { QStringLiteral("--standalone"), fixture("harbour.txt") });
}

std::unique_ptr<TestProgram> startFeatherPad(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("featherpad"), { fixture("harbour.txt") });
}

struct ProgramSpec
{
    const char* name;
    std::function<std::unique_ptr<TestProgram>(const RealDesktop&)> start;
    const char* title; // a pattern of its main window's title
    int width;
    int height;
};

const std::map<std::string, ProgramSpec>& programs()
{
    static const std::map<std::string, ProgramSpec> all {
        { "firefox", { "firefox", startFirefox, "Harbour Days", 1000, 900 } },
        { "chromium", { "chromium", startChromium, "Harbour Days", 1000, 900 } },
        { "mousepad", { "mousepad", startMousepad, "harbour", 800, 600 } },
        { "gnome_text_editor", { "gnome_text_editor", startGnomeTextEditor, "harbour", 800, 600 } },
        { "featherpad", { "featherpad", startFeatherPad, "harbour", 800, 600 } },
    };
    return all;
}

// ---- the shared desktop ------------------------------------------------------------------------

struct Shared
{
    std::unique_ptr<RealDesktop> desktop;
    std::unique_ptr<AtSpiAccessibilityBackend> backend;
    struct Running
    {
        std::unique_ptr<TestProgram> process;
        QString window;
        std::string error;
    };
    std::map<std::string, Running> running;
};

Shared& shared()
{
    static Shared s;
    return s;
}

std::optional<std::u16string> text(const AXResult<AXValue>& v)
{
    if (!v.ok() || !v.value().as<std::u16string>()) {
        return std::nullopt;
    }
    return *v.value().as<std::u16string>();
}

std::vector<AXElement> childrenOf(const AXElement& e)
{
    std::vector<AXElement> out;
    const auto v = e.attribute("AXChildren");
    if (v.ok() && v.value().as<AXValue::List>()) {
        for (const auto& item : *v.value().as<AXValue::List>()) {
            if (const auto* child = item.as<AXElement>()) {
                out.push_back(*child);
            }
        }
    }
    return out;
}

std::optional<ScreenRect> frameOf(const AXElement& e)
{
    const auto values = e.attributes({ "AXPosition", "AXSize" });
    if (!values.ok() || values.value().size() < 2 || !values.value()[0].ok() || !values.value()[1].ok()) {
        return std::nullopt;
    }
    const auto* p = values.value()[0].value().as<ScreenPoint>();
    const auto* s = values.value()[1].value().as<AXSize>();
    if (!p || !s || s->width <= 0 || s->height <= 0) {
        return std::nullopt;
    }
    return ScreenRect(p->x, p->y, s->width, s->height);
}

// The first element in document order with `role` whose text holds `part` and that is shown.
std::optional<AXElement> findText(const AXElement& root, std::u16string_view role, std::u16string_view part)
{
    std::vector<AXElement> stack { root };
    for (int visited = 0; !stack.empty() && visited < 6000; ++visited) {
        const auto e = stack.back();
        stack.pop_back();
        const auto values = e.attributes({ "AXRole", "AXValue" });
        if (values.ok() && values.value().size() == 2) {
            const auto r = text(values.value()[0]);
            const auto v = text(values.value()[1]);
            if (r == role && v && v->find(part) != std::u16string::npos && frameOf(e)) {
                return e;
            }
        }
        auto kids = childrenOf(e);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return std::nullopt;
}

// ---- one lookup ----------------------------------------------------------------------------------

struct Lookup
{
    std::optional<AXCursorResult> result;
    bool secure = false;
    bool finished = false;
    double seconds = 0;
    std::vector<std::string> traces;

    std::u16string all() const
    {
        std::u16string out;
        if (result) {
            for (const auto& block : result->blocks) {
                out += block.text + u"\n";
            }
        }
        return out;
    }
    std::string route() const
    {
        if (!result) {
            return secure ? "refused" : "none";
        }
        return result->strategy + ", precision " + std::string(toString(result->precision));
    }
};

class RealAppTest : public ::testing::TestWithParam<std::string>
{
protected:
    static void TearDownTestSuite() { shared().running.clear(); }

    void SetUp() override
    {
        auto& s = shared();
        ASSERT_TRUE(s.desktop && s.desktop->error().isEmpty())
            << (s.desktop ? s.desktop->error().toStdString() : std::string("no desktop"));
        const auto& spec = programs().at(GetParam());
        auto& running = s.running[spec.name];
        if (!running.process && running.error.empty()) {
            running.error = startProgram(spec, running);
        }
        ASSERT_TRUE(running.error.empty()) << running.error;
        m_running = &running;
        m_app = s.backend->applicationElement(pid());
        settle();
    }

    static std::string startProgram(const ProgramSpec& spec, Shared::Running& running)
    {
        auto& desktop = *shared().desktop;
        running.process = spec.start(desktop);
        if (!running.process) {
            return std::string(spec.name) + " did not start";
        }
        const auto window = desktop.waitForWindow(running.process->pid(), QString::fromLatin1(spec.title), kStartMs);
        if (!window) {
            return std::string(spec.name) + " showed no window";
        }
        running.window = *window;
        if (!desktop.place(*window, kWindowX, kWindowY, spec.width, spec.height)) {
            return std::string(spec.name) + " could not be placed";
        }
        return {};
    }

    std::int32_t pid() const { return static_cast<std::int32_t>(m_running->process->pid()); }

    // Waits until the program answers at once again: a window just placed or a pointer just moved
    // may keep a toolkit busy, and a lookup's time should be ours, not its.
    void settle() const
    {
        int quick = 0;
        AtSpiTestSession::waitUntil(
            [&] {
                QElapsedTimer timer;
                timer.start();
                const bool answered = m_app.attribute("AXChildren").ok();
                quick = answered && timer.elapsed() < 50 ? quick + 1 : 0;
                return quick >= 3;
            },
            5000);
    }

    // Waits until the program shows `part` in an element of `role`, and gives its place on screen
    // at the character `offset` units into the first occurrence of `word` inside it.
    std::optional<ScreenPoint> pointAt(std::u16string_view role, std::u16string_view part, std::u16string_view word,
        std::int64_t offset = 1)
    {
        std::optional<ScreenPoint> point;
        AtSpiTestSession::waitUntil(
            [&] {
                const auto element = findText(m_app, role, part);
                if (!element) {
                    return false;
                }
                const auto value = text(element->attribute("AXValue")).value_or(u"");
                const auto at = value.find(word);
                if (at == std::u16string::npos) {
                    return false;
                }
                const auto bounds = element->parameterizedAttribute(
                    "AXBoundsForRange", AXValue(Utf16Range { static_cast<std::int64_t>(at) + offset, 1 }));
                const auto* r = bounds.ok() ? bounds.value().as<ScreenRect>() : nullptr;
                if (!r || r->height() <= 0) {
                    return false;
                }
                point = ScreenPoint { r->midX(), r->midY() };
                return true;
            },
            kStartMs);
        return point;
    }

    // The text under the pointer, read as the coordinator asks for it, with the pointer there.
    Lookup lookUp(ScreenPoint point, const std::string& what)
    {
        auto& s = shared();
        s.desktop->pointAt(point.x, point.y);
        settle();
        FakeLogger logger;
        SteadyClock clock;
        AccessibilityExtractor extractor(
            AccessibilityExtractor::standardEnvironment(*s.backend, logger, clock, [] { return false; }));
        const auto folder = AccessibilityExtractor::applicationFolder(pid());
        const auto id = pid();
        QElapsedTimer timer;
        timer.start();
        auto outcome
            = awaitTask(extractor.run([&extractor, id, point, folder] {
                  return extractor.extractAtCursor(id, point, folder, false);
              }),
                20000);
        Lookup out;
        out.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        out.finished = outcome.finished;
        if (outcome.value) {
            out.result = std::move(*outcome.value);
        }
        if (const auto error = exceptionAs<ReadingError>(outcome.error)) {
            out.secure = error->kind() == ReadingError::Kind::SecureField;
        }
        out.traces = logger.messages("ax");
        std::printf("realapps: %s, %s: %.1f ms, %s\n", GetParam().c_str(), what.c_str(), out.seconds * 1000,
            out.route().c_str());
        return out;
    }

    SelectionObservation selectionAt(ScreenPoint point)
    {
        FakeLogger logger;
        SteadyClock clock;
        AccessibilityExtractor extractor(
            AccessibilityExtractor::standardEnvironment(*shared().backend, logger, clock, [] { return false; }));
        const auto id = pid();
        auto outcome
            = awaitTask(extractor.run([&extractor, id, point] { return extractor.observeSelection(id, point); }), 20000);
        return outcome.value.value_or(SelectionObservation {});
    }

    const RealDesktop& desktop() const { return *shared().desktop; }

    Shared::Running* m_running = nullptr;
    AXElement m_app;
};

std::string paramName(const ::testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

// ---- web pages -----------------------------------------------------------------------------------

using WebPageTest = RealAppTest;

const std::u16string kLastParagraph = u"The last ferry leaves at nine, and the harbour lights stay on all night.";

TEST_P(WebPageTest, ReadingStartsAtThePointedWordAndGoesOn)
{
    struct Case
    {
        const char* what;
        std::u16string_view leaf; // a part of the pointed leaf's text
        std::u16string_view word; // the pointed word in it
        const char* strategy;
        std::u16string_view start; // how the first block begins
    };
    const Case cases[] = {
        { "heading", u"Harbour Days", u"Days", "leaf-walk", u"Days" },
        { "paragraph", u"The harbour opens", u"fishing", "leaf-walk", u"fishing boats come back" },
        { "link", u"old stone quay", u"stone", "leaf-walk", u"stone quay and watch the nets" },
        { "list item", u"Wednesday", u"lesson", "leaf-walk", u"lesson on tying knots" },
        { "table cell", u"Kestrel", u"Kestrel", "table", u"Kestrel. Length: nine metres, Crew: three." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = pointAt(u"AXStaticText", c.leaf, c.word);
        ASSERT_TRUE(point.has_value()) << "the page shows no such text";
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->strategy, c.strategy);
        const auto& first = lookup.result->blocks.front().text;
        EXPECT_EQ(first.substr(0, c.start.size()), c.start)
            << Unicode::toUtf8(first) << ::testing::PrintToString(lookup.traces) << point->x << "," << point->y;
        const auto all = lookup.all();
        EXPECT_NE(all.find(u"Evenings are quiet."), std::u16string::npos) << Unicode::toUtf8(all);
        EXPECT_EQ(lookup.result->blocks.back().text, kLastParagraph);
        // Each text once, list items apart.
        EXPECT_EQ(all.find(u"Evenings are quiet."), all.rfind(u"Evenings are quiet."));
        EXPECT_EQ(all.find(u".\u2022"), std::u16string::npos);
    }
}

TEST_P(WebPageTest, FirstParagraphReadsWholeThenTheListAndTheTable)
{
    const auto point = pointAt(u"AXStaticText", u"The harbour opens", u"The", 0);
    ASSERT_TRUE(point.has_value());
    const auto lookup = lookUp(*point, "first paragraph");
    ASSERT_TRUE(lookup.result.has_value());
    const auto& blocks = lookup.result->blocks;
    ASSERT_GE(blocks.size(), 3U);
    EXPECT_EQ(blocks[0].text,
        u"The harbour opens at dawn, when the fishing boats come back with their catch. Visitors can walk along "
        u"the old stone quay and watch the nets being mended.");
    const auto all = lookup.all();
    const auto afternoon = all.find(u"In the afternoon");
    const auto monday = all.find(u"Monday: guided walks");
    const auto friday = all.find(u"Friday: music on the pier");
    const auto seagull = all.find(u"Seagull. Length: twelve metres, Crew: four.");
    const auto puffin = all.find(u"Puffin. Length: seven metres, Crew: two.");
    EXPECT_LT(afternoon, monday);
    EXPECT_LT(monday, friday);
    EXPECT_LT(friday, seagull);
    EXPECT_LT(seagull, puffin);
    EXPECT_NE(puffin, std::u16string::npos) << Unicode::toUtf8(all);
}

TEST_P(WebPageTest, PasswordFieldIsRefusedAndItsSecretIsReadNowhere)
{
    const std::string secret = "tide-secret-4417";
    std::optional<AXElement> field;
    AtSpiTestSession::waitUntil([&] {
        std::vector<AXElement> stack { m_app };
        for (int visited = 0; !stack.empty() && visited < 6000 && !field; ++visited) {
            const auto e = stack.back();
            stack.pop_back();
            if (text(e.attribute("AXSubrole")) == u"AXSecureTextField" && frameOf(e)) {
                field = e;
            }
            auto kids = childrenOf(e);
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
        return field.has_value();
    });
    ASSERT_TRUE(field.has_value()) << "the page shows no password field";
    const auto frame = *frameOf(*field);
    const ScreenPoint inField { frame.midX(), frame.midY() };
    ASSERT_TRUE(desktop().pointAt(inField.x, inField.y, 1));
    ASSERT_TRUE(desktop().xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
        QString::fromStdString(secret) }));

    const auto refused = lookUp(inField, "password field");
    EXPECT_TRUE(refused.secure);
    EXPECT_FALSE(refused.result.has_value());

    const auto below = pointAt(u"AXStaticText", u"Evenings are quiet", u"Evenings", 0);
    ASSERT_TRUE(below.has_value());
    const auto around = lookUp(*below, "paragraph above the form");
    ASSERT_TRUE(around.result.has_value());
    EXPECT_NE(around.all().find(u"Password"), std::u16string::npos);
    for (const auto& lookup : { refused, around }) {
        EXPECT_EQ(Unicode::toUtf8(lookup.all()).find(secret), std::string::npos);
        for (const auto& line : lookup.traces) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
    // The focused field is a password field: a selection there is refused, never read.
    const auto seen = selectionAt(inField);
    EXPECT_TRUE(seen.isSecure);
    EXPECT_EQ(Unicode::toUtf8(seen.selectedText.value_or(u"")).find(secret), std::string::npos);
}

TEST_P(WebPageTest, SelectedWordIsRead)
{
    const auto point = pointAt(u"AXStaticText", u"Evenings are quiet", u"lighthouse", 3);
    ASSERT_TRUE(point.has_value());
    ASSERT_TRUE(desktop().pointAt(point->x, point->y, 2));
    SelectionDecision decision = SelectionDecision::useCursor();
    AtSpiTestSession::waitUntil([&] {
        decision = SelectionPolicy::decide(selectionAt(*point));
        return decision.kind() == SelectionDecision::Kind::ReadSelection;
    });
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"lighthouse");
}

INSTANTIATE_TEST_SUITE_P(Browsers, WebPageTest, ::testing::Values("firefox", "chromium"), paramName);

// ---- text editors --------------------------------------------------------------------------------

using EditorTest = RealAppTest;

// Editors whose text view may answer no character at a point: they may give up instead, quickly.
bool mayGiveUp(const std::string& editor)
{
    return editor == "featherpad" || editor == "gnome_text_editor";
}

TEST_P(EditorTest, ReadingStartsAtThePointedWordOrGivesUpQuickly)
{
    struct Case
    {
        const char* what;
        std::u16string_view word;
        std::u16string_view start;
    };
    const Case cases[] = {
        { "first paragraph", u"fishing", u"fishing boats come back" },
        { "third paragraph", u"lighthouse", u"lighthouse keeper tells stories" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = pointAt(u"AXTextArea", u"The harbour opens", c.word, 2);
        ASSERT_TRUE(point.has_value()) << "the editor shows no such text";
        const auto lookup = lookUp(*point, c.what);
        ASSERT_TRUE(lookup.finished);
        if (!lookup.result && mayGiveUp(GetParam())) {
            EXPECT_LT(lookup.seconds, 0.6) << ::testing::PrintToString(lookup.traces);
            continue;
        }
        ASSERT_TRUE(lookup.result.has_value()) << ::testing::PrintToString(lookup.traces);
        EXPECT_EQ(lookup.result->strategy, "text-view");
        const auto& first = lookup.result->blocks.front().text;
        EXPECT_EQ(first.substr(0, c.start.size()), c.start) << Unicode::toUtf8(first);
        EXPECT_EQ(lookup.result->blocks.back().text, kLastParagraph);
    }
}

// Editors whose focused element cannot be found, so that their selection is left to the pointer.
std::optional<std::string> focusUnknown(const std::string& editor)
{
    if (editor == "gnome_text_editor") {
        return "GTK 4.8 sets no focused state on its text view and sends no focus events: the selection "
               "cannot be found, and reading is left to the pointer";
    }
    if (editor == "featherpad") {
        return "Qt 5 reports its tab bar, not its text edit, as focused: the selection cannot be found, and "
               "reading is left to the pointer";
    }
    return std::nullopt;
}

TEST_P(EditorTest, SelectedWordIsRead)
{
    const auto point = pointAt(u"AXTextArea", u"The harbour opens", u"fishing", 2);
    ASSERT_TRUE(point.has_value());
    ASSERT_TRUE(desktop().pointAt(point->x, point->y, 2));
    SelectionDecision decision = SelectionDecision::useCursor();
    AtSpiTestSession::waitUntil(
        [&] {
            decision = SelectionPolicy::decide(selectionAt(*point));
            return decision.kind() == SelectionDecision::Kind::ReadSelection;
        },
        focusUnknown(GetParam()) ? 1000 : 10000);
    if (const auto why = focusUnknown(GetParam())) {
        EXPECT_EQ(decision.kind(), SelectionDecision::Kind::UseCursor);
        GTEST_SKIP() << *why;
    }
    ASSERT_EQ(decision.kind(), SelectionDecision::Kind::ReadSelection);
    EXPECT_EQ(Unicode::trimWhitespaceAndNewlines(decision.text()), u"fishing");
}

INSTANTIATE_TEST_SUITE_P(
    Editors, EditorTest, ::testing::Values("mousepad", "gnome_text_editor", "featherpad"), paramName);

} // namespace

// The desktop and the back end of this test process; the programs go first.
void startRealDesktop()
{
    shared().desktop = std::make_unique<RealDesktop>();
    shared().backend = std::make_unique<AtSpiAccessibilityBackend>();
}

void stopRealDesktop()
{
    shared().running.clear();
    shared().backend.reset();
    shared().desktop.reset();
}

} // namespace sayloft::test
