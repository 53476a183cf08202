#include "TestEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    sayloft::test::prepareTestEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
