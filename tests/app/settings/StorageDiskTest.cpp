/*
 * Runs the settings and queue stores on a scratch tmpfs that each test breaks and mends, once as a
 * full disk and once as a read-only one. A test writes while the disk is good, then breaks it. It
 * checks that the failure is reported with the right kind and file, that the old file stays whole
 * and that the change stays in memory. After mending, it checks that the next write or the store's
 * destruction puts everything on disk, as a restarted store reads back.
 */
#include "ScratchFileSystem.h"
#include "TestEnvironment.h"

#include "defaults/JsonFileDefaults.h"
#include "settings/QueueStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>

using namespace sayloft;
using sayloft::test::fileContents;
using sayloft::test::ScratchFileSystem;

namespace {

// 256 KiB, so fill() writes at most this much before the disk is full.
constexpr std::size_t kDiskBytes = 256 * 1024;

// How the disk goes bad, and the error a write then meets.
struct Trouble
{
    const char* name;
    WriteError::Kind kind;
};

// A disk that fills up, or turns read-only, under the stores; then space (or writing) comes back.
class StorageDiskTest : public ::testing::TestWithParam<Trouble>
{
protected:
    void SetUp() override
    {
        // The mount is attempted by the fixture's member and needs the private namespaces that
        // main() sets up; without them every test skips.
        if (!m_disk.mounted())
            GTEST_SKIP() << "no scratch disk can be mounted here";
    }

    void breakDisk()
    {
        if (GetParam().kind == WriteError::Kind::NoSpace)
            ASSERT_TRUE(m_disk.fill());
        else
            ASSERT_TRUE(m_disk.setReadOnly(true));
    }
    void mendDisk()
    {
        if (GetParam().kind == WriteError::Kind::NoSpace)
            m_disk.makeRoom();
        else
            ASSERT_TRUE(m_disk.setReadOnly(false));
    }
    // Files in `folder` other than `keep`: a temporary file left behind would eat the space.
    static std::vector<std::string> strayFiles(const std::filesystem::path& folder, const std::string& keep)
    {
        std::vector<std::string> stray;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().filename() != keep)
                stray.push_back(entry.path().filename().string());
        }
        return stray;
    }

    ScratchFileSystem m_disk { kDiskBytes };
};

// Every write report of a defaults object, from its writer thread.
class Reports
{
public:
    Defaults::WriteReport receiver()
    {
        // Called on the writer thread, so each report is appended under the mutex. taken() swaps
        // the list out under the same lock, leaving it empty for the next step.
        return [this](std::string_view, const std::optional<WriteError>& error) {
            std::lock_guard lock(m_mutex);
            m_last.push_back(error);
        };
    }
    std::vector<std::optional<WriteError>> taken()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_last, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::optional<WriteError>> m_last;
};

} // namespace

TEST_P(StorageDiskTest, SettingsAreKeptReportedAndWrittenOnceTheDiskAllows)
{
    const auto folder = m_disk.path() / "config";
    const auto data = m_disk.path() / "data";
    std::string whole;
    {
        Reports reports;
        // With a zero delay each change is written without waiting, and the test reads reports
        // only after flush().
        JsonFileDefaults defaults(folder, data, std::chrono::milliseconds(0));
        defaults.setWriteReport(reports.receiver());
        const auto file = defaults.filePath(Defaults::kStandardDomain);
        defaults.setValue("pace", "fast");
        defaults.flush();
        // A single nullopt report means the first write succeeded.
        ASSERT_EQ(reports.taken(), (std::vector<std::optional<WriteError>> { std::nullopt }));
        whole = fileContents(file);

        breakDisk();
        defaults.setValue("showPlayerPanel", true);
        defaults.flush();
        // The change's own write may fail before the flush, which then tries once more: one or two
        // reports, each of them the failure.
        auto failed = reports.taken();
        ASSERT_FALSE(failed.empty());
        ASSERT_LE(failed.size(), 2u);
        ASSERT_TRUE(std::ranges::all_of(failed, [](const auto& report) { return report.has_value(); }));
        // Only the first report is checked for kind and file; a second one, from the flush's
        // retry, must merely be a failure.
        EXPECT_EQ(failed[0]->kind(), GetParam().kind) << failed[0]->describe();
        EXPECT_EQ(failed[0]->file, file);
        EXPECT_EQ(fileContents(file), whole) << "the old file stays whole";
        // Nothing besides the settings file may remain in the folder after the failed write.
        EXPECT_EQ(strayFiles(folder, file.filename()), std::vector<std::string> {});
        EXPECT_TRUE(defaults.boolValue("showPlayerPanel")) << "kept in memory";

        // Space comes back: the next change writes what was kept with it.
        mendDisk();
        defaults.setValue("instantStart", false);
        defaults.flush();
        EXPECT_EQ(reports.taken(), (std::vector<std::optional<WriteError>> { std::nullopt }));
        {
            // A second object reading the same folders shows that the kept value reached the file,
            // not only memory.
            JsonFileDefaults reader(folder, data);
            EXPECT_TRUE(reader.boolValue("showPlayerPanel"));
        }

        // Bad again, and mended before the end: the end writes it.
        breakDisk();
        defaults.setValue("skipSymbols", false);
        defaults.flush();
        const auto failedAgain = reports.taken();
        ASSERT_FALSE(failedAgain.empty());
        ASSERT_TRUE(std::ranges::all_of(failedAgain, [](const auto& report) { return report.has_value(); }));
        mendDisk();
        // The receiver is cleared before the scope ends; the store makes its last write as it is
        // destroyed at the closing brace.
        defaults.setWriteReport({});
    }
    JsonFileDefaults restarted(folder, data);
    EXPECT_EQ(restarted.value("pace"), DefaultsValue("fast"));
    EXPECT_EQ(restarted.value("showPlayerPanel"), DefaultsValue(true));
    EXPECT_EQ(restarted.value("instantStart"), DefaultsValue(false));
    EXPECT_EQ(restarted.value("skipSymbols"), DefaultsValue(false)) << "written at the end";
}

TEST_P(StorageDiskTest, TheQueueIsKeptReportedAndWrittenOnceTheDiskAllows)
{
    const auto folder = m_disk.path() / "Sayloft";
    // Builds an item with a fixed date and app; only the text, id and listened state matter to
    // these checks.
    auto item = [](const char16_t* text, std::string id) {
        return QueueItem { .id = std::move(id),
            .date = 1.0,
            .appName = u"Firefox",
            .bundleID = std::nullopt,
            .text = text,
            .listened = false };
    };
    {
        QueueStore queue(folder);
        queue.add(item(u"one", "00000000-0000-4000-8000-000000000001"));
        // QueueStore saves inside add(), so saveError() reflects that very write.
        ASSERT_FALSE(queue.saveError());
        const std::string whole = fileContents(queue.fileURL());

        breakDisk();
        queue.add(item(u"two", "00000000-0000-4000-8000-000000000002"));
        ASSERT_TRUE(queue.saveError());
        EXPECT_EQ(queue.saveError()->kind(), GetParam().kind) << queue.saveError()->describe();
        EXPECT_EQ(queue.saveError()->file, queue.fileURL());
        EXPECT_EQ(fileContents(queue.fileURL()), whole) << "the old file stays whole";
        EXPECT_EQ(strayFiles(folder, QueueStore::kFileName), std::vector<std::string> {});
        // The second item is kept in memory even though it could not be saved.
        EXPECT_EQ(queue.items().size(), 2u);

        mendDisk();
        queue.add(item(u"three", "00000000-0000-4000-8000-000000000003"));
        EXPECT_FALSE(queue.saveError());
        // A fresh QueueStore on the folder reads three items, so the save after mending also wrote
        // the unsaved second item.
        EXPECT_EQ(QueueStore(folder).items().size(), 3u);

        breakDisk();
        // Marking the first item listened fails to save. The disk is mended before the queue is
        // destroyed, and the restarted store shows the change written then.
        queue.markListened("00000000-0000-4000-8000-000000000001");
        ASSERT_TRUE(queue.saveError());
        mendDisk();
    }
    const QueueStore restarted(folder);
    ASSERT_EQ(restarted.items().size(), 3u);
    EXPECT_TRUE(restarted.items()[0].listened) << "written at the end";
}

// Each test runs twice, named Full and ReadOnly after the Trouble name, with breakDisk and
// mendDisk choosing between filling and remounting by the kind.
INSTANTIATE_TEST_SUITE_P(Disks, StorageDiskTest,
    ::testing::Values(
        Trouble { "Full", WriteError::Kind::NoSpace }, Trouble { "ReadOnly", WriteError::Kind::ReadOnly }),
    [](const ::testing::TestParamInfo<Trouble>& info) { return std::string(info.param.name); });
