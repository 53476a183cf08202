#include "TestEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The windows-on-small-screens suite runs once per screen size: SAYLOFT_TEST_SCREEN ("1366x768", or
// "1366x768+1920x1080" for two monitors) names the screens of Qt's offscreen platform for this run,
// with window frames.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    // Several screens ("1366x768+1920x1080") stand side by side from the left, the first primary.
    QByteArray screens;
    int left = 0;
    for (const QByteArray& size : qgetenv("SAYLOFT_TEST_SCREEN").split('+')) {
        const QList<QByteArray> sides = size.split('x');
        if (sides.size() != 2) {
            continue;
        }
        screens += QByteArray(screens.isEmpty() ? "" : ", ") + R"({"name": "screen)" + QByteArray::number(left)
            + R"(", "x": )" + QByteArray::number(left) + R"(, "y": 0, "width": )" + sides[0] + R"(, "height": )"
            + sides[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1})";
        left += sides[0].toInt();
    }
    QTemporaryDir folder;
    if (!screens.isEmpty()) {
        QFile config(folder.filePath(QStringLiteral("screen.json")));
        if (!config.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the screen's configuration\n");
            return 1;
        }
        config.write(R"({"windowFrameMargins": true, "screens": [)" + screens + "]}");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
