#include "AtSpiTestSession.h"
#include "ChildProcess.h"
#include "TestDisplay.h"
#include "TestEnvironment.h"

#include <QColor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace sayloft {
namespace {

// The calibration alone may take its 90 seconds; recognition comes on top.
constexpr int kLineBoundMs = 200000;

bool enableAccessibility()
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(QVariant(true)));
    return QDBusConnection::sessionBus().call(set).type() == QDBusMessage::ReplyMessage;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\n";
    return out;
}

// The real program on a desktop prepared as a user's would be: an X server with a window on it, the
// accessibility bus turned on and an unlocked keyring. The snapshot switch beside the self test must
// change nothing.
TEST(SelfTestRun, PassesOnAPreparedDesktopAndRunsOnlyTheSelfTest)
{
    test::AtSpiTestSession accessibility;
    ASSERT_TRUE(accessibility.error().isEmpty()) << accessibility.error().toStdString();
    ASSERT_TRUE(enableAccessibility());
    test::TestDisplay display(std::getenv("DISPLAY"));
    ASSERT_TRUE(display.isOpen());
    display.createWindow(ScreenRect(100, 100, 320, 200), QColor(Qt::white));
    display.sync();

    QTemporaryDir folder;
    const std::filesystem::path snapshot = folder.filePath("x.png").toStdString();
    test::ChildProcess::Options options;
    options.arguments = { "--selftest", "--snapshot-dashboard", snapshot.string() };
    options.readsOutput = true;
    options.logFile = folder.filePath("stderr.log").toStdString();
    test::ChildProcess run(SAYLOFT_EXECUTABLE, options);
    ASSERT_EQ(run.error(), "");
    std::vector<std::string> lines;
    while (const auto line = run.readLine(kLineBoundMs))
        lines.push_back(*line);
    run.waitForFinished(10000);
    run.stop();
    const std::string errors = test::fileContents(options.logFile);

    EXPECT_EQ(run.exitStatus(), 0) << joined(lines) << errors;
    ASSERT_FALSE(lines.empty()) << errors;
    EXPECT_EQ(lines.back(), "SELFTEST OK") << joined(lines) << errors;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("PASS ") || lines[i].starts_with("     ")) << lines[i];
    EXPECT_FALSE(std::filesystem::exists(snapshot));

    // Everything this desktop has reads ok; it has no sound server, so the audio line names its fix.
    for (const char* check : { "accessibility", "x11-capture", "tesseract", "espeak-ng", "keyring" })
        EXPECT_NE(errors.find(std::string("check ") + check + ": ok ("), std::string::npos) << check << "\n" << errors;
    EXPECT_NE(errors.find("check audio: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(" recognitions took "), std::string::npos) << errors;
}

} // namespace
} // namespace sayloft
