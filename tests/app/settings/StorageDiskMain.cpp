#include "ScratchFileSystem.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdio>

// Namespaces first: a user namespace can only be entered while the process has one thread. Without
// them no scratch disk mounts and each test skips.
int main(int argc, char** argv)
{
    if (const auto problem = sayloft::test::enterPrivateMounts())
        std::fprintf(stderr, "storage_disk_tests: no private mounts (%s)\n", problem->c_str());
    sayloft::test::prepareTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
