/*
 * Tests the in-memory FakeDefaults. Every setValue and remove is logged as a Write of domain, key
 * and optional value, even while writes are set to fail. Stored values follow the same storability
 * and boolean rules as the real store, and calls without a domain go to "com.sayloft.app".
 */
#include "defaults/FakeDefaults.h"

#include <gtest/gtest.h>

#include <limits>

using namespace sayloft;

TEST(FakeDefaultsTest, RecordsWritesAndRemovals)
{
    FakeDefaults defaults("/nowhere");
    defaults.setValue("pace", "fast");
    defaults.setValue("com.example.Other", "count", 3);
    defaults.remove("pace");
    // A removal is logged with std::nullopt as its value, and the log keeps the order of calls
    // across both domains.
    const std::vector<FakeDefaults::Write> expected = {
        { "com.sayloft.app", "pace", DefaultsValue("fast") },
        { "com.example.Other", "count", DefaultsValue(3) },
        { "com.sayloft.app", "pace", std::nullopt },
    };
    EXPECT_EQ(defaults.writes(), expected);
    EXPECT_EQ(defaults.value("pace"), std::nullopt);
    EXPECT_EQ(defaults.value("com.example.Other", "count"), DefaultsValue(3));
    // The data folder is the given base with "Sayloft" appended.
    EXPECT_EQ(defaults.dataFolder(), std::filesystem::path("/nowhere/Sayloft"));
}

TEST(FakeDefaultsTest, FailingWritesChangeNothing)
{
    FakeDefaults defaults;
    defaults.setValue("showPlayerPanel", true);
    // While failing, writes and removals are still logged (three entries by the check below) but
    // leave the stored value untouched; clearWrites resets only the log.
    defaults.setFailingWrites(true);
    defaults.setValue("showPlayerPanel", false);
    defaults.remove("showPlayerPanel");
    EXPECT_EQ(defaults.value("showPlayerPanel"), DefaultsValue(true));
    EXPECT_EQ(defaults.writes().size(), 3u);
    defaults.setFailingWrites(false);
    defaults.clearWrites();
    defaults.setValue("showPlayerPanel", false);
    EXPECT_EQ(defaults.value("showPlayerPanel"), DefaultsValue(false));
    EXPECT_EQ(defaults.writes().size(), 1u);
}

TEST(FakeDefaultsTest, PersistentDomainsExistOnlyOnceStored)
{
    FakeDefaults defaults;
    EXPECT_EQ(defaults.persistentDomain("com.example.Quillmark"), std::nullopt);
    // Removing from a domain that does not exist does not create it, though the removal is still
    // logged.
    defaults.remove("com.example.Quillmark", "pace");
    EXPECT_EQ(defaults.persistentDomain("com.example.Quillmark"), std::nullopt);

    const DefaultsDictionary former = { { "pace", DefaultsValue("fast") }, { "exclusions", DefaultsArray {} } };
    // setDomain stores the whole dictionary without adding a Write, which is why the count below
    // stays at one.
    defaults.setDomain("com.example.Quillmark", former);
    EXPECT_EQ(defaults.persistentDomain("com.example.Quillmark"), former);
    EXPECT_EQ(defaults.value("com.example.Quillmark", "pace"), DefaultsValue("fast"));
    EXPECT_EQ(defaults.writes().size(), 1u); // the removal alone
}

TEST(FakeDefaultsTest, UnstorableNumbersRemoveTheKey)
{
    FakeDefaults defaults;
    defaults.setValue("volume", 0.5);
    // NaN is not storable, so this set turns into a removal: the earlier 0.5 is gone and the last
    // Write carries no value.
    defaults.setValue("volume", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(defaults.value("volume"), std::nullopt);
    EXPECT_EQ(defaults.writes().back(), (FakeDefaults::Write { "com.sayloft.app", "volume", std::nullopt }));
}

TEST(FakeDefaultsTest, BoolValueUsesThePlainReading)
{
    FakeDefaults defaults;
    defaults.setValue("devLogExcerpts", "YES");
    defaults.setValue("other", "count", 0);
    // The text "YES" reads true, integer 0 reads false, and an absent key reads false.
    EXPECT_TRUE(defaults.boolValue("devLogExcerpts"));
    EXPECT_FALSE(defaults.boolValue("other", "count"));
    EXPECT_FALSE(defaults.boolValue("absent"));
}
