/*
 * Checks three rules of the DefaultsValue model. plainBoolean reads any value as yes or no.
 * storableDefaultsValue strips non-finite numbers at every depth. Equality keeps apart kinds that
 * hold the same content. Each table runs its rows under SCOPED_TRACE, so a failure names its row.
 */
#include "defaults/DefaultsValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace sayloft;

TEST(DefaultsValueTest, PlainBooleanReading)
{
    struct Row
    {
        const char* label;
        // Optional, so the absent case, which reads false, goes through the same call as every
        // other row.
        std::optional<DefaultsValue> value;
        bool expected;
    };
    // The text rows fit a rule where leading blanks are skipped and the first character then
    // decides. Y, y, T, t or a digit 1 to 9 gives true, so "9x" is true, while "01" and "-1" are
    // false. Numbers are true when nonzero, so -0.0 is false. Bytes, dates, arrays and
    // dictionaries read false even when their content looks true.
    const Row rows[] = {
        { "absent", std::nullopt, false },
        { "true", DefaultsValue(true), true },
        { "false", DefaultsValue(false), false },
        { "integer 0", DefaultsValue(0), false },
        { "integer -1", DefaultsValue(-1), true },
        { "integer 2", DefaultsValue(2), true },
        { "number 0.0", DefaultsValue(0.0), false },
        { "number -0.0", DefaultsValue(-0.0), false },
        { "number 0.25", DefaultsValue(0.25), true },
        { "YES", DefaultsValue("YES"), true },
        { "yes", DefaultsValue("yes"), true },
        { "true text", DefaultsValue("true"), true },
        { "Tuesday", DefaultsValue("Tuesday"), true },
        { "leading blanks", DefaultsValue(" \t\n y"), true },
        { "digit 1", DefaultsValue("1"), true },
        { "digit 9", DefaultsValue("9x"), true },
        { "digit 0", DefaultsValue("0"), false },
        { "0 then 1", DefaultsValue("01"), false },
        { "false text", DefaultsValue("false"), false },
        { "no", DefaultsValue("no"), false },
        { "minus one", DefaultsValue("-1"), false },
        { "empty text", DefaultsValue(""), false },
        { "blanks only", DefaultsValue("   "), false },
        { "bytes", DefaultsValue(DefaultsBytes { "1" }), false },
        { "date", DefaultsValue(DefaultsDate { 1.0 }), false },
        { "array", DefaultsValue(DefaultsArray { DefaultsValue(true) }), false },
        { "dictionary", DefaultsValue(DefaultsDictionary { { "a", DefaultsValue(true) } }), false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(plainBoolean(row.value), row.expected);
    }
}

TEST(DefaultsValueTest, NonFiniteNumbersAreNotStorable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and infinity of either sign are rejected whole, and a date is judged by its double too,
    // while a finite 1.5 comes back equal.
    EXPECT_EQ(storableDefaultsValue(DefaultsValue(nan)), std::nullopt);
    EXPECT_EQ(storableDefaultsValue(DefaultsValue(-inf)), std::nullopt);
    EXPECT_EQ(storableDefaultsValue(DefaultsValue(DefaultsDate { inf })), std::nullopt);
    EXPECT_EQ(storableDefaultsValue(DefaultsValue(1.5)), DefaultsValue(1.5));

    // Nested: the bad element or key goes, everything else stays in place.
    const DefaultsValue nested(DefaultsDictionary {
        { "keep", DefaultsValue(DefaultsArray { DefaultsValue(1), DefaultsValue(nan), DefaultsValue("x") }) },
        { "drop", DefaultsValue(inf) },
        { "date", DefaultsValue(DefaultsDate { 2.0 }) },
    });
    const DefaultsValue expected(DefaultsDictionary {
        { "keep", DefaultsValue(DefaultsArray { DefaultsValue(1), DefaultsValue("x") }) },
        { "date", DefaultsValue(DefaultsDate { 2.0 }) },
    });
    // Removal works per element: the NaN inside the array goes and its neighbours close up, the
    // infinite "drop" key leaves the dictionary, and the finite date stays.
    EXPECT_EQ(storableDefaultsValue(nested), expected);
}

TEST(DefaultsValueTest, KindsAreKeptApart)
{
    // Equality compares kind as well as content: integer 1 is not double 1.0, true is not 1, text
    // is not bytes, and a double is not a date.
    EXPECT_NE(DefaultsValue(1), DefaultsValue(1.0));
    EXPECT_NE(DefaultsValue(true), DefaultsValue(1));
    EXPECT_NE(DefaultsValue("abc"), DefaultsValue(DefaultsBytes { "abc" }));
    EXPECT_NE(DefaultsValue(1.0), DefaultsValue(DefaultsDate { 1.0 }));
    const DefaultsValue text("abc");
    // get<T> gives a pointer to the held value only when T matches the kind and nullptr otherwise;
    // ASSERT stops the test before the dereference below.
    ASSERT_NE(text.get<std::string>(), nullptr);
    EXPECT_EQ(*text.get<std::string>(), "abc");
    EXPECT_EQ(text.get<bool>(), nullptr);
}
