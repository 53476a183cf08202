#include "workspace/XdgWorkspace.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Stands in for the desktop's handler of one scheme, so the test opens nothing real.
class UrlReceiver : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> received;
public slots:
    void open(const QUrl& url) { received.append(url); }
};

TEST(XdgWorkspace, HandsTheUrlToTheDesktopHandler)
{
    UrlReceiver receiver;
    QDesktopServices::setUrlHandler("sayloft-test", &receiver, "open");
    XdgWorkspace workspace;
    const QUrl url("sayloft-test://pane/accessibility?x=1");
    EXPECT_TRUE(workspace.openUrl(url));
    EXPECT_FALSE(workspace.openUrl(QUrl()));
    QDesktopServices::unsetUrlHandler("sayloft-test");
    EXPECT_EQ(receiver.received, QList<QUrl> { url });
}

TEST(XdgWorkspace, StartsAProgramWithExactlyItsArguments)
{
    // The program writes the arguments it received, one per line, to "<itself>.args" in one step.
    QTemporaryDir folder;
    const QString program = folder.filePath("record-arguments");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QFileSystemWatcher watcher({ folder.path() });
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    XdgWorkspace workspace;
    const QStringList arguments { "universal-access", "two words", "$HOME", "`id`; true" };
    ASSERT_TRUE(workspace.startProgram(program, arguments));
    while (!QFile::exists(program + ".args") && changed.wait(5000)) { }
    QFile received(program + ".args");
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(received.readAll()), arguments.join('\n') + '\n');

    EXPECT_FALSE(workspace.startProgram("sayloft-no-such-program", {}));
}

} // namespace
} // namespace sayloft

#include "XdgWorkspaceTest.moc"
