#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The keychain suite runs under run-with-keyring.sh: a private session bus and an unlocked keyring
// daemon with a temporary home of their own. Its cases start further buses and keyrings (locked,
// absent) through the same script.
int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
