#include "TestEnvironment.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The windows-on-small-screens suite runs once per screen size: SAYLOFT_TEST_SCREEN ("1366x768")
// names the one screen of Qt's offscreen platform for this run, with window frames.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    const QByteArray size = qgetenv("SAYLOFT_TEST_SCREEN");
    const QList<QByteArray> sides = size.split('x');
    QTemporaryDir folder;
    if (sides.size() == 2) {
        QFile config(folder.filePath(QStringLiteral("screen.json")));
        if (!config.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write the screen's configuration\n");
            return 1;
        }
        config.write(
            QByteArray(R"({"windowFrameMargins": true, "screens": [{"name": "small", "x": 0, "y": 0, "width": )")
            + sides[0] + R"(, "height": )" + sides[1] + R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
