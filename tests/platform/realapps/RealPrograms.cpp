#include "RealPrograms.h"

#include "AXTestValues.h"
#include "TestEnvironment.h"
#include "ax/AXValue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

namespace sayloft::test {

namespace {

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
        { QStringLiteral("--no-sandbox"),
            QStringLiteral("--user-data-dir=") + desktop.scratch(QStringLiteral("chromium")),
            QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--password-store=basic"),
            QStringLiteral("--force-renderer-accessibility"),
            QUrl::fromLocalFile(fixture("harbour.html")).toString() });
}

std::unique_ptr<TestProgram> startMousepad(const RealDesktop& desktop)
{
    // Two files, two tabs: the second one is shown.
    return desktop.start(QStringLiteral("mousepad"), { fixture("notes.txt"), fixture("harbour.txt") });
}

std::unique_ptr<TestProgram> startGnomeTextEditor(const RealDesktop& desktop)
{
    return desktop.start(
        QStringLiteral("gnome-text-editor"), { QStringLiteral("--standalone"), fixture("harbour.txt") });
}

std::unique_ptr<TestProgram> startFeatherPad(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("featherpad"), { fixture("harbour.txt") });
}

// xterm showing a text file of ours in less, 80 columns by 24 rows of 9 × 18 pixels: the file ends
// halfway down the screen, and less fills the rows below with "~".
std::unique_ptr<TestProgram> startXterm(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("xterm"),
        { QStringLiteral("-T"), QStringLiteral("terminal"), QStringLiteral("-fa"),
            QStringLiteral("DejaVu Sans Mono:pixelsize=15"), QStringLiteral("-geometry"), QStringLiteral("80x24"),
            QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
            QStringLiteral("-e"), QStringLiteral("less"), fixture("terminal.txt") });
}

using test::childrenOf;

std::optional<std::u16string> text(const AXResult<AXValue>& v)
{
    return textIn(v);
}

} // namespace

std::optional<ScreenRect> shownFrame(const AXElement& e)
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

std::optional<AXElement> findShownText(const AXElement& root, std::u16string_view role, std::u16string_view part)
{
    return findFirst(root, [&](const AXElement& e) {
        const auto values = e.attributes({ "AXRole", "AXValue" });
        if (!values.ok() || values.value().size() != 2) {
            return false;
        }
        const auto r = text(values.value()[0]);
        const auto v = text(values.value()[1]);
        return r == role && v && v->find(part) != std::u16string::npos && shownFrame(e).has_value();
    });
}

const std::map<std::string, RealProgramSpec>& realPrograms()
{
    static const std::map<std::string, RealProgramSpec> all {
        { "firefox", { "firefox", startFirefox, "Harbour Days", 1000, 900 } },
        { "chromium", { "chromium", startChromium, "Harbour Days", 1000, 900 } },
        { "mousepad", { "mousepad", startMousepad, "harbour", 800, 600 } },
        { "gnome_text_editor", { "gnome_text_editor", startGnomeTextEditor, "harbour", 800, 600 } },
        { "featherpad", { "featherpad", startFeatherPad, "harbour", 800, 600 } },
        { "xterm", { "xterm", startXterm, "^terminal$", 724, 436 } },
    };
    return all;
}

std::optional<std::string> startRealProgram(const RealDesktop& desktop, const RealProgramSpec& spec, RealProgram& into)
{
    into.process = spec.start(desktop);
    if (!into.process) {
        return std::string(spec.name) + " did not start";
    }
    const auto window = desktop.waitForWindow(into.process->pid(), QString::fromLatin1(spec.title), kRealStartMs);
    if (!window) {
        return std::string(spec.name) + " showed no window";
    }
    into.window = *window;
    if (!desktop.place(*window, kWindowX, kWindowY, spec.width, spec.height)) {
        return std::string(spec.name) + " could not be placed";
    }
    return std::nullopt;
}

std::optional<ScreenPoint> placeOfWord(const AXElement& app, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, std::int64_t offset, int timeoutMs)
{
    std::optional<ScreenPoint> point;
    AtSpiTestSession::waitUntil(
        [&] {
            const auto element = findShownText(app, role, part);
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
        timeoutMs);
    return point;
}

void waitUntilAnswering(const AXElement& app)
{
    int quick = 0;
    AtSpiTestSession::waitUntil(
        [&] {
            QElapsedTimer timer;
            timer.start();
            const bool answered = app.attribute("AXChildren").ok();
            quick = answered && timer.elapsed() < 50 ? quick + 1 : 0;
            return quick >= 3;
        },
        5000);
}

} // namespace sayloft::test
