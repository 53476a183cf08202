#include "forms/Relaunch.h"

#include "log/FakeLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// A shell script standing in for the program, at a path that no character of which may change what
// a shell runs; empty when it could not be written.
QString standInExecutable(const QTemporaryDir& folder, const char* body)
{
    const QString inner = folder.path() + "/with space \"quoted\" $HOME 'single' `tick`";
    const QString executable = inner + "/say $0 loft";
    QFile script(executable);
    if (!QDir().mkpath(inner) || !script.open(QIODevice::WriteOnly)) {
        return {};
    }
    script.write(QByteArray("#!/bin/sh\n") + body);
    script.close();
    QFile::setPermissions(executable, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return executable;
}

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
    const QString executable = standInExecutable(folder, "printf '%s' \"$0\" > \"$SAYLOFT_RELAUNCH_MARKER\"\n");
    ASSERT_FALSE(executable.isEmpty());
    const QString marker = folder.path() + "/started";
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

TEST(Relaunch, AfterExitEveryValueIsAPositionalParameter)
{
    const QString path = "/opt/My \"Apps\"/$HOME/`id`; rm -rf ~/sayloft";
    const QStringList arguments { "--page=$(id)", "a b" };
    const Relaunch::Command command = Relaunch::commandAfterExit(path, 4242, arguments);
    EXPECT_EQ(command.program, "/bin/sh");
    EXPECT_EQ(command.arguments, (QStringList { "-c", Relaunch::kAfterExitScript, path, "4242" } + arguments));
}

// Whether any process has `parent` as its parent, as /proc tells.
bool hasChild(qint64 parent)
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status("/proc/" + entry + "/stat");
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, so count from its closing parenthesis.
        const QByteArray line = status.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent) {
            return true;
        }
    }
    return false;
}

// The new copy must find the old one gone (its socket, keys and tray icon free): the shell waits
// for the process it was given, then starts the executable with the arguments as they were.
TEST(Relaunch, TheNewCopyStartsOnceTheOldOneHasEnded)
{
    QTemporaryDir folder;
    const QString executable = standInExecutable(folder,
        "{ if kill -0 \"$SAYLOFT_WATCHED\" 2>/dev/null; then echo alive; else echo gone; fi\n"
        "  printf '%s\\n' \"$0\" \"$@\"; } > \"$SAYLOFT_RELAUNCH_MARKER.part\"\n"
        "mv \"$SAYLOFT_RELAUNCH_MARKER.part\" \"$SAYLOFT_RELAUNCH_MARKER\"\n");
    ASSERT_FALSE(executable.isEmpty());
    const QString marker = folder.path() + "/started";

    // Stands in for the copy that ends: it runs until the test ends it.
    QProcess old;
    old.start("cat");
    ASSERT_TRUE(old.waitForStarted());
    qputenv("SAYLOFT_RELAUNCH_MARKER", marker.toUtf8());
    qputenv("SAYLOFT_WATCHED", QByteArray::number(old.processId()));
    const QStringList arguments { "--verbose", "--page=Voices", "$(id)", "a b" };
    const Relaunch::Command command = Relaunch::commandAfterExit(executable, old.processId(), arguments);
    qint64 shell = 0;
    ASSERT_TRUE(QProcess::startDetached(command.program, command.arguments, QString(), &shell));
    // Either the shell waits (its `sleep` shows) or it went straight on to the executable.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker) || hasChild(shell); }, 10000));
    EXPECT_FALSE(QFileInfo::exists(marker)) << "started while the old copy ran";
    old.kill();
    ASSERT_TRUE(old.waitForFinished());

    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 10000));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()).split('\n', Qt::SkipEmptyParts),
        (QStringList { "gone", executable } + arguments));
    qunsetenv("SAYLOFT_RELAUNCH_MARKER");
    qunsetenv("SAYLOFT_WATCHED");
}

} // namespace
} // namespace sayloft
