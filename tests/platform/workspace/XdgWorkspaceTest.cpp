#include "workspace/XdgWorkspace.h"

#include <QDesktopServices>
#include <QObject>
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

} // namespace
} // namespace sayloft

#include "XdgWorkspaceTest.moc"
