#include "ax/FakeAccessibilityBackend.h"
#include "ax/FakeAccessibilityPermission.h"

#include "Clock.h"
#include "TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

using namespace sayloft;
using test::fixturePath;

namespace sayloft {
void PrintTo(AXError error, std::ostream* out)
{
    *out << toString(error);
}
} // namespace sayloft

namespace {

class FakeAccessibilityBackendTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(backend.loadFile(fixturePath("ax/editor.json")), std::nullopt); }

    AXValue attribute(std::string_view id, std::string_view name)
    {
        auto result = backend.element(id).attribute(name);
        EXPECT_TRUE(result.ok()) << id << " " << name << ": " << toString(result.error());
        return result.ok() ? std::move(result).value() : AXValue(false);
    }
    AXResult<AXValue> ask(std::string_view id, std::string_view name, const AXValue& parameter)
    {
        return backend.element(id).parameterizedAttribute(name, parameter);
    }

    ManualClock clock;
    FakeAccessibilityBackend backend { clock };
};

} // namespace

TEST_F(FakeAccessibilityBackendTest, MalformedFixturesAreRefusedWithAReasonAndAddNothing)
{
    const struct
    {
        const char* json;
        const char* reasonPart;
    } cases[] = {
        { "{", "not valid JSON" },
        { R"({"apps": []})", "\"applications\"" },
        { R"({"applications": [{"role": "AXApplication"}]})", "\"pid\"" },
        { R"({"applications": [{"pid": 100}]})", "process id 100 appears twice" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "rol": "AXGroup"}]}]})", "unknown key \"rol\"" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "window"}]}]})", "id appears twice" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "frame": [1, 2, 3]}]}]})", "\"frame\"" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "attributes": {"AXParent": {"element": "nowhere"}}}]}]})",
            "unknown element id 'nowhere'" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "attributes": {"AXSize": {"sise": [1, 2]}}}]}]})",
            "AXSize" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "fail": {"AXValue": "broken"}}]}]})",
            "unknown error" },
        { R"({"applications": [{"pid": 1, "children": [{"id": "x", "value": "ab", "text": {"grid": {"charWidth": 0, "lineHeight": 2}}}]}]})",
            "grid" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const auto error = backend.loadJson(c.json);
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find(c.reasonPart), std::string::npos) << *error;
        EXPECT_TRUE(backend.element("x").isNull());
        EXPECT_TRUE(backend.element("app1").isNull());
    }
    EXPECT_TRUE(backend.loadFile(fixturePath("ax/missing.json")).has_value());
}

TEST_F(FakeAccessibilityBackendTest, DerivesTheTreeAttributes)
{
    const auto app = backend.applicationElement(100);
    const auto window = backend.element("window");
    const auto body = backend.element("body");
    EXPECT_EQ(app, backend.element("app100"));
    EXPECT_EQ(attribute("app100", "AXRole"), AXValue(u"AXApplication"));
    EXPECT_EQ(app.attribute("AXParent").error(), AXError::AttributeUnsupported);
    EXPECT_EQ(attribute("app100", "AXWindows"), AXValue(AXValue::List { window }));
    EXPECT_EQ(attribute("app100", "AXFocusedUIElement"), AXValue(body));
    EXPECT_EQ(attribute("body", "AXParent"), AXValue(window));
    EXPECT_EQ(attribute("window", "AXTitle"), AXValue(u"Notes"));
    EXPECT_EQ(attribute("body", "AXPosition"), AXValue(ScreenPoint { 100, 200 }));
    EXPECT_EQ(attribute("body", "AXSize"), AXValue(AXSize { 400, 60 }));
    EXPECT_EQ(attribute("body", "AXNumberOfCharacters"), AXValue(25));
    EXPECT_EQ(attribute("body", "AXSelectedText"), AXValue(u"world"));
    EXPECT_EQ(attribute("page", "AXURL"), AXValue(AXUrl { "https://example.org/a" }));
    EXPECT_EQ(attribute("first", "AXChildren"), AXValue(AXValue::List {}));
    EXPECT_EQ(body.attribute("AXTitle").error(), AXError::AttributeUnsupported);
    EXPECT_EQ(body.pid().optional(), 100);
    EXPECT_EQ(backend.idOf(body), "body");
    EXPECT_EQ(backend.idOf(AXElement()), "");

    const auto names = body.attributeNames();
    ASSERT_TRUE(names.ok());
    EXPECT_EQ(names.value(),
        (std::vector<std::string> { "AXChildren", "AXNumberOfCharacters", "AXParent", "AXPosition", "AXRole",
            "AXSelectedText", "AXSelectedTextRange", "AXSize", "AXValue" }));
}

TEST_F(FakeAccessibilityBackendTest, AnswersTextQuestionsFromTheCharacterGrid)
{
    // "Hello world\n" on the line at y 200, "Smile 😀 end\n" at y 220, an empty third line at y 240;
    // cells 10 wide from x 100. The emoji is one cell and two UTF-16 units (18 and 19).
    const struct
    {
        const char* name;
        AXValue parameter;
        AXResult<AXValue> expected;
    } cases[] = {
        { "AXRangeForPosition", ScreenPoint { 105, 205 }, AXValue(Utf16Range { 0, 1 }) },
        { "AXRangeForPosition", ScreenPoint { 165, 225 }, AXValue(Utf16Range { 18, 2 }) },
        { "AXRangeForPosition", ScreenPoint { 175, 225 }, AXValue(Utf16Range { 20, 1 }) },
        { "AXRangeForPosition", ScreenPoint { 700, 205 }, AXValue(Utf16Range { 11, 1 }) }, // beside: the line break
        { "AXRangeForPosition", ScreenPoint { 105, 100 }, AXValue(Utf16Range { 0, 1 }) }, // above: first line
        { "AXRangeForPosition", ScreenPoint { 105, 900 }, AXValue(Utf16Range { 25, 0 }) }, // below: the empty last line
        { "AXBoundsForRange", Utf16Range { 18, 2 }, AXValue(ScreenRect(160, 220, 10, 20)) },
        { "AXBoundsForRange", Utf16Range { 0, 3 }, AXValue(ScreenRect(100, 200, 30, 20)) },
        { "AXBoundsForRange", Utf16Range { 10, 3 }, AXValue(ScreenRect(100, 200, 120, 40)) },
        { "AXBoundsForRange", Utf16Range { 12, 0 }, AXValue(ScreenRect(100, 220, 0, 20)) },
        { "AXBoundsForRange", Utf16Range { 0, 26 }, AXError::IllegalArgument },
        { "AXStringForRange", Utf16Range { 18, 2 }, AXValue(u"😀") },
        { "AXStringForRange", Utf16Range { 6, 5 }, AXValue(u"world") },
        { "AXStringForRange", Utf16Range { 24, 5 }, AXError::IllegalArgument },
        { "AXStringForRange", Utf16Range { kNotFound, 0 }, AXError::IllegalArgument },
        { "AXStringForRange", ScreenPoint { 1, 1 }, AXError::IllegalArgument },
        { "AXLineForIndex", AXValue(19), AXValue(1) },
        { "AXLineForIndex", AXValue(25), AXValue(2) },
        { "AXRangeForLine", AXValue(1), AXValue(Utf16Range { 12, 13 }) },
        { "AXRangeForLine", AXValue(3), AXError::IllegalArgument },
        { "AXTextMarkerForPosition", ScreenPoint { 1, 1 }, AXError::ParameterizedAttributeUnsupported },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = ask("body", c.name, c.parameter);
        EXPECT_EQ(answer.error(), c.expected.error());
        EXPECT_EQ(answer.optional(), c.expected.optional());
    }
}

TEST_F(FakeAccessibilityBackendTest, AnswersTextMarkersOverTheWholeText)
{
    // "First para.\n" at y 300, "Second para here." at y 316, cells 8 wide from x 0.
    const auto page = backend.element("page");
    const auto atPointer = ask("page", "AXTextMarkerForPosition", ScreenPoint { 25, 320 });
    ASSERT_TRUE(atPointer.ok());
    const auto end = page.attribute("AXEndTextMarker");
    ASSERT_TRUE(end.ok());
    const auto range
        = ask("page", "AXTextMarkerRangeForUnorderedTextMarkers", AXValue::List { end.value(), atPointer.value() });
    ASSERT_TRUE(range.ok());
    EXPECT_EQ(ask("page", "AXStringForTextMarkerRange", range.value()).optional(), AXValue(u"ond para here."));
    EXPECT_EQ(ask("page", "AXTextMarkerRangeForTextMarkers", AXValue::List { end.value(), atPointer.value() }).error(),
        AXError::IllegalArgument);

    const auto selected = page.attribute("AXSelectedTextMarkerRange");
    ASSERT_TRUE(selected.ok());
    EXPECT_EQ(ask("page", "AXStringForTextMarkerRange", selected.value()).optional(), AXValue(u"Second"));
    // A marker is only understood by the element that made it.
    EXPECT_EQ(ask("page", "AXStringForTextMarkerRange", AXMarker { "1:0:3" }).error(), AXError::IllegalArgument);
}

TEST_F(FakeAccessibilityBackendTest, ScriptedFailuresRunOutAndStayInTheirPlace)
{
    const auto body = backend.element("body");
    backend.fail("body", "AXValue", AXError::CannotComplete, 1);
    EXPECT_EQ(body.attribute("AXValue").error(), AXError::CannotComplete);
    EXPECT_TRUE(body.attribute("AXValue").ok());

    backend.fail("body", "AXRole", AXError::NotImplemented);
    const auto several = body.attributes({ "AXRole", "AXValue", "AXTitle" });
    ASSERT_TRUE(several.ok());
    ASSERT_EQ(several.value().size(), 3u);
    EXPECT_EQ(several.value()[0].error(), AXError::NotImplemented);
    EXPECT_EQ(several.value()[1].optional(), AXValue(u"Hello world\nSmile 😀 end\n"));
    EXPECT_EQ(several.value()[2].error(), AXError::AttributeUnsupported);
    EXPECT_EQ(body.attribute("AXRole").error(), AXError::NotImplemented);

    backend.fail("body", "attributes", AXError::Failure);
    EXPECT_EQ(body.attributes({ "AXValue" }).error(), AXError::Failure);
    backend.fail("body", "*", AXError::InvalidElement);
    EXPECT_EQ(body.attributeNames().error(), AXError::InvalidElement);
    EXPECT_EQ(body.attribute("AXRole").error(), AXError::NotImplemented); // the named script wins over "*"
}

TEST_F(FakeAccessibilityBackendTest, DelaysMoveTheClockAndTimeOut)
{
    const auto body = backend.element("body");
    backend.delay("body", "AXValue", 0.7);
    EXPECT_TRUE(body.attribute("AXValue").ok()); // within the default time-out
    EXPECT_DOUBLE_EQ(clock.now(), 0.7);

    body.setMessagingTimeout(0.5);
    EXPECT_DOUBLE_EQ(backend.messagingTimeout("body"), 0.5);
    EXPECT_EQ(body.attribute("AXValue").error(), AXError::CannotComplete);
    EXPECT_DOUBLE_EQ(clock.now(), 1.2); // waited the time-out, not the delay

    backend.delay("body", "*", 0.1);
    EXPECT_TRUE(body.attribute("AXRole").ok());
    EXPECT_DOUBLE_EQ(clock.now(), 1.3);
}

TEST_F(FakeAccessibilityBackendTest, LogsEachRequestWithItsThread)
{
    const auto body = backend.element("body");
    std::unique_ptr<QThread> worker(QThread::create([&] {
        (void)body.attributes({ "AXRole", "AXSubrole" });
        (void)body.parameterizedAttribute("AXStringForRange", Utf16Range { 0, 1 });
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(5000));
    (void)backend.applicationElement(100).elementAtPosition({ 1, 1 });
    (void)body.setAttribute("AXManualAccessibility", AXValue(true));

    EXPECT_EQ(backend.calls(),
        (std::vector<std::string> { "body attributes AXRole,AXSubrole", "body AXStringForRange",
            "app100 elementAtPosition", "body set AXManualAccessibility" }));
    const auto records = backend.callRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].thread, worker.get());
    EXPECT_EQ(records[2].thread, QThread::currentThread());
    backend.clearCalls();
    EXPECT_TRUE(backend.calls().empty());
}

TEST_F(FakeAccessibilityBackendTest, FindsTheDeepestElementAtAPosition)
{
    const auto app = backend.applicationElement(100);
    EXPECT_EQ(app.elementAtPosition({ 10, 301 }).optional(), backend.element("first"));
    EXPECT_EQ(app.elementAtPosition({ 150, 230 }).optional(), backend.element("body"));
    EXPECT_EQ(app.elementAtPosition({ 700, 100 }).optional(), backend.element("window"));
    EXPECT_EQ(app.elementAtPosition({ 900, 900 }).error(), AXError::NoValue);
    // Any element of the application may be asked.
    EXPECT_EQ(backend.element("first").elementAtPosition({ 150, 230 }).optional(), backend.element("body"));
}

TEST_F(FakeAccessibilityBackendTest, QuitAndUnknownApplicationsAnswerErrors)
{
    const auto ghost = backend.applicationElement(999);
    EXPECT_FALSE(ghost.isNull());
    EXPECT_EQ(ghost.attribute("AXRole").error(), AXError::CannotComplete);
    EXPECT_EQ(ghost.pid().optional(), 999);

    backend.terminate(100);
    EXPECT_EQ(backend.element("body").attribute("AXRole").error(), AXError::InvalidElement);
    EXPECT_EQ(backend.applicationElement(100).elementAtPosition({ 150, 230 }).error(), AXError::InvalidElement);
    EXPECT_EQ(AXElement().attribute("AXRole").error(), AXError::InvalidElement);
}

TEST_F(FakeAccessibilityBackendTest, SetValuesAreKeptUnlessRefused)
{
    const auto app = backend.applicationElement(100);
    EXPECT_EQ(app.setAttribute("AXManualAccessibility", AXValue(true)), AXError::Success);
    EXPECT_EQ(backend.valueSet("app100", "AXManualAccessibility"), AXValue(true));
    EXPECT_EQ(app.attribute("AXManualAccessibility").optional(), AXValue(true));

    backend.fail("body", "set AXValue", AXError::AttributeUnsupported);
    EXPECT_EQ(backend.element("body").setAttribute("AXValue", AXValue(u"x")), AXError::AttributeUnsupported);
    EXPECT_EQ(backend.valueSet("body", "AXValue"), std::nullopt);
}

TEST(AXErrorTest, NamesRoundTrip)
{
    for (const auto error : { AXError::Failure, AXError::CannotComplete, AXError::NotImplemented, AXError::NoValue,
             AXError::ParameterizedAttributeUnsupported }) {
        EXPECT_EQ(axErrorFromString(toString(error)), error);
    }
    EXPECT_EQ(axErrorFromString("CannotComplete"), std::nullopt);
    EXPECT_EQ(code(AXError::CannotComplete), -25204);
}

TEST(FakeAccessibilityPermissionTest, PromptCountsAndMayEnable)
{
    FakeAccessibilityPermission permission;
    permission.prompt();
    EXPECT_FALSE(permission.isEnabled());
    permission.setPromptAnswer(FakeAccessibilityPermission::PromptAnswer::Allow);
    permission.prompt();
    EXPECT_TRUE(permission.isEnabled());
    EXPECT_EQ(permission.promptCount(), 2);
}
