#include "ax/AtSpiAccessibilityBackend.h"
#include "AXTestValues.h"
#include "AtSpiTestSession.h"
#include "KeyboardGrab.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityPermission.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <functional>
#include <thread>

using namespace sayloft;
using sayloft::test::AtSpiTestSession;
using sayloft::test::TestProgram;

namespace {

std::u16string role(const AXElement& e)
{
    const auto v = e.attribute("AXRole");
    return v.ok() && v.value().as<std::u16string>() ? *v.value().as<std::u16string>() : std::u16string();
}

using test::childrenOf;

std::optional<std::u16string> text(const AXResult<AXValue>& v)
{
    return test::textIn(v);
}

// The element and its ancestors, innermost first, as the extraction builds the chain.
std::vector<AXElement> chain(const AXElement& e, int max = 60)
{
    std::vector<AXElement> out { e };
    while (static_cast<int>(out.size()) < max) {
        const auto parent = out.back().attribute("AXParent");
        if (!parent.ok() || !parent.value().as<AXElement>()) {
            break;
        }
        out.push_back(*parent.value().as<AXElement>());
        if (role(out.back()) == u"AXApplication") {
            break;
        }
    }
    return out;
}

// The text view that holds the element at a point, among its nearest ancestors.
std::optional<AXElement> textAreaAt(const AXElement& app, ScreenPoint point)
{
    const auto hit = app.elementAtPosition(point);
    if (!hit.ok() || hit.value().isNull()) {
        return std::nullopt;
    }
    const auto ancestors = chain(hit.value(), 5);
    const auto view
        = std::find_if(ancestors.begin(), ancestors.end(), [](const AXElement& e) { return role(e) == u"AXTextArea"; });
    return view == ancestors.end() ? std::nullopt : std::optional<AXElement>(*view);
}

std::optional<AXElement> find(const AXElement& root, const std::function<bool(const AXElement&)>& match)
{
    return test::findFirst(root, match, 3000);
}

ScreenPoint centreOf(const QString& geometryLine)
{
    const auto w = geometryLine.split(QLatin1Char(' '));
    return w.size() >= 5 ? ScreenPoint { w[1].toDouble() + w[3].toDouble() / 2, w[2].toDouble() + w[4].toDouble() / 2 }
                         : ScreenPoint { -1, -1 };
}

// Selects characters [a, b) of the first text object of the application of a process, straight
// over the accessibility bus (the backend itself never changes another application).
bool selectThroughBus(qint64 pid, int a, int b)
{
    const auto addressReply
        = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
            QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    if (addressReply.arguments().isEmpty()) {
        return false;
    }
    auto bus = QDBusConnection::connectToBus(addressReply.arguments().constFirst().toString(), QStringLiteral("raw"));
    const auto call = [&](const QString& service, const QString& path, const QString& interface, const QString& method,
                          const QVariantList& args = {}) {
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(args);
        return bus.call(message, QDBus::Block, 5000);
    };
    const auto refsOf = [](const QDBusMessage& reply) {
        std::vector<std::pair<QString, QString>> out;
        if (reply.arguments().isEmpty()) {
            return out;
        }
        const auto argument = reply.arguments().constFirst().value<QDBusArgument>();
        argument.beginArray();
        while (!argument.atEnd()) {
            QString service;
            QDBusObjectPath path;
            argument.beginStructure();
            argument >> service >> path;
            argument.endStructure();
            out.emplace_back(service, path.path());
        }
        argument.endArray();
        return out;
    };
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    for (const auto& [service, root] : refsOf(call(QStringLiteral("org.a11y.atspi.Registry"),
             QStringLiteral("/org/a11y/atspi/accessible/root"), accessible, QStringLiteral("GetChildren")))) {
        const auto owner = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"), { service });
        if (owner.arguments().isEmpty() || owner.arguments().constFirst().toLongLong() != pid) {
            continue;
        }
        std::vector<QString> stack { root };
        while (!stack.empty()) {
            const QString path = stack.back();
            stack.pop_back();
            const auto roleReply = call(service, path, accessible, QStringLiteral("GetRole"));
            if (!roleReply.arguments().isEmpty() && roleReply.arguments().constFirst().toUInt() == 61) {
                const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
                call(service, path, textInterface, QStringLiteral("AddSelection"), { a, b });
                const auto done = call(service, path, textInterface, QStringLiteral("SetSelection"), { 0, a, b });
                return !done.arguments().isEmpty() && done.arguments().constFirst().toBool();
            }
            for (const auto& [kidService, kidPath] :
                refsOf(call(service, path, accessible, QStringLiteral("GetChildren")))) {
                stack.push_back(kidPath);
            }
        }
    }
    return false;
}

// Runs xdotool on the suite's display; what it printed, or nothing when it failed.
std::optional<QString> xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The backend and the bus are shared by the cases of one process; each case starts the programs it reads.
class AtSpiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_session = new AtSpiTestSession;
        s_backend = new AtSpiAccessibilityBackend;
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        delete s_session;
        s_backend = nullptr;
        s_session = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_session->error().isEmpty()) << s_session->error().toStdString(); }

    AtSpiAccessibilityBackend& backend() { return *s_backend; }

    // The application element of a started program, once the registry lists it.
    AXElement application(const TestProgram& program)
    {
        const auto pid = static_cast<std::int32_t>(program.pid());
        AXElement app;
        AtSpiTestSession::waitUntil([&] {
            app = backend().applicationElement(pid);
            return role(app) == u"AXApplication";
        });
        app.setMessagingTimeout(2.0);
        return app;
    }

    // zenity showing `text`, which `file` holds while it runs.
    static std::unique_ptr<TestProgram> zenityShowing(QTemporaryFile& file, const QByteArray& text)
    {
        if (!file.open() || file.write(text) != text.size() || !file.flush()) {
            return nullptr;
        }
        return s_session->startZenity(file.fileName());
    }

    std::unique_ptr<TestProgram> qtWindow(const QStringList& arguments = {})
    {
        auto window = s_session->startQtWindow(arguments);
        EXPECT_TRUE(window) << "the Qt test window did not start";
        return window;
    }

    static AtSpiTestSession* s_session;
    static AtSpiAccessibilityBackend* s_backend;
};

AtSpiTestSession* AtSpiTest::s_session = nullptr;
AtSpiAccessibilityBackend* AtSpiTest::s_backend = nullptr;

TEST_F(AtSpiTest, TextAtThePointerOfAQtTextEditCountsUtf16AfterAnEmoji)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    // "Smile 😀 first words here.": "first" starts at UTF-16 index 9, after the two-unit emoji.
    const ScreenPoint point = window->pointAt(QStringLiteral("textEdit"), 9).value_or(ScreenPoint { -1, -1 });
    const auto view = textAreaAt(app, point);
    ASSERT_TRUE(view.has_value());

    const auto range = view->parameterizedAttribute("AXRangeForPosition", AXValue(point));
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(*range.value().as<Utf16Range>(), (Utf16Range { 9, 1 }));
    EXPECT_EQ(text(view->parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 6, 8 }))), u"😀 first");
    const auto count = view->attribute("AXNumberOfCharacters");
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count.value().as<double>(), 53);
    const auto bounds = view->parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 9, 1 }));
    ASSERT_TRUE(bounds.ok());
    EXPECT_LE(bounds.value().as<ScreenRect>()->verticalDistance(point), 1.0);
    EXPECT_EQ(text(view->attribute("AXValue"))->substr(0, 14), u"Smile 😀 first");
    // A range past the end is refused rather than cut.
    EXPECT_EQ(view->parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 50, 10 })).error(),
        AXError::IllegalArgument);
}

// A Qt program scaled by QT_SCALE_FACTOR answers in its own pixels: the pointer's place goes to it
// divided, and its frames and character boxes come back multiplied.
TEST_F(AtSpiTest, AScaledQtWindowIsAskedAndAnsweredInDevicePixels)
{
    for (const double scale : { 2.0, 1.5 }) {
        SCOPED_TRACE(scale);
        auto window = s_session->startQtWindow({}, scale);
        ASSERT_TRUE(window) << "the Qt test window did not start";
        const auto app = application(*window);
        const ScreenPoint point = window->pointAt(QStringLiteral("textEdit"), 9).value_or(ScreenPoint { -1, -1 });
        const auto view = textAreaAt(app, point);
        ASSERT_TRUE(view.has_value()) << "nothing of the text view at " << point.x << "," << point.y;

        const auto range = view->parameterizedAttribute("AXRangeForPosition", AXValue(point));
        ASSERT_TRUE(range.ok());
        EXPECT_EQ(*range.value().as<Utf16Range>(), (Utf16Range { 9, 1 }));
        const auto bounds = view->parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 9, 1 }));
        ASSERT_TRUE(bounds.ok());
        const auto box = *bounds.value().as<ScreenRect>();
        EXPECT_LE(box.horizontalDistance(point), 1.0) << box.minX() << " " << box.width();
        EXPECT_LE(box.verticalDistance(point), 1.0) << box.minY() << " " << box.height();

        // The view's frame is where the X server shows it.
        const auto geometry = window->command(QStringLiteral("geometry textEdit")).split(QLatin1Char(' '));
        ASSERT_EQ(geometry.size(), 5);
        const auto frame = view->attributes({ "AXPosition", "AXSize" });
        ASSERT_TRUE(frame.ok());
        const auto* position = frame.value()[0].value().as<ScreenPoint>();
        const auto* size = frame.value()[1].value().as<AXSize>();
        ASSERT_TRUE(position && size);
        EXPECT_NEAR(position->x, geometry[1].toDouble(), 2);
        EXPECT_NEAR(position->y, geometry[2].toDouble(), 2);
        EXPECT_NEAR(size->width, geometry[3].toDouble(), 2);
        EXPECT_NEAR(size->height, geometry[4].toDouble(), 2);
    }
}

TEST_F(AtSpiTest, SelectionOfTheFocusedQtTextEditInUtf16)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    ASSERT_EQ(window->command(QStringLiteral("select textEdit 6 14")), QLatin1String("ok"));

    std::optional<AXElement> focused;
    AtSpiTestSession::waitUntil([&] {
        const auto v = app.attribute("AXFocusedUIElement");
        focused = v.ok() && v.value().as<AXElement>() ? std::optional(*v.value().as<AXElement>()) : std::nullopt;
        return focused && role(*focused) == u"AXTextArea";
    });
    ASSERT_TRUE(focused);
    EXPECT_EQ(role(*focused), u"AXTextArea");
    EXPECT_EQ(text(focused->attribute("AXSelectedText")), u"😀 first");
    const auto range = focused->attribute("AXSelectedTextRange");
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(*range.value().as<Utf16Range>(), (Utf16Range { 6, 8 }));
    const auto pid = focused->pid();
    ASSERT_TRUE(pid.ok());
    EXPECT_EQ(pid.value(), window->pid());
}

TEST_F(AtSpiTest, PasswordFieldIsSecureAndKeepsItsText)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto hit = app.elementAtPosition(centreOf(window->command(QStringLiteral("geometry passwordLineEdit"))));
    ASSERT_TRUE(hit.ok());
    const auto ancestors = chain(hit.value(), 3);
    const bool secure = std::any_of(ancestors.begin(), ancestors.end(),
        [](const AXElement& e) { return text(e.attribute("AXSubrole")) == u"AXSecureTextField"; });
    EXPECT_TRUE(secure);
    const auto field = *std::find_if(ancestors.begin(), ancestors.end(),
        [](const AXElement& e) { return text(e.attribute("AXSubrole")) == u"AXSecureTextField"; });
    EXPECT_EQ(role(field), u"AXTextField");
    EXPECT_FALSE(text(field.attribute("AXValue")).has_value());
    EXPECT_FALSE(text(field.parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 0, 3 }))).has_value());
}

TEST_F(AtSpiTest, QtTableReadsAsRowsOfCellsWithHeaders)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto table = find(app, [](const AXElement& e) { return role(e) == u"AXTable"; });
    ASSERT_TRUE(table);

    const auto cellText = [](const AXElement& cell) {
        std::u16string out;
        for (const auto& kid : childrenOf(cell)) {
            if (role(kid) == u"AXStaticText") {
                out += text(kid.attribute("AXValue")).value_or(u"");
            }
        }
        return out;
    };
    const auto rowsValue = table->attribute("AXRows");
    ASSERT_TRUE(rowsValue.ok());
    const auto& rows = *rowsValue.value().as<AXValue::List>();
    ASSERT_EQ(rows.size(), 3U);
    std::vector<std::u16string> second;
    for (const auto& cell : childrenOf(*rows[1].as<AXElement>())) {
        second.push_back(cellText(cell));
    }
    EXPECT_EQ(second, (std::vector<std::u16string> { u"Pear", u"2" }));

    const auto headersValue = table->attribute("AXColumnHeaderUIElements");
    ASSERT_TRUE(headersValue.ok());
    std::vector<std::u16string> headers;
    for (const auto& header : *headersValue.value().as<AXValue::List>()) {
        headers.push_back(cellText(*header.as<AXElement>()));
    }
    EXPECT_EQ(headers, (std::vector<std::u16string> { u"Name", u"Price" }));

    // The pointer over "Pear": a static text inside its cell, inside the second row of the table.
    const auto frame = rows[1].as<AXElement>()->attribute("AXPosition");
    ASSERT_TRUE(frame.ok());
    const auto first = childrenOf(*rows[1].as<AXElement>()).front();
    const auto position = first.attribute("AXPosition");
    const auto size = first.attribute("AXSize");
    ASSERT_TRUE(position.ok() && size.ok());
    const ScreenPoint inside { position.value().as<ScreenPoint>()->x + size.value().as<AXSize>()->width / 2,
        position.value().as<ScreenPoint>()->y + size.value().as<AXSize>()->height / 2 };
    const auto hit = app.elementAtPosition(inside);
    ASSERT_TRUE(hit.ok());
    const auto ancestors = chain(hit.value());
    ASSERT_GE(ancestors.size(), 4U);
    EXPECT_EQ(role(ancestors[0]), u"AXStaticText");
    EXPECT_EQ(text(ancestors[0].attribute("AXValue")), u"Pear");
    EXPECT_EQ(role(ancestors[1]), u"AXCell");
    EXPECT_EQ(ancestors[2], *rows[1].as<AXElement>());
    EXPECT_EQ(ancestors[3], *table);
}

TEST_F(AtSpiTest, ObjectsAskedForTogetherAnswerAsEachAloneInOneRoundTrip)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    // The objects of the window breadth first, down to the table: its rows and its cells' texts
    // are parts that the bus has no objects for, and they answer from their owners' facts.
    std::vector<AXElement> elements { app };
    for (std::size_t i = 0; i < elements.size(); ++i) {
        if (role(elements[i]) != u"AXTable") {
            for (const auto& kid : childrenOf(elements[i])) {
                elements.push_back(kid);
            }
        }
    }
    ASSERT_GE(elements.size(), 8U);
    const std::vector<std::string> names { "AXRole", "AXSubrole", "AXValue", "AXChildren", "AXPosition", "AXSize" };
    const auto equal = [](const AXResult<std::vector<AXResult<AXValue>>>& a,
                           const AXResult<std::vector<AXResult<AXValue>>>& b) {
        if (a.ok() != b.ok() || a.error() != b.error() || !a.ok()) {
            return a.ok() == b.ok() && a.error() == b.error();
        }
        if (a.value().size() != b.value().size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.value().size(); ++i) {
            if (a.value()[i].error() != b.value()[i].error() || a.value()[i].optional() != b.value()[i].optional()) {
                return false;
            }
        }
        return true;
    };

    for (const auto& element : elements) {
        element.attributes(names); // learns what is learnt once (toolkit, windows)
    }
    backend().resetStatistics();
    std::vector<AXResult<std::vector<AXResult<AXValue>>>> alone;
    for (const auto& element : elements) {
        alone.push_back(element.attributes(names));
    }
    const auto aloneCost = backend().statistics();
    backend().resetStatistics();
    const auto together = attributesOfEach(elements, names);
    const auto cost = backend().statistics();
    ASSERT_EQ(together.size(), elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        EXPECT_TRUE(equal(together[i], alone[i])) << "element " << i;
    }
    // The same questions; the first round trip of each element is one for all of them (an answer
    // that needs a second question still asks it afterwards).
    EXPECT_EQ(cost.messages, aloneCost.messages);
    EXPECT_EQ(cost.roundTrips, aloneCost.roundTrips - elements.size() + 1);
}

TEST_F(AtSpiTest, AParentSeenInItsChildListIsNotAskedForAgainForHalfASecond)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto table = find(app, [](const AXElement& e) { return role(e) == u"AXTable"; });
    ASSERT_TRUE(table);
    const auto container = table->attribute("AXParent");
    ASSERT_TRUE(container.ok() && container.value().as<AXElement>());
    const auto parent = *container.value().as<AXElement>();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    // Listed by its parent: the table's parent is known without a question.
    ASSERT_FALSE(childrenOf(parent).empty());
    backend().resetStatistics();
    const auto known = table->attribute("AXParent");
    EXPECT_EQ(backend().statistics().messages, 0U);
    ASSERT_TRUE(known.ok() && known.value().as<AXElement>());
    EXPECT_EQ(*known.value().as<AXElement>(), parent);

    // Later it is asked again, and the answer is the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    backend().resetStatistics();
    const auto asked = table->attribute("AXParent");
    EXPECT_EQ(backend().statistics().messages, 1U);
    ASSERT_TRUE(asked.ok() && asked.value().as<AXElement>());
    EXPECT_EQ(*asked.value().as<AXElement>(), parent);
}

// One press asks for the object at the pointer twice at once (the highlight check and the reading
// at the pointer): the application is searched once for both. Later the point is searched again.
TEST_F(AtSpiTest, APointAskedFromTwoThreadsAtOnceIsSearchedOnce)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto point = window->pointAt(QStringLiteral("textEdit"), 9);
    ASSERT_TRUE(point);
    // Past every memory of the backend (parents, found offsets, hits), so that each search starts
    // alike. A search's own cost still varies by a message or two on a busy machine, when a parent
    // it learnt expires before it ends: once is told from twice by half a search's cost.
    const auto pastMemory = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    ASSERT_TRUE(app.elementAtPosition(*point).ok()); // learns what is learnt once
    pastMemory();
    backend().resetStatistics();
    const auto alone = app.elementAtPosition(*point);
    const auto searchCost = backend().statistics().messages;
    ASSERT_TRUE(alone.ok() && !alone.value().isNull());
    ASSERT_GT(searchCost, 0U);

    pastMemory();
    backend().resetStatistics();
    std::optional<AXResult<AXElement>> first;
    std::optional<AXResult<AXElement>> second;
    std::thread a([&] { first = app.elementAtPosition(*point); });
    std::thread b([&] { second = app.elementAtPosition(*point); });
    a.join();
    b.join();
    EXPECT_LT(backend().statistics().messages, searchCost + searchCost / 2) << "searched twice";
    for (const auto& hit : { first, second }) {
        ASSERT_TRUE(hit && hit->ok());
        EXPECT_EQ(hit->value(), alone.value());
    }

    pastMemory();
    backend().resetStatistics();
    EXPECT_EQ(app.elementAtPosition(*point).value(), alone.value());
    EXPECT_GT(backend().statistics().messages, searchCost / 2) << "answered from memory, not searched again";
}

TEST_F(AtSpiTest, GtkTextInfoCountsCodePointsAndReadsTheSelection)
{
    QTemporaryFile file;
    auto zenity = zenityShowing(
        file, QStringLiteral("Zenity \U0001F600 text info line one.\nLine two of the zenity text.\n").toUtf8());
    ASSERT_TRUE(zenity);
    const auto app = application(*zenity);
    const auto view = find(app, [](const AXElement& e) { return role(e) == u"AXTextArea"; });
    ASSERT_TRUE(view);
    // "text" starts at UTF-16 index 10: "Zenity " is 7, the emoji 2, then a blank.
    EXPECT_EQ(text(view->parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 7, 7 }))), u"😀 text");
    const auto bounds = view->parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 11, 1 }));
    ASSERT_TRUE(bounds.ok());
    const auto& b = *bounds.value().as<ScreenRect>();
    const ScreenPoint point { b.midX(), b.midY() };

    const auto hit = app.elementAtPosition(point);
    ASSERT_TRUE(hit.ok());
    const auto ancestors = chain(hit.value());
    ASSERT_TRUE(std::find(ancestors.begin(), ancestors.begin() + std::min<std::size_t>(5, ancestors.size()), *view)
        != ancestors.end());
    const auto range = view->parameterizedAttribute("AXRangeForPosition", AXValue(point));
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(*range.value().as<Utf16Range>(), (Utf16Range { 11, 1 }));

    // Select "😀 text" (code points 7 to 13) through the protocol, as a user's drag would.
    ASSERT_TRUE(selectThroughBus(zenity->pid(), 7, 13));
    EXPECT_EQ(text(view->attribute("AXSelectedText")), u"😀 text");
    const auto selected = view->attribute("AXSelectedTextRange");
    ASSERT_TRUE(selected.ok());
    EXPECT_EQ(*selected.value().as<Utf16Range>(), (Utf16Range { 7, 7 }));
    const auto chars = view->attribute("AXNumberOfCharacters");
    ASSERT_TRUE(chars.ok());
    EXPECT_EQ(*chars.value().as<double>(), 59); // 58 characters, the emoji counted twice
}

// Holding a global shortcut grabs the keyboard: GTK then takes the focused state from its focused
// widget, which stays the window's focus. The reading shortcut is such a grab, and the selection is
// asked for while it is held.
TEST_F(AtSpiTest, AKeyboardGrabLeavesTheFocusedTextItsFocusAndItsSelection)
{
    QTemporaryFile file;
    auto zenity = zenityShowing(file, "Rivers carry the melted snow down to the quiet valley towns.\n");
    ASSERT_TRUE(zenity);
    const auto app = application(*zenity);
    const auto view = find(app, [](const AXElement& e) { return role(e) == u"AXTextArea"; });
    ASSERT_TRUE(view);
    const auto bounds = view->parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 8, 1 }));
    ASSERT_TRUE(bounds.ok() && bounds.value().as<ScreenRect>());
    const auto& b = *bounds.value().as<ScreenRect>();
    // A click gives the window and its text view the focus (there is no window manager here).
    const auto window = xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
        QStringLiteral("--pid"), QString::number(zenity->pid()) });
    ASSERT_TRUE(window && !window->isEmpty());
    ASSERT_TRUE(xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"),
        window->section(QLatin1Char('\n'), 0, 0), QStringLiteral("mousemove"), QString::number(std::lround(b.midX())),
        QString::number(std::lround(b.midY())), QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(selectThroughBus(zenity->pid(), 7, 12));
    const auto focusedIsView = [&] {
        const auto focused = app.attribute("AXFocusedUIElement");
        return focused.ok() && focused.value().as<AXElement>() && *focused.value().as<AXElement>() == *view;
    };
    ASSERT_TRUE(AtSpiTestSession::waitUntil(focusedIsView));

    const test::KeyboardGrab grab;
    ASSERT_TRUE(grab.isHeld());
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] {
        const auto state = view->attribute("AXFocused");
        return state.ok() && state.value().as<bool>() && !*state.value().as<bool>();
    })) << "the toolkit kept its focused state";
    EXPECT_TRUE(AtSpiTestSession::waitUntil(focusedIsView, 2000));
    const auto focused = app.attribute("AXFocusedUIElement");
    ASSERT_TRUE(focused.ok() && focused.value().as<AXElement>());
    EXPECT_EQ(text(focused.value().as<AXElement>()->attribute("AXSelectedText")), u"carry");
}

TEST_F(AtSpiTest, AHungApplicationTimesOutWithoutHoldingUpAnother)
{
    auto stuck = qtWindow();
    auto lively = qtWindow();
    ASSERT_TRUE(stuck && lively);
    const auto stuckApp = application(*stuck);
    const auto livelyApp = application(*lively);
    const auto stuckWindow = childrenOf(stuckApp).front();
    ASSERT_EQ(role(stuckWindow), u"AXWindow");
    stuckApp.setMessagingTimeout(1.5);
    ::kill(static_cast<pid_t>(stuck->pid()), SIGSTOP);

    std::atomic<bool> stuckAnswered = false;
    AXError stuckError = AXError::Success;
    std::thread waiting([&] {
        stuckError = stuckWindow.attribute("AXTitle").error();
        stuckAnswered = true;
    });
    // Another thread, another connection: the lively application answers while the other waits.
    std::u16string title;
    std::thread reading([&] { title = text(childrenOf(livelyApp).front().attribute("AXTitle")).value_or(u""); });
    reading.join();
    EXPECT_FALSE(stuckAnswered);
    EXPECT_EQ(title, u"Sayloft AT-SPI test window");
    waiting.join();
    EXPECT_EQ(stuckError, AXError::CannotComplete);
    ::kill(static_cast<pid_t>(stuck->pid()), SIGCONT);
}

// A distraction-free writer (FocusWriter, Qt 6) lays an empty group over its whole window before the
// container of its text, and Qt's point query names the first child that holds the point: the hit
// test goes on beside the group to the text drawn on top of it. A point that only the group holds
// still ends there, with nothing to read.
TEST_F(AtSpiTest, AHitTestGoesOnBesideAnEmptyGroupLaidOverTheText)
{
    auto window = qtWindow({ QStringLiteral("--overlaid"), QStringLiteral("1") });
    ASSERT_TRUE(window);
    const auto app = application(*window);
    // "Gulls" starts at UTF-16 index 30, after the two-unit emoji.
    const ScreenPoint point = window->pointAt(QStringLiteral("textEdit"), 30).value_or(ScreenPoint { -1, -1 });
    const auto view = textAreaAt(app, point);
    ASSERT_TRUE(view.has_value()) << "the hit test stopped above the text";
    const auto range = view->parameterizedAttribute("AXRangeForPosition", AXValue(point));
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(*range.value().as<Utf16Range>(), (Utf16Range { 30, 1 }));

    const auto group = window->command(QStringLiteral("geometry emptyGroup")).split(QLatin1Char(' '));
    ASSERT_EQ(group.size(), 5);
    const ScreenPoint besideText { group[1].toDouble() + 40, group[2].toDouble() + 300 };
    const auto hit = app.elementAtPosition(besideText);
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(role(hit.value()), u"AXGroup");
}

TEST_F(AtSpiTest, AHitTestCutShortByAStoppedApplicationFails)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto top = childrenOf(app).front();
    ASSERT_EQ(role(top), u"AXWindow");
    const auto position = top.attribute("AXPosition");
    const auto size = top.attribute("AXSize");
    ASSERT_TRUE(position.ok() && size.ok());
    const ScreenPoint inside { position.value().as<ScreenPoint>()->x + size.value().as<AXSize>()->width / 2,
        position.value().as<ScreenPoint>()->y + size.value().as<AXSize>()->height / 2 };
    top.setMessagingTimeout(0.3);
    ::kill(static_cast<pid_t>(window->pid()), SIGSTOP);
    // The window itself is no answer: what lies under the point could not be asked.
    EXPECT_EQ(top.elementAtPosition(inside).error(), AXError::CannotComplete);
    ::kill(static_cast<pid_t>(window->pid()), SIGCONT);
}

TEST_F(AtSpiTest, AnApplicationThatQuitsMidWalkAnswersInvalidElement)
{
    auto window = qtWindow();
    ASSERT_TRUE(window);
    const auto app = application(*window);
    const auto pid = static_cast<std::int32_t>(window->pid());
    const auto top = childrenOf(app);
    ASSERT_FALSE(top.empty());
    const auto content = childrenOf(top.front());
    ASSERT_FALSE(content.empty());

    window->stop();
    EXPECT_EQ(content.front().attribute("AXChildren").error(), AXError::InvalidElement);
    const auto names = content.front().attributes({ "AXRole", "AXValue", "AXChildren" });
    EXPECT_EQ(names.ok() ? AXError::Success : names.error(), AXError::InvalidElement);
    EXPECT_EQ(backend().applicationElement(pid).attribute("AXRole").error(), AXError::InvalidElement);
}

// Turns the session's accessibility support on or off, as the desktop's settings do.
bool setAccessibility(bool on)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(on)));
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

TEST_F(AtSpiTest, TheFlagFollowsTheSwitchAndTheBusLeavingAndComingBack)
{
    AtSpiAccessibilityPermission permission([] { return false; });
    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(AtSpiTestSession::waitUntil([&] { return permission.isEnabled(); }, 5000));
    QSignalSpy changes(&permission, &AccessibilityPermission::enabledChanged);
    const auto lastChange = [&] { return changes.isEmpty() ? QVariant() : changes.last().first(); };

    ASSERT_TRUE(setAccessibility(false));
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return !changes.isEmpty(); }, 5000));
    EXPECT_EQ(lastChange(), QVariant(false));
    EXPECT_FALSE(permission.lastKnownEnabled());
    ASSERT_TRUE(setAccessibility(true));
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return permission.lastKnownEnabled(); }, 5000));
    EXPECT_EQ(lastChange(), QVariant(true));

    changes.clear();
    ASSERT_TRUE(s_session->killBus());
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return !changes.isEmpty(); }, 5000)) << "the bus leaving is told";
    EXPECT_EQ(lastChange(), QVariant(false));
    EXPECT_FALSE(permission.lastKnownEnabled());

    ASSERT_TRUE(s_session->startBus());
    ASSERT_TRUE(setAccessibility(true));
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return permission.lastKnownEnabled(); }, 5000))
        << "the bus coming back is told";
    EXPECT_EQ(lastChange(), QVariant(true));
}

// The accessibility bus restarts under the back end, which has read an application before: the
// applications that join the new bus (under unique names that may repeat the old bus's) are read
// there. (Toolkits connect to the bus once, at their start: a program that was running before
// does not come back on the new bus.)
TEST_F(AtSpiTest, ReadsFromABusThatCameBack)
{
    const auto textAt = [&](TestProgram& window) -> std::optional<std::u16string> {
        AXElement app = backend().applicationElement(static_cast<std::int32_t>(window.pid()));
        app.setMessagingTimeout(2.0);
        const ScreenPoint point = window.pointAt(QStringLiteral("textEdit"), 9).value_or(ScreenPoint { -1, -1 });
        const auto hit = app.elementAtPosition(point);
        if (!hit.ok() || hit.value().isNull()) {
            return std::nullopt;
        }
        for (const AXElement& e : chain(hit.value(), 5)) {
            if (role(e) == u"AXTextArea") {
                return text(e.parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 6, 8 })));
            }
        }
        return std::nullopt;
    };
    auto before = qtWindow();
    ASSERT_TRUE(before);
    application(*before);
    ASSERT_EQ(textAt(*before), u"😀 first");
    before->stop();

    ASSERT_TRUE(s_session->killBus());
    ASSERT_TRUE(s_session->startBus());
    ASSERT_TRUE(setAccessibility(true));
    auto after = qtWindow();
    ASSERT_TRUE(after);
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return textAt(*after) == u"😀 first"; }, 20000));
}

TEST_F(AtSpiTest, PromptTurnsAccessibilityOnOnlyWhenTheUserAgrees)
{
    bool answer = false;
    int asked = 0;
    AtSpiAccessibilityPermission permission([&] {
        ++asked;
        return answer;
    });
    ASSERT_FALSE(permission.isEnabled());
    permission.prompt();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(permission.isEnabled());
    answer = true;
    permission.prompt();
    EXPECT_TRUE(AtSpiTestSession::waitUntil([&] { return permission.isEnabled(); }, 5000));
}

} // namespace
