/*
 * Checks the pure list helpers behind the exclusion rules. added trims the typed text and returns
 * the grown list, or nullopt when the trimmed text is empty or already listed. chosen returns
 * nullopt for an entry already present. removed drops every exact match and keeps the rest in
 * order.
 */
#include "forms/ExclusionRules.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(ExclusionRules, AddTrimsSpacesAndTabsAndRefusesExactDuplicates)
{
    const std::vector<std::string> list { "org.example.Mail" };
    const struct
    {
        QString typed;
        std::optional<std::vector<std::string>> result;
    } cases[] = {
        { "", std::nullopt },
        { " \t  ", std::nullopt },
        { "  org.example.Notes\t", std::vector<std::string> { "org.example.Mail", "org.example.Notes" } },
        { "org.example.Mail", std::nullopt },
        { " org.example.Mail ", std::nullopt },
        // Letter case tells entries apart here; the exclusion test itself ignores it.
        { "org.example.mail", std::vector<std::string> { "org.example.Mail", "org.example.mail" } },
        // Only spaces (any space separator, a pasted no-break space too) and tabs are trimmed.
        { "org.example.Notes\n", std::vector<std::string> { "org.example.Mail", "org.example.Notes\n" } },
        { "\u00a0x", std::vector<std::string> { "org.example.Mail", "x" } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.typed.toStdString());
        // For example, " org.example.Mail " trims to an entry already listed and yields nullopt.
        // "org.example.Notes\n" keeps its newline and is appended as a new entry.
        EXPECT_EQ(ExclusionRules::added(list, entry.typed), entry.result);
    }
    EXPECT_EQ(ExclusionRules::chosen(list, "org.example.Mail"), std::nullopt);
    // chosen does the same append without trimming typed text, here for an entry picked rather
    // than typed.
    EXPECT_EQ(ExclusionRules::chosen(list, "firefox"), (std::vector<std::string> { "org.example.Mail", "firefox" }));
}

TEST(ExclusionRules, RemoveTakesEveryExactCopyAndKeepsTheOrder)
{
    const std::vector<std::string> list { "a", "B", "b", "a", "c", "a" };
    EXPECT_EQ(ExclusionRules::removed(list, "a"), (std::vector<std::string> { "B", "b", "c" }));
    // Matching is exact, so removing "b" leaves "B" in place.
    EXPECT_EQ(ExclusionRules::removed(list, "b"), (std::vector<std::string> { "a", "B", "a", "c", "a" }));
    EXPECT_EQ(ExclusionRules::removed(list, "z"), list);
}

} // namespace
} // namespace sayloft
