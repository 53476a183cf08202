/*
 * Tests that C and POSIX name no language, so they are dropped and the other tags keep their
 * order.
 */
#include "speech/PreferredLanguages.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(PreferredLanguagesTest, TheCAndPosixLocalesNameNoLanguage)
{
    EXPECT_TRUE(preferredLanguagesFrom({ "C" }).empty());
    EXPECT_TRUE(preferredLanguagesFrom({ "POSIX" }).empty());
    EXPECT_EQ(preferredLanguagesFrom({ "fr-CA", "C", "fr" }), (std::vector<std::string> { "fr-CA", "fr" }));
    // The tests run under LC_ALL=C.UTF-8.
    EXPECT_TRUE(systemPreferredLanguages().empty());
}
