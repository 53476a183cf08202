#include "forms/Relaunch.h"

#include "log/FakeLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(Relaunch, ThePathIsOnlyTheScriptsZerothArgument)
{
    const QString path = "/opt/My \"Apps\"/$HOME/`id`; rm -rf ~/sayloft";
    const Relaunch::Command command = Relaunch::command(path);
    EXPECT_EQ(command.program, "/bin/sh");
    EXPECT_EQ(command.arguments, (QStringList { "-c", "sleep 0.5; exec \"$0\"", path }));
}

TEST(Relaunch, StartsExactlyThatExecutable)
{
    QTemporaryDir folder;
    const QString inner = folder.path() + "/with space \"quoted\" $HOME 'single' `tick`";
    ASSERT_TRUE(QDir().mkpath(inner));
    const QString executable = inner + "/say $0 loft";
    const QString marker = folder.path() + "/started";
    {
        QFile script(executable);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nprintf '%s' \"$0\" > \"$SAYLOFT_RELAUNCH_MARKER\"\n");
    }
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("SAYLOFT_RELAUNCH_MARKER", marker.toUtf8());

    FakeLogger logger;
    int quits = 0;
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

} // namespace
} // namespace sayloft
