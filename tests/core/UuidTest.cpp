/*
 * Checks that generated UUIDs are well-formed, uppercase, version 4 and distinct. It also checks
 * that parsing rejects malformed strings and canonicalises case, and that ReferenceDate maps times
 * to calendar days.
 */
#include "Uuid.h"
#include "ReferenceDate.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>

using namespace sayloft;

TEST(UuidTest, UpperCaseVersionFourAndUnique)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto id = createUuid();
        ASSERT_TRUE(isUuid(id)) << id;
        // Index 14 is the first character of the third group, the version digit in the 8-4-4-4-12
        // layout.
        EXPECT_EQ(id[14], '4');
        for (char c : id) {
            EXPECT_FALSE(std::islower(static_cast<unsigned char>(c))) << id;
        }
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_FALSE(isUuid("not-a-uuid"));
    // The total length is right but the group sizes (7 and 13) are not, so it is rejected.
    EXPECT_FALSE(isUuid("1234567-89AB-CDEF-0123-456789ABCDEF0"));
    EXPECT_EQ(canonicalUuid("0f1e2d3c-4b5a-6978-8a9b-acbdcedfe0f1"), "0F1E2D3C-4B5A-6978-8A9B-ACBDCEDFE0F1");
    EXPECT_EQ(canonicalUuid("not-a-uuid"), std::nullopt);
}

TEST(UuidTest, ReferenceDates)
{
    EXPECT_EQ(ReferenceDate::fromUnix(978307200.0), 0.0);
    // TZ is pinned to UTC by the test environment.
    EXPECT_EQ(ReferenceDate::localDay(0.0), (ReferenceDate::CivilDay { 2001, 1, 1 }));
    EXPECT_EQ(ReferenceDate::localDay(86399.0), (ReferenceDate::CivilDay { 2001, 1, 1 }));
    EXPECT_EQ(ReferenceDate::localDay(86400.0), (ReferenceDate::CivilDay { 2001, 1, 2 }));
    EXPECT_EQ(ReferenceDate::localDay(-1.0), (ReferenceDate::CivilDay { 2000, 12, 31 }));
    // A NaN time maps to the reference day rather than failing.
    EXPECT_EQ(ReferenceDate::localDay(NAN), (ReferenceDate::CivilDay { 2001, 1, 1 }));
    EXPECT_GT(ReferenceDate::now(), 7.0e8); // after 2023
}
