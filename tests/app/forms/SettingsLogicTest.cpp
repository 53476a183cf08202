/*
 * Tests the settings form's helpers without a window. These cover the login-item status texts and
 * switch, the hotkey picker's rows and index lookup, edits to the exclusion list, the relaunch
 * command, the reading of desktop entries, and the accessibility trust cache. Fakes stand in for
 * the login item, the defaults store, the logger and the permission check. HeldPermission blocks
 * its check until the test releases it, so the cache's threading can be observed. Tests that write
 * files use temporary folders, or the data folder that XDG_DATA_HOME points at.
 */
#include "forms/AccessibilityTrustCache.h"
#include "forms/DesktopFilePicker.h"
#include "forms/ExclusionRules.h"
#include "forms/HotkeyPicker.h"
#include "forms/LoginStatus.h"
#include "forms/Relaunch.h"

#include "ax/FakeAccessibilityPermission.h"
#include "defaults/FakeDefaults.h"
#include "log/FakeLogger.h"
#include "login/FakeLoginItem.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace sayloft {
namespace {

using Status = LoginItem::Status;

TEST(LoginStatus, TextsOfTheFourStatuses)
{
    const std::pair<Status, QString> cases[] = {
        { Status::Enabled, "On" },
        { Status::RequiresApproval, "Needs approval in Settings › Login Items" },
        { Status::NotFound, "Not available for this copy" },
        { Status::NotRegistered, "Off" },
    };
    // For every status, the text and the state read by a new form must agree.
    for (const auto& [status, text] : cases) {
        EXPECT_EQ(LoginStatus::text(status), text);
        FakeLoginItem item;
        item.setStatus(status);
        // A new form shows the switch on only for an enabled item, approval pending included.
        EXPECT_EQ(LoginState::read(item), (LoginState { status == Status::Enabled, text, std::nullopt }));
    }
}

// Each switch change asks the item exactly once. It records startAtLoginChosen as true under
// com.sayloft.app whatever the outcome, and the state then shows the item's answer.
TEST(LoginStatus, TheSwitchAsksTheItemOnceRecordsTheChoiceAndShowsWhatTheItemSays)
{
    const struct
    {
        const char* name;
        bool on;
        std::optional<std::string> failure;
        std::optional<Status> scripted;
        LoginState expected;
    } cases[] = {
        { "on", true, std::nullopt, std::nullopt, { true, "On", std::nullopt } },
        { "off", false, std::nullopt, std::nullopt, { false, "Off", std::nullopt } },
        { "refused", true, "Could not write the entry", std::nullopt,
            { false, "Off", "Could not write the entry: Operation not permitted" } },
        // Waiting for approval counts as on after a change, unlike when the form opens.
        { "needs approval", true, std::nullopt, Status::RequiresApproval,
            { true, "Needs approval in Settings › Login Items", std::nullopt } },
        { "not found", true, std::nullopt, Status::NotFound, { false, "Not available for this copy", std::nullopt } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeLoginItem item;
        FakeDefaults defaults;
        if (entry.failure) {
            item.failNext(*entry.failure);
        }
        // The scripted status, if any, is what the item reports after the change.
        item.setStatus(entry.scripted);
        LoginState state = LoginState::read(item);
        LoginStatus::change(state, entry.on, item, defaults);
        EXPECT_EQ(item.calls(), std::vector<bool> { entry.on });
        EXPECT_EQ(defaults.writes(),
            (std::vector<FakeDefaults::Write> { { "com.sayloft.app", "startAtLoginChosen", DefaultsValue(true) } }));
        EXPECT_EQ(state, entry.expected);
    }
}

TEST(LoginStatus, AnErrorStaysThroughPollsUntilAChangeSucceeds)
{
    FakeLoginItem item;
    FakeDefaults defaults;
    LoginState state = LoginState::read(item);
    item.failNext("Could not write the entry");
    // The scripted failure makes this change fail and leaves an error in the state.
    LoginStatus::change(state, true, item, defaults);
    ASSERT_TRUE(state.error);

    // The entry appears behind the form's back: only the text follows.
    item.setStatus(Status::Enabled);
    // A refresh updates only the status text; the switch and the error stay as they were.
    LoginStatus::refresh(state, item);
    EXPECT_EQ(state.status, "On");
    EXPECT_FALSE(state.startAtLogin);
    EXPECT_TRUE(state.error);

    // With no scripted status, this change succeeds and clears the earlier error.
    item.setStatus(std::nullopt);
    LoginStatus::change(state, true, item, defaults);
    EXPECT_EQ(state, (LoginState { true, "On", std::nullopt }));
}

TEST(HotkeyPickerRows, EachListWithItsNoneRowAndTheIndexRule)
{
    const auto labels = [](const std::vector<HotkeyPicker::Row>& rows) {
        QStringList list;
        for (const auto& row : rows) {
            list << row.label;
        }
        return list;
    };
    using None = HotkeyPicker::NoneRow;
    // Offered puts the "None" row first; Absent leaves only the presets.
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::holdKeyPresets(), None::Offered)),
        (QStringList { "None", "` (key below Esc)", "§ (ISO key below Esc)", "F6" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent)),
        (QStringList { "⇧⌘R", "⌃⌥R", "⌃⌥Space", "⌥⌘R", "⌃⇧R", "F5" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::savePresets(), None::Offered)),
        (QStringList { "None", "⌃⌥S", "⌃⇧S" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered)),
        (QStringList { "None", "⌥⇧⌘R", "⌃⌥P", "⌃⌥Space" }));
    EXPECT_EQ(labels(HotkeyPicker::rows(HotkeyCombo::stopPresets(), None::Offered)),
        (QStringList { "None", "⌃⇧⌘R", "⌃⌥." }));

    const auto withNone = HotkeyPicker::rows(HotkeyCombo::pausePresets(), None::Offered);
    const auto withoutNone = HotkeyPicker::rows(HotkeyCombo::readPresets(), None::Absent);
    // pausePresets()[1] sits at row 2 because the None row shifts every preset down by one.
    const HotkeyCombo pause = HotkeyCombo::pausePresets()[1];
    const struct
    {
        const char* name;
        const std::vector<HotkeyPicker::Row>& rows;
        std::optional<HotkeyCombo> stored;
        int index;
    } cases[] = {
        { "none stored", withNone, std::nullopt, 0 },
        { "none stored, no None row", withoutNone, std::nullopt, -1 },
        { "a preset", withNone, pause, 2 },
        { "same keys, another display", withNone, HotkeyCombo { pause.keyCode, pause.modifiers, "P" }, -1 },
        { "same display, other modifiers", withNone, HotkeyCombo { pause.keyCode, HotkeyCombo::kCommand, pause.display },
            -1 },
        { "the first read preset", withoutNone, HotkeyCombo::readPresets()[0], 0 },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(HotkeyPicker::indexOf(entry.rows, entry.stored), entry.index);
    }
}

TEST(ExclusionRules, AddTrimsSpacesAndTabsAndRefusesExactDuplicates)
{
    const std::vector<std::string> list { "org.example.Mail" };
    const struct
    {
        QString typed;
        std::optional<std::vector<std::string>> result;
    } cases[] = {
        { "", std::nullopt },
        { " \t  ", std::nullopt },
        { "  org.example.Notes\t", std::vector<std::string> { "org.example.Mail", "org.example.Notes" } },
        { "org.example.Mail", std::nullopt },
        { " org.example.Mail ", std::nullopt },
        // Letter case tells entries apart here; the exclusion test itself ignores it.
        { "org.example.mail", std::vector<std::string> { "org.example.Mail", "org.example.mail" } },
        // Only spaces and tabs are trimmed.
        { "org.example.Notes\n", std::vector<std::string> { "org.example.Mail", "org.example.Notes\n" } },
        { "\u00a0x", std::vector<std::string> { "org.example.Mail", "\u00a0x" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed.toStdString());
        EXPECT_EQ(ExclusionRules::added(list, entry.typed), entry.result);
    }
    // chosen refuses an entry already present and otherwise appends it.
    EXPECT_EQ(ExclusionRules::chosen(list, "org.example.Mail"), std::nullopt);
    EXPECT_EQ(ExclusionRules::chosen(list, "firefox"), (std::vector<std::string> { "org.example.Mail", "firefox" }));
}

TEST(ExclusionRules, RemoveTakesEveryExactCopyAndKeepsTheOrder)
{
    // "a" appears three times and "B" differs from "b" only in case.
    const std::vector<std::string> list { "a", "B", "b", "a", "c", "a" };
    // Every "a" goes, case is respected, and the other entries keep their order; an absent entry
    // returns the list unchanged.
    EXPECT_EQ(ExclusionRules::removed(list, "a"), (std::vector<std::string> { "B", "b", "c" }));
    EXPECT_EQ(ExclusionRules::removed(list, "b"), (std::vector<std::string> { "a", "B", "a", "c", "a" }));
    EXPECT_EQ(ExclusionRules::removed(list, "z"), list);
}

TEST(Relaunch, ThePathIsOnlyTheScriptsZerothArgument)
{
    // Quotes, $, backticks and ; in the path would run as shell code if it were spliced into the
    // script.
    const QString path = "/opt/My \"Apps\"/$HOME/`id`; rm -rf ~/sayloft";
    const Relaunch::Command command = Relaunch::command(path);
    EXPECT_EQ(command.program, "/bin/sh");
    // The path travels as sh's $0 argument, and the script only runs exec "$0" after a half-second
    // wait, so the path is never parsed as shell text.
    EXPECT_EQ(command.arguments, (QStringList { "-c", "sleep 0.5; exec \"$0\"", path }));
}

TEST(Relaunch, StartsExactlyThatExecutable)
{
    QTemporaryDir folder;
    // Folder and file names hold shell metacharacters, so the marker proves the exact path was
    // run.
    const QString inner = folder.path() + "/with space \"quoted\" $HOME 'single' `tick`";
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString executable = inner + "/say $0 loft";
    const QString marker = folder.path() + "/started";
    {
        QFile script(executable);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its own $0 into the file named by the environment variable.
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$SAYLOFT_RELAUNCH_MARKER\"\n");
    }
    // Owner-only read, write and execute, so the script can run.
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SAYLOFT_RELAUNCH_MARKER", marker.toUtf8());

    FakeLogger logger;
    int quits = 0;
    // The quit callback must be called exactly once, and nothing may be logged on success.
    Relaunch::relaunch(executable, logger, [&quits] { ++quits; });
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(logger.lines().empty());
    // The child waits half a second before it starts the executable.
    EXPECT_TRUE(QTest::qWaitFor([&marker] { return QFileInfo(marker).size() > 0; }, 10000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), executable);
    qunsetenv("SAYLOFT_RELAUNCH_MARKER");
}

TEST(DesktopFilePicker, ReadsTheIdAndNameAndNeverRunsTheEntry)
{
    // The data folder comes from the test environment.
    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + "/applications";
    const QString marker = applications + "/ran";
    ASSERT_TRUE(QDir().mkpath(applications + "/kde"));
    const auto write = [](const QString& file, const std::string& text) { std::ofstream(file.toStdString()) << text; };
    write(applications + "/org.example.Notes.desktop",
        "[Desktop Entry]\nType=Application\nName=Notes\nExec=touch " + marker.toStdString() + "\n");
    write(applications + "/kde/writer.desktop", "[Desktop Entry]\nType=Application\nName=Writer\nExec=writer\n");
    write(applications + "/hidden.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n");
    QTemporaryDir elsewhere;
    write(elsewhere.path() + "/loose.desktop", "[Desktop Entry]\nType=Application\nName=Loose\nExec=loose\n");
    write(elsewhere.path() + "/link.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.com\n");

    const struct
    {
        QString file;
        std::optional<std::pair<std::string, QString>> idAndName;
    } cases[] = {
        { applications + "/org.example.Notes.desktop", std::pair { std::string("org.example.Notes"), QString("Notes") } },
        { applications + "/kde/writer.desktop", std::pair { std::string("kde-writer"), QString("Writer") } },
        { elsewhere.path() + "/loose.desktop", std::pair { std::string("loose"), QString("Loose") } },
        { applications + "/hidden.desktop", std::nullopt },
        { elsewhere.path() + "/link.desktop", std::nullopt },
        { elsewhere.path() + "/missing.desktop", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.file.toStdString());
        const auto read = DesktopFilePicker::read(entry.file);
        ASSERT_EQ(read.has_value(), entry.idAndName.has_value());
        if (read) {
            EXPECT_EQ(read->id, entry.idAndName->first);
            EXPECT_EQ(read->name, entry.idAndName->second);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// A trust check that waits until the test lets it answer, as a hung accessibility bus would.
class HeldPermission final : public AccessibilityPermission
{
public:
    // Counts each question, then blocks the calling thread until release, and returns the released
    // answer. After release, later calls return at once.
    bool isEnabled() const override
    {
        std::unique_lock lock(m_mutex);
        ++m_questions;
        m_changed.wait(lock, [this] { return m_released; });
        return m_answer;
    }
    void prompt() override { }
    // Stores the answer and wakes every waiting check.
    void release(bool answer)
    {
        const std::lock_guard lock(m_mutex);
        m_answer = answer;
        m_released = true;
        m_changed.notify_all();
    }
    int questions() const
    {
        const std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Mutable because the const isEnabled counts questions under the lock.
    mutable int m_questions = 0;
    bool m_released = false;
    bool m_answer = false;
};

TEST(AccessibilityTrustCache, ARefreshNeverWaitsAndOneQuestionRunsAtATime)
{
    HeldPermission permission;
    AccessibilityTrustCache cache(permission, false);
    QSignalSpy answers(&cache, &AccessibilityTrustCache::answered);
    // Two refreshes while the first question is unanswered must still reach the permission only
    // once.
    cache.refresh();
    cache.refresh();
    EXPECT_TRUE(cache.isAsking());
    EXPECT_FALSE(cache.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&permission] { return permission.questions() == 1; }, 5000));

    permission.release(true);
    // One answered signal and one question in all; the released answer then becomes the cache's
    // value.
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_EQ(answers.size(), 1);
    EXPECT_EQ(permission.questions(), 1);
    EXPECT_TRUE(cache.isEnabled());
    EXPECT_FALSE(cache.isAsking());
}

TEST(AccessibilityTrustCache, FollowsTheFlagAndGoesQuietlyWhileAsking)
{
    FakeAccessibilityPermission permission;
    auto cache = std::make_unique<AccessibilityTrustCache>(permission, false);
    QSignalSpy answers(cache.get(), &AccessibilityTrustCache::answered);
    // The fake answers at once, yet the answer still arrives through the answered signal.
    permission.setEnabled(true);
    cache->refresh();
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_TRUE(cache->isEnabled());

    HeldPermission held;
    auto closing = std::make_unique<AccessibilityTrustCache>(held, true);
    closing->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&held] { return held.questions() == 1; }, 5000));
    held.release(false);
    // Gone before the answer is delivered: nothing reaches it.
    closing.reset();
    // Runs any queued delivery after the cache is gone; the test passes if that delivery touches
    // nothing.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace sayloft
