/*
 * Checks LookupKey::matches, which decides whether a newer lookup request is close enough to an
 * older one in pointer place, time and process ids. The keys hold a point, two optional process
 * ids and a time. The cases show an id mismatch, or an id present on one side only, breaks the
 * match, while two absent ids count as equal.
 */
#include "coordinator/LookupKey.h"

#include <gtest/gtest.h>

#include <string>

using namespace sayloft;

TEST(LookupKeyTest, MatchesANewerRequestCloseEnoughInPlaceTimeAndProcesses)
{
    const LookupKey older { { 100, 200 }, 10, 20, 5.0 };
    struct Case
    {
        std::string name;
        LookupKey newer;
        bool matches;
    };
    // Limits as the cases bear them out, against the older key at (100, 200) and 5.0. An offset of
    // 6 points on each axis matches, and 6.5 does not. A time 0.5625 s later matches, and 0.625 s
    // does not.
    const Case cases[] = {
        { "same place and processes, soon after", { { 100, 200 }, 10, 20, 5.3 }, true },
        { "6 points off on both axes", { { 106, 194 }, 10, 20, 5.1 }, true },
        { "more than 6 points across", { { 106.5, 200 }, 10, 20, 5.1 }, false },
        { "more than 6 points down", { { 100, 206.5 }, 10, 20, 5.1 }, false },
        { "well under 0.6 s later", { { 100, 200 }, 10, 20, 5.5625 }, true },
        { "more than 0.6 s later", { { 100, 200 }, 10, 20, 5.625 }, false },
        { "another frontmost process", { { 100, 200 }, 11, 20, 5.1 }, false },
        { "another window process", { { 100, 200 }, 10, 21, 5.1 }, false },
        { "frontmost process now absent", { { 100, 200 }, std::nullopt, 20, 5.1 }, false },
        { "window now absent", { { 100, 200 }, 10, std::nullopt, 5.1 }, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(older.matches(c.newer), c.matches);
    }

    // Two absent process ids are equal.
    const LookupKey withoutProcesses { { 0, 0 }, std::nullopt, std::nullopt, 1.0 };
    // An offset of (3, -3) is within 6 points, and 0.2 s later is within the time limit.
    EXPECT_TRUE(withoutProcesses.matches({ { 3, -3 }, std::nullopt, std::nullopt, 1.2 }));
}
