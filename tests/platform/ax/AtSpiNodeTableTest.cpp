#include "ax/AtSpiNodeTable.h"

#include <gtest/gtest.h>

#include <string>

using namespace sayloft;

namespace {
using Table = AtSpiNodeTable<std::string, std::string>;
auto keepFirst = [](std::string&, std::string&&) {};
} // namespace

TEST(AtSpiNodeTableTest, SameKeySameIdAndUpdates)
{
    Table table;
    const auto a = table.intern("a", "one", keepFirst);
    EXPECT_NE(a, 0u);
    EXPECT_EQ(table.intern("a", "two", [](std::string& old, std::string&& fresh) { old = fresh; }), a);
    ASSERT_NE(table.find(a), nullptr);
    EXPECT_EQ(*table.find(a), "two");
    EXPECT_EQ(table.find(0), nullptr);
    EXPECT_EQ(table.find(a + 1), nullptr);
}

TEST(AtSpiNodeTableTest, ReleasedIdsNeverNameALaterEntry)
{
    Table table;
    const auto gone = table.intern("app1:/obj", "app1", keepFirst);
    const auto kept = table.intern("app2:/obj", "app2", keepFirst);
    table.releaseIf([](const std::string& app) { return app == "app1"; });
    EXPECT_EQ(table.find(gone), nullptr);
    ASSERT_NE(table.find(kept), nullptr);

    // The freed slot is reused under a new generation: the old id still finds nothing.
    const auto reused = table.intern("app3:/obj", "app3", keepFirst);
    EXPECT_NE(reused, gone);
    EXPECT_EQ(table.find(gone), nullptr);
    EXPECT_EQ(*table.find(reused), "app3");
    // The released key is a new entry when it comes back.
    EXPECT_NE(table.intern("app1:/obj", "app1", keepFirst), gone);
}

TEST(AtSpiNodeTableTest, GrowthIsBoundedAndRecentEntriesSurvive)
{
    Table table;
    const auto early = table.intern("early", "x", keepFirst);
    std::uint64_t recent = 0;
    for (std::size_t i = 0; i < Table::kMaxEntries + 10; ++i) {
        recent = table.intern("k" + std::to_string(i), "v", keepFirst);
        if (i % 1000 == 0) {
            table.find(early); // in use all along: kept
        }
    }
    EXPECT_LE(table.size(), Table::kMaxEntries);
    EXPECT_NE(table.find(recent), nullptr);
    EXPECT_NE(table.find(early), nullptr);
    EXPECT_EQ(table.find(table.intern("k0", "v", keepFirst)) != nullptr, true); // comes back as a new entry
}
