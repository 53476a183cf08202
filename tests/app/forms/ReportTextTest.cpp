/*
 * Checks the texts of the problem report form. One test checks the problem labels in picker order.
 * Another checks the context line that names the app, site, mode and time of the last reading. A
 * third checks the sentence that lists exactly what a report will send. A helper builds the last
 * reading with a fixed app, so each case varies only the site, the mode and the sentence.
 */
#include "forms/ReportText.h"

#include "HttpTestSupport.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

// Only the site, mode and sentence come from the caller; the app name is always "Firefox".
LastReading reading(std::optional<std::string> site, std::string mode, std::optional<std::string> sentence)
{
    return LastReading { 0.0, "Firefox", std::string("firefox"), std::move(mode), "Accessibility text",
        std::move(sentence), std::move(site) };
}

TEST(ReportTextTest, ProblemLabelsInPickerOrder)
{
    QStringList labels;
    // The labels are taken in the order allProblems gives, so the expected list also pins down
    // that order.
    for (const auto problem : Feedback::allProblems()) {
        labels << ReportText::problemLabel(problem);
    }
    EXPECT_EQ(labels,
        (QStringList { "It read menus, buttons or ads", "It skipped some of the text", "It started in the wrong place",
            "It read more than my highlight", "It said a word wrong", "It took too long to start", "Something else" }));
}

TEST(ReportTextTest, ContextNamesAppSiteModeAndWhen)
{
    const struct
    {
        std::optional<std::string> site;
        std::string mode;
        const char* expected;
    } cases[] = {
        { std::nullopt, "mouse", "Firefox, from mouse, 2 minutes ago" },
        { std::string("news.example.org"), "highlight", "Firefox, news.example.org, your highlight, 2 minutes ago" },
        { std::nullopt, "Highlight", "Firefox, from mouse, 2 minutes ago" },
    };
    // The site appears only when there is one, and "highlight" becomes "your highlight". The third
    // case shows that the capitalised "Highlight" is not taken as that mode and reads as "from
    // mouse".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ReportText::context(reading(c.site, c.mode, std::nullopt), QStringLiteral("2 minutes ago")),
            QString::fromUtf8(c.expected));
    }
}

TEST(ReportTextTest, WhatsSentListsExactlyWhatTheReportCarries)
{
    const QString head = QStringLiteral("Sent anonymously: ");
    const QString tail = QStringLiteral(". No account, email or other text.");
    const QString always = QStringLiteral("the problem you picked, how the text was found, the app version");
    const struct
    {
        const char* name;
        std::optional<std::string> site;
        std::optional<std::string> sentence;
        QString note;
        bool includeSentence;
        QString list;
    } cases[] = {
        { "bare", std::nullopt, std::nullopt, "", false, "the app, " + always },
        { "site", std::string("docs.example.com"), std::nullopt, "", false,
            "the app and website (docs.example.com), " + always },
        { "blank note", std::nullopt, std::nullopt, " \t\n\u2028 ", false, "the app, " + always },
        { "note", std::nullopt, std::nullopt, "  it stopped\n", false, "the app, " + always + ", your note" },
        { "sentence on", std::nullopt, std::string("One."), "x", true,
            "the app, " + always + ", your note, that sentence" },
        { "sentence off", std::nullopt, std::string("One."), "", false, "the app, " + always },
        { "no sentence to include", std::nullopt, std::nullopt, "", true, "the app, " + always },
    };
    // A note made only of whitespace, including U+2028, counts as no note; any other note adds
    // "your note". "that sentence" is added only when the sentence is both included and present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every expected text is the list wrapped in the same head and tail, so a case that leaves
        // out a part would also show up as a wrong comma.
        EXPECT_EQ(ReportText::whatsSent(reading(c.site, "mouse", c.sentence), c.note, c.includeSentence),
            head + c.list + tail);
    }
}

} // namespace
} // namespace sayloft
