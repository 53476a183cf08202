#include "ax/AtSpiBus.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

struct NameCase
{
    const char* name;
    bool valid;
};

} // namespace

// Names and paths that other applications send, checked by the rules libdbus aborts on.
TEST(AtSpiBusTest, BusNamesFromOtherApplicationsAreCheckedAsLibdbusDoes)
{
    const std::string longest = "org." + std::string(251, 'a');
    const NameCase cases[] = {
        { ":1.5", true },
        { ":1.5.7", true },
        { ":1.0a-_", true },
        { "org.a11y.atspi.Registry", true },
        { "a.b", true },
        { "a-b.c_d", true },
        { "_a.-b", true },
        { longest.c_str(), true },
        { "", false },
        { "xyz", false },
        { "a", false },
        { "-a", false },
        { ":1", false },
        { ":", false },
        { ":1..5", false },
        { ":.a", false },
        { ":1.", false },
        { "a..b", false },
        { ".a.b", false },
        { "a.b.", false },
        { "1a.b", false },
        { "a.1b", false },
        { "a.b$c", false },
        { "a b.c", false },
        { "a.b\xc3\xa9", false },
        { "org/a11y.x", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtSpiMessage::isValidBusName(QString::fromUtf8(c.name)), c.valid);
    }
    EXPECT_FALSE(AtSpiMessage::isValidBusName(QString::fromStdString(longest + "a"))) << "256 characters";
    EXPECT_FALSE(AtSpiMessage::isValidBusName(QStringLiteral("a.b") + QChar(0) + QStringLiteral("c")));
}

TEST(AtSpiBusTest, ObjectPathsFromOtherApplicationsAreCheckedAsLibdbusDoes)
{
    const NameCase cases[] = {
        { "/", true },
        { "/org/a11y/atspi/accessible/root", true },
        { "/a_1/B2", true },
        { "", false },
        { "a", false },
        { "/a/", false },
        { "//", false },
        { "/a//b", false },
        { "/a-b", false },
        { "/a.b", false },
        { "/a b", false },
        { "/\xc3\xa9", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AtSpiMessage::isValidPath(QString::fromUtf8(c.name)), c.valid);
    }
    EXPECT_FALSE(AtSpiMessage::isValidPath(QStringLiteral("/a") + QChar(0) + QStringLiteral("b")));
}
