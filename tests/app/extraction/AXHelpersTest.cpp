/*
 * Tests the AX helper functions against a fake accessibility backend that loads its elements from
 * a JSON fixture and runs on a manual clock. Each test looks up fixture elements by id through
 * at() and checks that a missing attribute, a value of the wrong kind, a dead element or a quit
 * application gives an empty result (nullopt, an empty container or false) rather than an error.
 * Some tests clear the backend's call log first and then compare it, to pin down which requests a
 * helper makes and in what order.
 */
#include "extraction/AXHelpers.h"

#include "Clock.h"
#include "TestEnvironment.h"
#include "ax/FakeAccessibilityBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sayloft;

namespace {

// The helpers are plain synchronous calls; these tests make them on the test thread.
class AXHelpersTest : public ::testing::Test
{
protected:
    // loadFile returns nullopt on success, so any load error stops the test before it touches an
    // element.
    void SetUp() override { ASSERT_EQ(backend.loadFile(test::fixturePath("ax/helpers.json")), std::nullopt); }
    AXElement at(std::string_view id) { return backend.element(id); }

    ManualClock clock;
    // The backend is built from clock, so clock must stay declared above it: members are
    // initialised in declaration order.
    FakeAccessibilityBackend backend { clock };
};

} // namespace

TEST_F(AXHelpersTest, ChildrenKeepOnlyElementsInOrder)
{
    EXPECT_EQ(AX::children(at("mixed")), (std::vector<AXElement> { at("a"), at("b") }));
    EXPECT_TRUE(AX::children(at("childless")).empty());
    EXPECT_TRUE(AX::children(at("dead")).empty());
    // A default-constructed element gives the same empty answer as a dead one.
    EXPECT_TRUE(AX::children(AXElement()).empty());
}

TEST_F(AXHelpersTest, ValuesOfTheWrongKindAreAbsent)
{
    // A value of another kind is not converted: reading it as a string or an integer gives
    // nullopt.
    EXPECT_EQ(AX::string(at("numbers"), "AXRole"), std::nullopt);
    EXPECT_EQ(AX::integer(at("numbers"), "AXNumberOfCharacters"), std::nullopt);
    EXPECT_EQ(AX::integer(at("numbers"), "AXInsertionPointLineNumber"), 3);
    // An integer at the int64 maximum comes back unchanged.
    EXPECT_EQ(AX::integer(at("huge"), "AXNumberOfCharacters"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(AX::string(at("a"), "AXValue"), u"A");
    EXPECT_EQ(AX::element(at("a"), "AXParent"), at("mixed"));
    // An attribute that holds something other than an element gives nullopt from element().
    EXPECT_EQ(AX::element(at("notFoundRange"), "AXFocusedUIElement"), std::nullopt);
    EXPECT_EQ(AX::element(at("dead"), "AXParent"), std::nullopt);
}

TEST_F(AXHelpersTest, SecureFieldsAreRecognisedBySubroleFirst)
{
    // Each case lists the exact requests in order: the subrole is always asked first, and the role
    // is asked only when the subrole does not settle the answer, as in secureBusySubrole, where
    // the role decides.
    const struct
    {
        const char* id;
        bool secure;
        std::vector<std::string> requests;
    } cases[] = {
        { "secureBySubrole", true, { "secureBySubrole AXSubrole" } },
        { "secureByRole", true, { "secureByRole AXSubrole", "secureByRole AXRole" } },
        { "plainField", false, { "plainField AXSubrole", "plainField AXRole" } },
        { "secureBusySubrole", true, { "secureBusySubrole AXSubrole", "secureBusySubrole AXRole" } },
        { "dead", false, { "dead AXSubrole", "dead AXRole" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Clearing the log per case leaves calls() with only this isSecure's requests.
        backend.clearCalls();
        EXPECT_EQ(AX::isSecure(at(c.id)), c.secure);
        EXPECT_EQ(backend.calls(), c.requests);
    }
    EXPECT_FALSE(AX::isSecure(AXElement()));
}

TEST_F(AXHelpersTest, NameSetsAreEmptyOnFailure)
{
    EXPECT_EQ(
        AX::parameterizedNames(at("halfBroken")), (std::set<std::string> { "AXRangeForPosition", "AXStringForRange" }));
    EXPECT_TRUE(AX::attributeNames(at("framed")).contains("AXSize"));
    EXPECT_TRUE(AX::attributeNames(at("dead")).empty());
    EXPECT_TRUE(AX::parameterizedNames(at("dead")).empty());
}

TEST_F(AXHelpersTest, MultipleSkipsUnreadableAttributesInOneRequest)
{
    // multiple() keeps only the attributes that could be read; find() gives a pointer into the
    // map, or nullptr for an absent name.
    const auto positionOnly = AX::multiple(at("positionOnly"), { "AXPosition", "AXSize" });
    EXPECT_EQ(positionOnly.size(), 1u);
    EXPECT_EQ(*AX::find(positionOnly, "AXPosition"), AXValue(ScreenPoint { 10, 20 }));
    EXPECT_EQ(AX::find(positionOnly, "AXSize"), nullptr);

    const auto halfBroken = AX::multiple(at("halfBroken"), { "AXRole", "AXSubrole" });
    EXPECT_EQ(halfBroken, (std::map<std::string, AXValue> { { "AXRole", AXValue(u"AXGroup") } }));
    EXPECT_TRUE(AX::multiple(at("dead"), { "AXRole" }).empty());

    backend.clearCalls();
    // A repeated name gives one map entry, and the whole list still goes out in a single request.
    EXPECT_EQ(AX::multiple(at("framed"), { "AXRole", "AXRole" }).size(), 1u);
    EXPECT_EQ(backend.calls(), (std::vector<std::string> { "framed attributes AXRole,AXRole" }));
}

TEST_F(AXHelpersTest, FramesNeedAPositionAndAPositiveSize)
{
    backend.clearCalls();
    EXPECT_EQ(AX::frame(at("framed")), ScreenRect(10, 20, 30, 40));
    EXPECT_EQ(backend.calls().size(), 1u); // one request for both attributes
    EXPECT_EQ(AX::frame(at("positionOnly")), std::nullopt);
    EXPECT_EQ(AX::frame(at("zeroWidth")), std::nullopt);
    EXPECT_EQ(AX::frame(at("boxedWrong")), std::nullopt);
    EXPECT_EQ(AX::frame(at("dead")), std::nullopt);

    // The pointer overload takes the position first and the size second. A NaN or negative side, a
    // missing size or swapped kinds each give nullopt.
    const AXValue point(ScreenPoint { 1, 2 });
    const AXValue nanWide(AXSize { std::nan(""), 5 });
    const AXValue negative(AXSize { 5, -1 });
    const AXValue fine(AXSize { 5, 6 });
    EXPECT_EQ(AX::frame(&point, &nanWide), std::nullopt);
    EXPECT_EQ(AX::frame(&point, &negative), std::nullopt);
    EXPECT_EQ(AX::frame(&point, nullptr), std::nullopt);
    EXPECT_EQ(AX::frame(&fine, &point), std::nullopt);
    EXPECT_EQ(AX::frame(&point, &fine), ScreenRect(1, 2, 5, 6));
}

TEST_F(AXHelpersTest, UnboxingKeepsWhatWasRead)
{
    // Unlike frame(), rect() keeps a zero-sized rectangle as read.
    const AXValue empty(ScreenRect(5, 5, 0, 0));
    EXPECT_EQ(AX::rect(&empty), ScreenRect(5, 5, 0, 0));
    EXPECT_EQ(AX::rect(nullptr), std::nullopt);
    EXPECT_EQ(AX::rect(AXResult<AXValue>(AXError::NoValue)), std::nullopt);
    const AXValue notARange(AXValue(u"0-3"));
    EXPECT_EQ(AX::range(&notARange), std::nullopt);

    // A kNotFound location is passed through as read, not turned into nullopt.
    const auto selected = at("notFoundRange").attribute("AXSelectedTextRange");
    EXPECT_EQ(AX::range(selected), (Utf16Range { kNotFound, 0 }));
}

TEST_F(AXHelpersTest, EverythingIsEmptyAfterTheApplicationQuit)
{
    // After terminate, every helper below answers empty, including isSecure on an element that was
    // secure by role.
    backend.terminate(200);
    const auto framed = at("framed");
    EXPECT_EQ(AX::string(framed, "AXRole"), std::nullopt);
    EXPECT_EQ(AX::integer(framed, "AXNumberOfCharacters"), std::nullopt);
    EXPECT_EQ(AX::element(framed, "AXParent"), std::nullopt);
    EXPECT_TRUE(AX::children(at("mixed")).empty());
    EXPECT_FALSE(AX::isSecure(at("secureByRole")));
    EXPECT_TRUE(AX::attributeNames(framed).empty());
    EXPECT_TRUE(AX::multiple(framed, { "AXRole" }).empty());
    EXPECT_EQ(AX::frame(framed), std::nullopt);
}
