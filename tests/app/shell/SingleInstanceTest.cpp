#include "shell/SingleInstance.h"

#include "Clock.h"
#include "common/Scheduler.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft {
namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        m_runtime = m_home.path() + "/run";
        ASSERT_TRUE(QDir().mkpath(m_runtime));
        ASSERT_TRUE(QFile::setPermissions(m_runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Delivers `command` from another thread, as another process would, while this thread's event
    // loop lets the listener answer; the outcome once it is known.
    std::optional<SingleInstance::Delivery> deliverFromAnotherCopy(RemoteCommand command)
    {
        auto outcome = std::async(std::launch::async, [folder = m_runtime, command] {
            TimerScheduler timers;
            SingleInstance copy(folder, timers);
            return copy.deliver(command);
        });
        if (!QTest::qWaitFor(
                [&] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000)) {
            return std::nullopt;
        }
        return outcome.get();
    }

    QTemporaryDir m_home;
    QString m_runtime;
    TimerScheduler m_timers;
};

TEST_F(SingleInstanceTest, ASecondCopyAsksTheFirstToReopenAndEnds)
{
    SingleInstance first(m_runtime, m_timers);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary) << first.problem().toStdString();
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(m_runtime, m_timers);
    EXPECT_EQ(second.claim(), SingleInstance::Role::Secondary);
    ASSERT_TRUE(reopened.wait(5000));
    EXPECT_EQ(reopened.count(), 1);
    // The socket is the user's alone.
    EXPECT_EQ(QFile::permissions(first.socketPath())
            & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
        QFile::Permissions());
}

TEST_F(SingleInstanceTest, IgnoresEveryOtherMessage)
{
    SingleInstance first(m_runtime, m_timers);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    for (const QByteArray& message :
        { QByteArray("quit\n"), QByteArray("reopen now\n"), QByteArray("REOPEN\n"), QByteArray(200, 'x') + "\n" }) {
        QLocalSocket peer;
        QSignalSpy closed(&peer, &QLocalSocket::disconnected);
        peer.connectToServer(first.socketPath());
        ASSERT_TRUE(peer.waitForConnected(2000));
        peer.write(message);
        // The listener closes every connection once it has read (or refused) the message.
        ASSERT_TRUE(closed.wait(5000)) << message.toStdString();
    }
    EXPECT_EQ(reopened.count(), 0);
}

TEST_F(SingleInstanceTest, HandsEachCommandToTheRunningCopy)
{
    SingleInstance first(m_runtime, m_timers);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy commands(&first, &SingleInstance::commandRequested);
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    for (const RemoteCommand command : { RemoteCommand::Read, RemoteCommand::ReadContinuous, RemoteCommand::Stop,
             RemoteCommand::PauseResume, RemoteCommand::Dashboard, RemoteCommand::Settings }) {
        SCOPED_TRACE(std::string(toString(command)));
        commands.clear();
        EXPECT_EQ(deliverFromAnotherCopy(command), SingleInstance::Delivery::Delivered);
        ASSERT_EQ(commands.count(), 1) << "taken before the answer";
        EXPECT_EQ(commands.front().front().value<RemoteCommand>(), command);
    }
    EXPECT_EQ(deliverFromAnotherCopy(RemoteCommand::Reopen), SingleInstance::Delivery::Delivered);
    EXPECT_EQ(reopened.count(), 1);
}

TEST_F(SingleInstanceTest, SaysWhenNoCopyRunsOrTheCopyDoesNotTakeTheCommand)
{
    // Nobody listens: the command starts nothing either.
    EXPECT_EQ(deliverFromAnotherCopy(RemoteCommand::Stop), SingleInstance::Delivery::NotRunning);
    EXPECT_FALSE(QFile::exists(m_runtime + "/" + SingleInstance::kSocketName));
    SingleInstance outside(m_home.path() + "/nowhere", m_timers);
    EXPECT_EQ(outside.deliver(RemoteCommand::Stop), SingleInstance::Delivery::NoFolder);
    EXPECT_FALSE(outside.problem().isEmpty());

    // A listener that reads and hangs up without an answer, as a copy that knows no commands does.
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(m_runtime + "/" + SingleInstance::kSocketName));
    QObject::connect(&mute, &QLocalServer::newConnection, [&mute] {
        QLocalSocket* peer = mute.nextPendingConnection();
        QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
            peer->readAll();
            peer->disconnectFromServer();
        });
    });
    EXPECT_EQ(deliverFromAnotherCopy(RemoteCommand::Read), SingleInstance::Delivery::NotTaken);
}

// A peer of the same user that connects and never ends its line (nothing, or half a command) loses
// its connection once the bound passed; one still within it keeps it and is answered.
TEST_F(SingleInstanceTest, DropsAConnectionThatSendsNoWholeLine)
{
    ManualClock clock;
    ManualScheduler scheduler(clock);
    SingleInstance first(m_runtime, scheduler);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary);
    QSignalSpy commands(&first, &SingleInstance::commandRequested);

    const struct
    {
        const char* name;
        QByteArray sent;
    } cases[] = { { "nothing", {} }, { "half a command", "rea" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket silent;
        QSignalSpy closed(&silent, &QLocalSocket::disconnected);
        silent.connectToServer(first.socketPath());
        ASSERT_TRUE(silent.waitForConnected(2000));
        silent.write(c.sent);
        ASSERT_TRUE(silent.waitForBytesWritten(2000) || c.sent.isEmpty());
        // The listener has taken the connection (and what came) before the bound starts to count.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, 5000));
        scheduler.advance(SingleInstance::kLineSeconds - 0.5);
        EXPECT_FALSE(closed.wait(200)) << "still within the bound";
        scheduler.advance(1.0);
        EXPECT_TRUE(closed.count() > 0 || closed.wait(5000));
    }

    // The rest of a line that comes within the bound is a command like any other.
    QLocalSocket slow;
    slow.connectToServer(first.socketPath());
    ASSERT_TRUE(slow.waitForConnected(2000));
    slow.write("sto");
    ASSERT_TRUE(slow.waitForBytesWritten(2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, 5000));
    scheduler.advance(SingleInstance::kLineSeconds - 0.5);
    slow.write("p\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return slow.canReadLine(); }, 5000));
    EXPECT_EQ(slow.readLine().trimmed(), QByteArray(CommandSender::kTaken));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.front().front().value<RemoteCommand>(), RemoteCommand::Stop);
}

// Only a missing channel, or one that a copy which ended left behind, means that no copy runs. A
// copy too busy to take connections (its queue of them full) runs: `--launch` must not start a
// second one beside it.
TEST_F(SingleInstanceTest, ACopyTooBusyToTakeConnectionsIsRunning)
{
    const QString path = m_runtime + "/" + SingleInstance::kSocketName;
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    EXPECT_EQ(SingleInstance(m_runtime, m_timers).deliver(RemoteCommand::Read), SingleInstance::Delivery::NotRunning);
    ASSERT_TRUE(stale.remove());

    // A listener that accepts nothing and keeps no connection waiting beyond the first.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(std::size_t(name.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int waiting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_TRUE(listener >= 0 && waiting >= 0);
    ASSERT_EQ(::bind(listener, at, sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    ASSERT_EQ(::connect(waiting, at, sizeof address), 0);
    SingleInstance copy(m_runtime, m_timers);
    EXPECT_EQ(copy.deliver(RemoteCommand::Read), SingleInstance::Delivery::NotTaken) << copy.problem().toStdString();
    // A copy starting beside it ends, and leaves the running copy its socket.
    SingleInstance starting(m_runtime, m_timers);
    EXPECT_EQ(starting.claim(), SingleInstance::Role::Secondary) << starting.problem().toStdString();
    EXPECT_TRUE(QFile::exists(path));
    ::close(waiting);
    ::close(listener);
}

TEST_F(SingleInstanceTest, TakesOverTheSocketOfACopyThatCrashed)
{
    QFile stale(m_runtime + "/" + SingleInstance::kSocketName);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance copy(m_runtime, m_timers);
    EXPECT_EQ(copy.claim(), SingleInstance::Role::Primary) << copy.problem().toStdString();
}

TEST_F(SingleInstanceTest, RunsAloneWithoutAPrivateRuntimeFolder)
{
    const struct
    {
        const char* name;
        QString folder;
        QFile::Permissions permissions;
    } cases[] = {
        { "unset", QString(), {} },
        { "missing", m_home.path() + "/nowhere", {} },
        { "open to others", m_home.path() + "/open",
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.permissions) {
            ASSERT_TRUE(QDir().mkpath(c.folder));
            ASSERT_TRUE(QFile::setPermissions(c.folder, c.permissions));
        }
        SingleInstance copy(c.folder, m_timers);
        EXPECT_EQ(copy.claim(), SingleInstance::Role::Alone);
        EXPECT_FALSE(copy.problem().isEmpty());
    }
}

} // namespace
} // namespace sayloft
