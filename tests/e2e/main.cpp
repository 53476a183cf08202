#include "PrivateDisplayMain.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// Services that the session bus starts on demand (the keyring the coordinator asks for its key)
// get the test's fresh home, not the home of whoever ran the suite.
class TemporaryHomeForBusServices : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> variables;
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& name : environment.keys()) {
            if (name == QLatin1String("HOME") || name.startsWith(QLatin1String("XDG_")))
                variables.insert(name, environment.value(name));
        }
        QDBusMessage update = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("UpdateActivationEnvironment"));
        update << QVariant::fromValue(variables);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(update, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
};

} // namespace

// The end-to-end suite runs on its own X server and on the private session bus of
// dbus-run-session, where the tests start the accessibility bus and the windows they read.
int main(int argc, char** argv)
{
    ::testing::AddGlobalTestEnvironment(new TemporaryHomeForBusServices);
    return sayloft::test::runWithPrivateDisplay(argc, argv, "e2e_tests", "1280x1024x24");
}
