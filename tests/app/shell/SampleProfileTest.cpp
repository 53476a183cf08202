#include "ChildProcess.h"

#include "Calendar.h"
#include "ReferenceDate.h"
#include "defaults/JsonFileDefaults.h"
#include "settings/QueueStore.h"
#include "settings/StatsStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace sayloft {
namespace {

// The pictures' sample profile is read by the program's own stores, so a change of a stored
// format that the script does not follow shows up here rather than as an empty picture.
TEST(SampleProfile, TheStoresReadWhatTheScriptWrites)
{
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    test::ChildProcess::Options options;
    options.arguments = { SAYLOFT_SAMPLE_PROFILE_SCRIPT, root.string() };
    test::ChildProcess script("python3", options);
    ASSERT_EQ(script.error(), "");
    ASSERT_TRUE(script.waitForFinished(30000));
    script.stop();
    ASSERT_EQ(script.exitStatus(), 0);

    JsonFileDefaults defaults(root / "config" / "sayloft", root / "data");
    LocalCalendar calendar;
    StatsStore stats(defaults, calendar, [] { return ReferenceDate::now(); });
    EXPECT_GE(stats.recent().size(), 3u);
    EXPECT_GT(stats.stats().words(ReferenceDate::now(), calendar), 0) << "words today";
    EXPECT_GT(stats.averageWPM().value_or(0), 0);
    EXPECT_FALSE(defaults.value(std::string(StatsStore::kStatsKey) + ".unreadable").has_value());
    EXPECT_FALSE(defaults.value(std::string(StatsStore::kRecentKey) + ".unreadable").has_value());
    EXPECT_TRUE(defaults.boolValue("setupDone"));

    QueueStore queue(defaults.dataFolder());
    EXPECT_GE(queue.items().size(), 2u);
}

} // namespace
} // namespace sayloft
