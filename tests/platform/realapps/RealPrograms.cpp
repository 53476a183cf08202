#include "RealPrograms.h"

#include "AXTestValues.h"
#include "TestEnvironment.h"
#include "ax/AXValue.h"
#include "capture/X11WindowCapture.h"
#include "ocr/TesseractRecognizer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <variant>

namespace sayloft::test {

namespace {

QString fixture(const char* name)
{
    return QString::fromStdString(fixturePath(std::string("realapps/") + name).string());
}

// A HiDPI desktop's scale 2, as each toolkit is told it: GTK by GDK_SCALE, Qt by QT_SCALE_FACTOR.
QProcessEnvironment scaledTwice()
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("GDK_SCALE"), QStringLiteral("2"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    return environment;
}

// A fresh Firefox profile of that name: no first-run pages, no traffic of its own, accessibility on.
std::optional<QString> firefoxProfile(const RealDesktop& desktop, const QString& name)
{
    const QString profile = desktop.scratch(name);
    QFile prefs(profile + QStringLiteral("/user.js"));
    if (!prefs.open(QIODevice::WriteOnly)) {
        return std::nullopt;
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
    return profile;
}

std::unique_ptr<TestProgram> startFirefoxWith(
    const RealDesktop& desktop, const QString& profile, const char* page, const QProcessEnvironment& environment = {})
{
    return desktop.start(QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"), profile,
            QUrl::fromLocalFile(fixture(page)).toString() },
        environment);
}

std::unique_ptr<TestProgram> startFirefox(const RealDesktop& desktop)
{
    const auto profile = firefoxProfile(desktop, QStringLiteral("firefox"));
    return profile ? startFirefoxWith(desktop, *profile, "harbour.html") : nullptr;
}

// Firefox drawn at scale 2 beside the scaled editors, showing their three paragraphs. A fresh
// profile opens its first window maximized on a screen under 1280 × 1040 of its own pixels, and a
// maximized window cannot be moved: the profile remembers a window of 700 × 450 instead.
std::unique_ptr<TestProgram> startFirefoxScaled(const RealDesktop& desktop)
{
    const auto profile = firefoxProfile(desktop, QStringLiteral("firefox-scaled"));
    QFile windows(profile.value_or(QString()) + QStringLiteral("/xulstore.json"));
    if (!profile || !windows.open(QIODevice::WriteOnly)) {
        return nullptr;
    }
    windows.write(R"({"chrome://browser/content/browser.xhtml":{"main-window":)"
                  R"({"screenX":"20","screenY":"15","width":"700","height":"450","sizemode":"normal"}}})");
    windows.close();
    return startFirefoxWith(desktop, *profile, "paragraphs.txt", scaledTwice());
}

// The scaled programs run beside the others: each a process of its own (no hand-over to a running
// copy), showing three paragraphs.
std::unique_ptr<TestProgram> startMousepadScaled(const RealDesktop& desktop)
{
    return desktop.start(
        QStringLiteral("mousepad"), { QStringLiteral("--disable-server"), fixture("paragraphs.txt") }, scaledTwice());
}

std::unique_ptr<TestProgram> startGnomeTextEditorScaled(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("gnome-text-editor"),
        { QStringLiteral("--standalone"), fixture("paragraphs.txt") }, scaledTwice());
}

std::unique_ptr<TestProgram> startFeatherPadScaled(const RealDesktop& desktop)
{
    return desktop.start(
        QStringLiteral("featherpad"), { QStringLiteral("--standalone"), fixture("paragraphs.txt") }, scaledTwice());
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

// Firefox and Chromium showing a long page: a table of forty vessels between its pointed paragraph
// and its last three.
std::unique_ptr<TestProgram> startFirefoxTable(const RealDesktop& desktop)
{
    const auto profile = firefoxProfile(desktop, QStringLiteral("firefox-table"));
    return profile ? startFirefoxWith(desktop, *profile, "register.html") : nullptr;
}

std::unique_ptr<TestProgram> startChromiumTable(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("chromium"),
        { QStringLiteral("--no-sandbox"),
            QStringLiteral("--user-data-dir=") + desktop.scratch(QStringLiteral("chromium-table")),
            QStringLiteral("--no-first-run"), QStringLiteral("--no-default-browser-check"),
            QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
            QStringLiteral("--disable-sync"), QStringLiteral("--password-store=basic"),
            QStringLiteral("--force-renderer-accessibility"),
            QUrl::fromLocalFile(fixture("register.html")).toString() });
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

// FocusWriter (Qt 6) in a window rather than full screen, from a fresh settings folder: its text
// area lies under an empty group that covers the window, in a later sibling of that group.
std::unique_ptr<TestProgram> startFocusWriter(const RealDesktop& desktop)
{
    const QString config = desktop.scratch(QStringLiteral("focuswriter-config"));
    QDir().mkpath(config + QStringLiteral("/GottCode"));
    QFile settings(config + QStringLiteral("/GottCode/FocusWriter.conf"));
    if (!settings.open(QIODevice::WriteOnly) || settings.write("[Window]\nFullscreen=false\n") < 0) {
        return nullptr;
    }
    settings.close();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    // It runs once per user: a second start hands its file to the first through a socket in the
    // temporary folder, so that a copy running on another desktop would take it.
    environment.insert(QStringLiteral("TMPDIR"), desktop.scratch(QStringLiteral("focuswriter-tmp")));
    return desktop.start(QStringLiteral("focuswriter"), { fixture("harbour.txt") }, environment);
}

// FeatherPad with a journal of some 360 lines (wrapped paragraphs of several lines between one-line
// entries), from a settings folder of its own: lines wrapped at the window's edge, in the given font.
std::unique_ptr<TestProgram> startFeatherPadJournal(
    const RealDesktop& desktop, const QString& name, const char* font, QProcessEnvironment environment = {})
{
    const QString config = desktop.scratch(name);
    QDir().mkpath(config + QStringLiteral("/featherpad"));
    QFile settings(config + QStringLiteral("/featherpad/fp.conf"));
    const QByteArray conf
        = QByteArray("[text]\nnoWrap=false\nlineNumbers=false\nfont=\"") + font + "\"\n[window]\nshowStatusbar=true\n";
    if (!settings.open(QIODevice::WriteOnly) || settings.write(conf) < 0) {
        return nullptr;
    }
    settings.close();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    return desktop.start(
        QStringLiteral("featherpad"), { QStringLiteral("--standalone"), fixture("journal.txt") }, environment);
}

std::unique_ptr<TestProgram> startFeatherPadLong(const RealDesktop& desktop)
{
    return startFeatherPadJournal(desktop, QStringLiteral("featherpad-long"), "Monospace,9,-1,5,50,0,0,0,0,0");
}

// A large font whose lines are not a whole number of pixels high (16 points at 96 dots an inch).
std::unique_ptr<TestProgram> startFeatherPadLongLarge(const RealDesktop& desktop)
{
    return startFeatherPadJournal(desktop, QStringLiteral("featherpad-long-large"), "Monospace,16,-1,5,50,0,0,0,0,0");
}

std::unique_ptr<TestProgram> startFeatherPadLongScaled(const RealDesktop& desktop)
{
    return startFeatherPadJournal(
        desktop, QStringLiteral("featherpad-long-scaled"), "Monospace,9,-1,5,50,0,0,0,0,0", scaledTwice());
}

// FeatherPad with a text of several pages whose sections repeat the same phrases.
std::unique_ptr<TestProgram> startFeatherPadRepeated(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("featherpad"), { fixture("repeated.txt") });
}

// A fresh LibreOffice profile that opens documents in a window of the given size, shows no tip
// and never asks to recover documents.
QString libreOfficeProfile(const RealDesktop& desktop, const QString& name, int width, int height)
{
    const QString profile = desktop.scratch(name);
    QDir().mkpath(profile + QStringLiteral("/user"));
    QFile settings(profile + QStringLiteral("/user/registrymodifications.xcu"));
    if (settings.open(QIODevice::WriteOnly)) {
        const QString geometry
            = QStringLiteral("%1,%2,%3,%4;1;0,0,%3,%4;").arg(kWindowX).arg(kWindowY).arg(width).arg(height);
        settings.write(QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema">
<item oor:path="/org.openoffice.Setup/Office/Factories/org.openoffice.Setup:Factory['com.sun.star.text.TextDocument']"><prop oor:name="ooSetupFactoryWindowAttributes" oor:op="fuse"><value>%1</value></prop></item>
<item oor:path="/org.openoffice.Setup/Office/Factories/org.openoffice.Setup:Factory['com.sun.star.sheet.SpreadsheetDocument']"><prop oor:name="ooSetupFactoryWindowAttributes" oor:op="fuse"><value>%1</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)")
                           .arg(geometry)
                           .toUtf8());
    }
    return QUrl::fromLocalFile(profile).toString();
}

// A copy of a fixture in the scratch folder: LibreOffice puts its lock file next to a document.
QString scratchCopy(const RealDesktop& desktop, const char* name)
{
    const QString copy = desktop.scratch(QStringLiteral("documents")) + QLatin1Char('/') + QString::fromLatin1(name);
    QFile::remove(copy);
    QFile::copy(fixture(name), copy);
    return copy;
}

// Writer showing one of our documents, with a profile of its own per document.
std::unique_ptr<TestProgram> startWriterWith(const RealDesktop& desktop, const char* document)
{
    const QString name = QStringLiteral("writer-") + QString::fromLatin1(document);
    const QString profile = libreOfficeProfile(desktop, name, 1000, 900);
    return desktop.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--norestore"), QStringLiteral("--nologo"),
            QStringLiteral("--writer"), scratchCopy(desktop, document) });
}

std::unique_ptr<TestProgram> startWriter(const RealDesktop& desktop)
{
    return startWriterWith(desktop, "harbour.fodt");
}

// Writer drawn at scale 2 beside the scaled editors, showing the same paragraphs as the plain one.
std::unique_ptr<TestProgram> startWriterScaled(const RealDesktop& desktop)
{
    const QString profile = libreOfficeProfile(desktop, QStringLiteral("writer-scaled"), 1400, 900);
    return desktop.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--norestore"), QStringLiteral("--nologo"),
            QStringLiteral("--writer"), scratchCopy(desktop, "harbour.fodt") },
        scaledTwice());
}

// Calc showing a ledger the suite writes: a header row, then one row per word of `calcWords()`
// (the word, a count, a price, and a note on every third row), then rows "Later N" below the window.
std::unique_ptr<TestProgram> startCalc(const RealDesktop& desktop)
{
    const QString sheet = desktop.scratch(QStringLiteral("documents")) + QStringLiteral("/ledger.csv");
    QFile file(sheet);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return nullptr;
    }
    QString text = QStringLiteral("Item,Count,Price,Note\n");
    int row = 2;
    for (const auto& word : calcWords()) {
        text += QStringLiteral("%1,%2,%3.25,%4\n")
                    .arg(QString::fromStdU16String(std::u16string(word)))
                    .arg(row * 3)
                    .arg(row)
                    .arg(row % 3 == 0 ? QStringLiteral("fresh") : QString());
        ++row;
    }
    for (; row <= kCalcLastRow; ++row) {
        text += QStringLiteral("Later %1,%2,,\n").arg(row).arg(row * 3);
    }
    file.write(text.toUtf8());
    file.close();
    const QString profile = libreOfficeProfile(desktop, QStringLiteral("calc"), 1000, 900);
    return desktop.start(QStringLiteral("soffice"),
        { QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--norestore"), QStringLiteral("--nologo"),
            QStringLiteral("--calc"), QStringLiteral("--infilter=CSV:44,34,76,1"), sheet });
}

// Seventy-six numbered paragraphs on five A4 pages: the window shows about fifteen of them.
std::unique_ptr<TestProgram> startLongWriter(const RealDesktop& desktop)
{
    return startWriterWith(desktop, "logbook.fodt");
}

// The PDF that LibreOffice, with a profile of its own, makes from a document of ours (`stem`.fodt);
// absent when it made none.
std::optional<QString> pdfOf(const RealDesktop& desktop, const QString& stem)
{
    const QString folder = desktop.scratch(QStringLiteral("pdf"));
    const QString profile = libreOfficeProfile(desktop, QStringLiteral("converter"), 800, 600);
    const QString source = stem + QStringLiteral(".fodt");
    if (!desktop.runToEnd(QStringLiteral("soffice"),
            { QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), folder,
                scratchCopy(desktop, source.toLatin1().constData()) },
            kRealStartMs)) {
        return std::nullopt;
    }
    return folder + QLatin1Char('/') + stem + QStringLiteral(".pdf");
}

// Evince showing the PDF made from a document of ours (`stem`.fodt).
std::unique_ptr<TestProgram> startEvinceWith(const RealDesktop& desktop, const QString& stem)
{
    const auto pdf = pdfOf(desktop, stem);
    return pdf ? desktop.start(QStringLiteral("evince"), { *pdf }) : nullptr;
}

// Firefox's own PDF viewer showing four tall pages of two wrapped paragraphs each, made from a
// document of ours, one word broken by a hyphen at a line end: the window shows the first page
// alone, and the viewer draws a page only once it comes near the view.
std::unique_ptr<TestProgram> startFirefoxPdf(const RealDesktop& desktop)
{
    const auto pdf = pdfOf(desktop, QStringLiteral("ferries"));
    const auto profile = firefoxProfile(desktop, QStringLiteral("firefox-pdf"));
    if (!pdf || !profile) {
        return nullptr;
    }
    return desktop.start(QStringLiteral("firefox-esr"),
        { QStringLiteral("--no-remote"), QStringLiteral("--new-instance"), QStringLiteral("--profile"), *profile,
            QUrl::fromLocalFile(*pdf).toString() });
}

std::unique_ptr<TestProgram> startEvince(const RealDesktop& desktop)
{
    return startEvinceWith(desktop, QStringLiteral("lighthouse"));
}

// Five pages of three numbered paragraphs each: the window shows about a page and a half.
std::unique_ptr<TestProgram> startLongEvince(const RealDesktop& desktop)
{
    return startEvinceWith(desktop, QStringLiteral("tides"));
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

// The same xterm showing a file of several pages from its 150th line: its last line wraps its full
// stop alone onto the row below, and less fills the rows after the file's end with "~".
std::unique_ptr<TestProgram> startXtermAtEnd(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("xterm"),
        { QStringLiteral("-T"), QStringLiteral("terminal end"), QStringLiteral("-fa"),
            QStringLiteral("DejaVu Sans Mono:pixelsize=15"), QStringLiteral("-geometry"), QStringLiteral("80x24"),
            QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
            QStringLiteral("-e"), QStringLiteral("less"), QStringLiteral("+150g"), fixture("terminal-long.txt") });
}

// xterm in its own default font (cells of 6 × 13 pixels, 80 columns by 24 rows) showing two long
// paragraphs in less, each on one line of the file: the terminal wraps them at its last column,
// in the middle of a word or between two.
std::unique_ptr<TestProgram> startXtermWrapped(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("xterm"),
        { QStringLiteral("-T"), QStringLiteral("terminal wrap"), QStringLiteral("-geometry"), QStringLiteral("80x24"),
            QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
            QStringLiteral("-e"), QStringLiteral("less"), fixture("terminal-wrap.txt") });
}

// xterm in its default font, 9 rows: eight lines of a file in less, the last right above less's
// prompt, which shows the file's name in reverse video.
std::unique_ptr<TestProgram> startXtermAbovePrompt(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("xterm"),
        { QStringLiteral("-T"), QStringLiteral("terminal prompt"), QStringLiteral("-geometry"), QStringLiteral("80x9"),
            QStringLiteral("-bg"), QStringLiteral("white"), QStringLiteral("-fg"), QStringLiteral("black"),
            QStringLiteral("-e"), QStringLiteral("less"), fixture("terminal-prompt.txt") });
}

// xfce4-terminal (VTE), which shows its text to accessibility, running less on the same file as
// xterm, 80 columns by 24 rows: the file ends halfway down, and less fills the rows below with "~".
std::unique_ptr<TestProgram> startXfceTerminal(const RealDesktop& desktop)
{
    return desktop.start(QStringLiteral("xfce4-terminal"),
        { QStringLiteral("--disable-server"), QStringLiteral("--title"), QStringLiteral("vte terminal"),
            QStringLiteral("--geometry"), QStringLiteral("80x24"), QStringLiteral("-x"), QStringLiteral("less"),
            fixture("terminal.txt") });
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
        { "featherpad_repeated", { "featherpad_repeated", startFeatherPadRepeated, "repeated", 800, 600 } },
        { "featherpad_long", { "featherpad_long", startFeatherPadLong, "journal", 800, 600 } },
        { "featherpad_long_large", { "featherpad_long_large", startFeatherPadLongLarge, "journal", 800, 600 } },
        { "focuswriter", { "focuswriter", startFocusWriter, "harbour.txt", 800, 600 } },
        { "writer", { "writer", startWriter, "harbour.*Writer", 1000, 900, true } },
        { "calc", { "calc", startCalc, "ledger.*Calc", 1000, 900, true } },
        { "evince", { "evince", startEvince, "lighthouse", 700, 940 } },
        { "writer_long", { "writer_long", startLongWriter, "logbook.*Writer", 1000, 900, true } },
        { "evince_long", { "evince_long", startLongEvince, "tides", 700, 940 } },
        { "xterm", { "xterm", startXterm, "^terminal$", 724, 436 } },
        // In device pixels: twice the programs' own.
        { "mousepad_scaled", { "mousepad_scaled", startMousepadScaled, "paragraphs", 1400, 900 } },
        { "gnome_text_editor_scaled",
            { "gnome_text_editor_scaled", startGnomeTextEditorScaled, "paragraphs", 1400, 900 } },
        { "featherpad_scaled", { "featherpad_scaled", startFeatherPadScaled, "paragraphs", 1400, 900 } },
        { "featherpad_long_scaled", { "featherpad_long_scaled", startFeatherPadLongScaled, "journal", 1400, 900 } },
        // A text file's window is named after the browser alone.
        { "firefox_scaled", { "firefox_scaled", startFirefoxScaled, "Mozilla Firefox", 1400, 900 } },
        { "writer_scaled", { "writer_scaled", startWriterScaled, "harbour.*Writer", 1400, 900, true } },
        { "xterm_end", { "xterm_end", startXtermAtEnd, "^terminal end$", 724, 436 } },
        { "xterm_wrap", { "xterm_wrap", startXtermWrapped, "^terminal wrap$", 484, 316 } },
        { "xterm_prompt", { "xterm_prompt", startXtermAbovePrompt, "^terminal prompt$", 484, 121 } },
        { "firefox_table", { "firefox_table", startFirefoxTable, "Harbour Register", 1000, 900 } },
        { "firefox_pdf", { "firefox_pdf", startFirefoxPdf, "ferries.pdf", 1000, 900 } },
        { "chromium_table", { "chromium_table", startChromiumTable, "Harbour Register", 1000, 900 } },
        { "xfce4_terminal", { "xfce4_terminal", startXfceTerminal, "^vte terminal$", 817, 483 } },
    };
    return all;
}

std::optional<std::string> startRealProgram(const RealDesktop& desktop, const RealProgramSpec& spec, RealProgram& into)
{
    into.process = spec.start(desktop);
    if (!into.process) {
        return std::string(spec.name) + " did not start";
    }
    const auto window = desktop.waitForWindow(spec.launches ? std::nullopt : std::optional<qint64>(into.process->pid()),
        QString::fromLatin1(spec.title), kRealStartMs);
    if (!window) {
        return std::string(spec.name) + " showed no window";
    }
    into.window = *window;
    const auto shown = desktop.windowPid(*window);
    if (!shown) {
        return std::string(spec.name) + "'s window names no process";
    }
    into.pid = static_cast<std::int32_t>(*shown);
    if (!desktop.place(*window, kWindowX, kWindowY, spec.width, spec.height)) {
        return std::string(spec.name) + " could not be placed";
    }
    return std::nullopt;
}

std::optional<ScreenRect> boxOfCharacter(const AXElement& app, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, std::int64_t offset, int timeoutMs)
{
    std::optional<ScreenRect> box;
    AtSpiTestSession::waitUntil(
        [&] {
            const auto element = findShownText(app, role, part);
            if (!element) {
                return false;
            }
            const auto value = text(element->attribute("AXValue")).value_or(u"");
            // A page of a PDF holds several paragraphs that repeat words: the word of the pointed
            // paragraph is the first one from the part on.
            auto at = value.find(word, value.find(part));
            if (at == std::u16string::npos) {
                at = value.find(word);
            }
            if (at == std::u16string::npos) {
                return false;
            }
            const auto bounds = element->parameterizedAttribute(
                "AXBoundsForRange", AXValue(Utf16Range { static_cast<std::int64_t>(at) + offset, 1 }));
            const auto* r = bounds.ok() ? bounds.value().as<ScreenRect>() : nullptr;
            if (!r || r->height() <= 0) {
                return false;
            }
            box = *r;
            return true;
        },
        timeoutMs);
    return box;
}

std::optional<ScreenPoint> placeOfWord(const AXElement& app, std::u16string_view role, std::u16string_view part,
    std::u16string_view word, std::int64_t offset, int timeoutMs)
{
    const auto box = boxOfCharacter(app, role, part, word, offset, timeoutMs);
    return box ? std::optional<ScreenPoint>(ScreenPoint { box->midX(), box->midY() }) : std::nullopt;
}

std::optional<ScreenPoint> placeOfWordOnScreen(std::int32_t pid, std::u16string_view word)
{
    const auto box = boxOfWordOnScreen(pid, word);
    if (!box) {
        return std::nullopt;
    }
    const double characterWidth = box->width() / static_cast<double>(std::max<std::size_t>(1, word.size()));
    return ScreenPoint { box->minX() + characterWidth / 2, box->midY() };
}

std::vector<RecognizedLine> linesOnScreen(std::int32_t pid)
{
    std::vector<RecognizedLine> out;
    X11WindowCapture capture;
    TesseractRecognizer recognizer;
    for (const auto& window : capture.windowList()) {
        if (window.pid != pid || window.layer != WindowLayer::Normal) {
            continue;
        }
        const auto& bounds = window.bounds;
        const int width = static_cast<int>(bounds.width());
        const int height = static_cast<int>(bounds.height());
        const auto image = capture.captureWindow(window.number, bounds, width, height);
        const auto* pixels = std::get_if<RgbaImage>(&image);
        if (!pixels) {
            continue;
        }
        auto lines = recognizer.recognize(*pixels, RecognitionRequest {});
        auto* recognised = std::get_if<std::vector<RecognizedLine>>(&lines);
        if (!recognised) {
            continue;
        }
        for (auto& line : *recognised) {
            line.box.x += bounds.minX();
            line.box.y += bounds.minY();
            for (auto& w : line.words) {
                w.box.x += bounds.minX();
                w.box.y += bounds.minY();
            }
            out.push_back(std::move(line));
        }
    }
    return out;
}

std::optional<ScreenRect> boxOfWordOnScreen(std::int32_t pid, std::u16string_view word)
{
    // A sheet's grid line or cell cursor beside a word is often recognised as a stray bracket, bar
    // or backslash glued to it: such marks around the word are left out, and its box shrunk to it.
    const auto isMark = [](char16_t c) { return c < 0x80 && !std::isalnum(static_cast<unsigned char>(c)); };
    for (const auto& line : linesOnScreen(pid)) {
        for (const auto& w : line.words) {
            const auto at = w.text.find(word);
            if (at == std::u16string::npos
                || !std::all_of(w.text.begin(), w.text.begin() + std::ptrdiff_t(at), isMark)
                || !std::all_of(w.text.begin() + std::ptrdiff_t(at + word.size()), w.text.end(), isMark)) {
                continue;
            }
            const double characterWidth = w.box.width / static_cast<double>(w.text.size());
            return ScreenRect(w.box.x + characterWidth * static_cast<double>(at), w.box.y,
                characterWidth * static_cast<double>(word.size()), w.box.height);
        }
    }
    return std::nullopt;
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
