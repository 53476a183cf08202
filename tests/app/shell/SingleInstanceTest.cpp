#include "shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

    QTemporaryDir m_home;
    QString m_runtime;
};

TEST_F(SingleInstanceTest, ASecondCopyAsksTheFirstToReopenAndEnds)
{
    SingleInstance first(m_runtime);
    ASSERT_EQ(first.claim(), SingleInstance::Role::Primary) << first.problem().toStdString();
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(m_runtime);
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
    SingleInstance first(m_runtime);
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

TEST_F(SingleInstanceTest, TakesOverTheSocketOfACopyThatCrashed)
{
    QFile stale(m_runtime + "/" + SingleInstance::kSocketName);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    SingleInstance copy(m_runtime);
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
        SingleInstance copy(c.folder);
        EXPECT_EQ(copy.claim(), SingleInstance::Role::Alone);
        EXPECT_FALSE(copy.problem().isEmpty());
    }
}

} // namespace
} // namespace sayloft
