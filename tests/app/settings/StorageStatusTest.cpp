/*
 * Tests how StorageStatus turns failed writes of the settings (the defaults) and of the queue into
 * one problem text, a problemChanged signal and lines in the "storage" log. Each fixture test
 * builds a QueueStore on a folder inside a fresh temporary home, then a StorageStatus over the
 * fake defaults, that queue and the fake logger. Failures come from setWriteFailure on the
 * defaults or from blocking the queue's folder with a plain file. WriteErrorTest separately checks
 * how an errno maps to a kind, a short reason and a described text. The tests expect the problem
 * to clear at the next good write, reports from another thread to arrive queued, and a destroyed
 * status to hear nothing.
 */
#include "settings/StorageStatus.h"

#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"
#include "settings/QueueStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace sayloft;

namespace {

// Every item shares one id and date and differs only in text; the queue test still expects two
// added items to be read back as two.
QueueItem item(const char16_t* text)
{
    return QueueItem { .id = "0A1B2C3D-0000-4000-8000-000000000001",
        .date = 1.0,
        .appName = u"Firefox",
        .bundleID = std::nullopt,
        .text = text,
        .listened = false };
}

// The stores on a fake defaults and a queue whose folder can be blocked: a plain file where its
// folder should be makes every save of the queue fail.
class StorageStatusTest : public ::testing::Test
{
protected:
    // Only the queue lives on disk under the temporary home; the defaults are fake, so blocking
    // this path fails the queue's saves alone.
    std::filesystem::path queueFolder() const { return std::filesystem::path(m_home.path().toStdString()) / "Sayloft"; }
    void blockQueue()
    {
        // Clearing any folder an earlier save made is needed first, since a file cannot be created
        // where a directory already stands.
        std::filesystem::remove_all(queueFolder());
        // The temporary stream writes and closes at the end of the statement, leaving a regular
        // file at the folder's path.
        std::ofstream(queueFolder()) << "in the way";
    }
    // Removes the one blocking file, so the next save can create the folder again.
    void unblockQueue() { std::filesystem::remove(queueFolder()); }
    // Only the "storage" category is compared, so launch or other log lines cannot disturb the
    // counts.
    std::vector<std::string> storageLog() const { return m_logger.messages("storage"); }

    // QTemporaryDir deletes its folder when the fixture is destroyed, so each test starts with a
    // new home and no queue file.
    QTemporaryDir m_home;
    FakeDefaults m_defaults;
    FakeLogger m_logger;
};

// Both errors name the same file and differ only in errno; the settings test uses the switch from
// one to the other to show that a new reason alone is logged again.
const WriteError kFull { "/home/u/.config/sayloft/com.sayloft.app.json", ENOSPC };
const WriteError kReadOnly { "/home/u/.config/sayloft/com.sayloft.app.json", EROFS };

} // namespace

TEST(WriteErrorTest, SaysWhyInWordsAndNamesTheFileForTheLog)
{
    struct Case
    {
        int code;
        WriteError::Kind kind;
        std::string reason;
    };
    // Two codes map to each of NoSpace and NoPermission with one shared reason per kind; a code
    // outside those groups, here EIO, is Other.
    for (const Case& c : std::vector<Case> { { EROFS, WriteError::Kind::ReadOnly, "the disk is read-only" },
             { ENOSPC, WriteError::Kind::NoSpace, "the disk is full" },
             { EDQUOT, WriteError::Kind::NoSpace, "the disk is full" },
             { EACCES, WriteError::Kind::NoPermission, "the folder is read-only" },
             { EPERM, WriteError::Kind::NoPermission, "the folder is read-only" },
             { EIO, WriteError::Kind::Other, "input/output error" } }) {
        const WriteError error { "/data/queue.json", c.code };
        // The reason labels any failure, so a broken case in the loop can be told apart from the
        // others.
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.reason(), c.reason);
        // rfind with start position 0 only matches at the front, so this checks that describe()
        // begins with the path, a colon and a space.
        EXPECT_EQ(error.describe().rfind("/data/queue.json: ", 0), 0u) << error.describe();
    }
}

// A failing settings write is said, with its reason, until a write succeeds again; the log names
// the file and the error once, not at every failed write, and says when saving works again.
TEST_F(StorageStatusTest, ASettingsWriteThatFailsIsSaidUntilOneSucceeds)
{
    QueueStore queue(queueFolder());
    StorageStatus status(m_defaults, queue, m_logger);
    QSignalSpy changed(&status, &StorageStatus::problemChanged);
    // A new status has no problem before any write is reported.
    EXPECT_TRUE(status.problem().isEmpty());

    // Two failing writes with the same error follow; the signal count and the single log line
    // below show the repeat changes nothing.
    m_defaults.setWriteFailure(kFull);
    m_defaults.setValue("showPlayerPanel", true);
    m_defaults.setValue("pace", "fast");
    // A settings failure is worded as "settings and history", and the reason is the short one from
    // WriteError, not the system text in the log.
    EXPECT_EQ(status.problem().toStdString(),
        "Sayloft cannot save its settings and history: the disk is full. Changes are kept while Sayloft runs and "
        "saved as soon as it can.");
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(storageLog(),
        (std::vector<std::string> { "cannot save the settings to "
                                    "/home/u/.config/sayloft/com.sayloft.app.json: No space left on device" }));

    // Same file, different errno: the problem text changes and a second log line is written.
    m_defaults.setWriteFailure(kReadOnly);
    m_defaults.setValue("pace", "slow");
    EXPECT_TRUE(status.problem().contains(QStringLiteral("the disk is read-only")));
    EXPECT_EQ(storageLog().size(), 2u) << "a new reason is logged";

    m_defaults.setWriteFailure(std::nullopt);
    // This write succeeds, which is what clears the problem.
    m_defaults.setValue("pace", "normal");
    EXPECT_TRUE(status.problem().isEmpty());
    // Three changes: the first failure, the change of reason, and the clearing; the repeated
    // failure at the start added none.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(storageLog().back(), "the settings are saved again to /home/u/.config/sayloft/com.sayloft.app.json");
    // The write that succeeded holds the latest value, so nothing set during the failure is lost.
    EXPECT_EQ(m_defaults.value("pace"), DefaultsValue("normal"));
}

TEST_F(StorageStatusTest, AQueueThatCannotBeSavedIsSaidAndClearedByTheNextSave)
{
    QueueStore queue(queueFolder());
    StorageStatus status(m_defaults, queue, m_logger);
    // Blocked before the first add, so the very first save of the queue fails.
    blockQueue();
    queue.add(item(u"first"));
    ASSERT_TRUE(queue.saveError());
    // A queue failure alone is worded without "settings and history"; its reason comes from the
    // error of writing beneath a path that is a file.
    EXPECT_EQ(status.problem().toStdString(),
        "Sayloft cannot save its queue: not a directory. Changes are kept while Sayloft runs and saved as soon as it "
        "can.");
    EXPECT_EQ(queue.items().size(), 1u) << "kept in memory";
    ASSERT_EQ(storageLog().size(), 1u);
    // The queue's log line names the queue folder's path, so the log shows which file could not be
    // written.
    EXPECT_NE(storageLog()[0].find(queueFolder().string()), std::string::npos) << storageLog()[0];

    unblockQueue();
    // The next add is the next save; with the folder free it succeeds and clears the problem
    // without any separate retry.
    queue.add(item(u"second"));
    EXPECT_FALSE(queue.saveError());
    EXPECT_TRUE(status.problem().isEmpty());
    // A second store on the same folder reads from disk, proving the saved file holds both the
    // kept item and the new one.
    QueueStore reread(queueFolder());
    EXPECT_EQ(reread.items().size(), 2u) << "the next save writes what was kept";
}

// Both failing: one line names both, sharing the reason when it is the same.
TEST_F(StorageStatusTest, BothStoresFailingAreSaidInOneLine)
{
    QueueStore queue(queueFolder());
    StorageStatus status(m_defaults, queue, m_logger);
    blockQueue();
    queue.add(item(u"first"));
    // Settings failing on top of the already failing queue.
    m_defaults.setWriteFailure(kFull);
    m_defaults.setValue("pace", "fast");
    // With both failing, one sentence names each store with its own reason in brackets.
    EXPECT_TRUE(status.problem().startsWith(QStringLiteral(
        "Sayloft cannot save its settings and history (the disk is full) or its queue (not a directory).")))
        << status.problem().toStdString();
    m_defaults.setWriteFailure(std::nullopt);
    // The settings recover while the queue stays blocked, so the wording goes back to the
    // queue-only form.
    m_defaults.setValue("pace", "slow");
    EXPECT_TRUE(status.problem().startsWith(QStringLiteral("Sayloft cannot save its queue: not a directory.")));
}

// The write report comes from the defaults' own thread in the program: carried over to the
// status's thread before anything is published.
TEST_F(StorageStatusTest, AReportFromAnotherThreadIsPublishedOnTheStatusThread)
{
    QueueStore queue(queueFolder());
    StorageStatus status(m_defaults, queue, m_logger);
    QSignalSpy changed(&status, &StorageStatus::problemChanged);
    m_defaults.setWriteFailure(kFull);
    // The failing write runs on a separate thread; the join ensures its report was sent before the
    // checks below.
    std::thread writer([this] { m_defaults.setValue("pace", "fast"); });
    writer.join();
    // Still empty right after the join: the report is delivered through the status's thread, not
    // applied on the writer's.
    EXPECT_TRUE(status.problem().isEmpty()) << "not published from the other thread";
    // wait runs the event loop for up to 5000 ms until problemChanged fires, which is when the
    // queued report is handled.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(status.problem().contains(QStringLiteral("the disk is full")));
}

// Once the status is gone the defaults no longer report to it.
TEST_F(StorageStatusTest, NoReportReachesAStatusThatIsGone)
{
    QueueStore queue(queueFolder());
    {
        // The status is destroyed at the end of this block, before any failure is set.
        StorageStatus status(m_defaults, queue, m_logger);
    }
    m_defaults.setWriteFailure(kFull);
    m_defaults.setValue("pace", "fast");
    // An empty storage log shows the failed write reached no status.
    EXPECT_TRUE(storageLog().empty());
}
