#include "SentenceBoundaries.h"

#include "UnicodeText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sayloft;

namespace {

using Strings = std::vector<std::u16string>;

struct TextCase
{
    const char* name;
    std::u16string input;
    Strings expected;
};

std::string utf8(const Strings& list)
{
    std::string out;
    for (const auto& s : list) {
        out += "[" + Unicode::toUtf8(s) + "]";
    }
    return out;
}

// The sentences of each text, whose ranges must still cover the text in order whatever the rules
// moved or cut.
void expectSentences(const std::vector<TextCase>& cases)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string sentences;
        std::int64_t end = 0;
        for (const auto& range : SentenceBoundaries::ranges(c.input)) {
            EXPECT_EQ(range.location, end);
            EXPECT_GT(range.length, 0);
            end = range.end();
            const auto sentence = std::u16string_view(c.input).substr(
                static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length));
            sentences += "[" + Unicode::toUtf8(Unicode::trimWhitespaceAndNewlines(sentence)) + "]";
        }
        EXPECT_EQ(end, static_cast<std::int64_t>(c.input.size()));
        EXPECT_EQ(sentences, utf8(c.expected));
    }
}

} // namespace

TEST(SentenceBoundariesTest, MarksInsideNamesEndNoSentence)
{
    expectSentences({
        { "company form after a name", u"I work at Yahoo! Inc. in California. It is big.",
            { u"I work at Yahoo! Inc. in California.", u"It is big." } },
        { "other company forms", u"Buy from Jam! Ltd and Ask? Corp. today. Done.",
            { u"Buy from Jam! Ltd and Ask? Corp. today.", u"Done." } },
        { "lower case after an exclamation mark", u"She joined Yahoo! in 2004. Then she left.",
            { u"She joined Yahoo! in 2004.", u"Then she left." } },
        { "lower case after a question mark", u"Who Wants to Be a Millionaire? was a hit. It ended.",
            { u"Who Wants to Be a Millionaire? was a hit.", u"It ended." } },
        { "possessive right after the mark", u"Yahoo!'s shares rose. Then fell.",
            { u"Yahoo!'s shares rose.", u"Then fell." } },
        { "quoted exclamation before its speaker", u"\u201CHelp!\u201D she cried. Nobody came.",
            { u"\u201CHelp!\u201D she cried.", u"Nobody came." } },
        { "decomposed lower-case letter", u"Go! e\u0301te\u0301 came. Done.",
            { u"Go! e\u0301te\u0301 came.", u"Done." } },
        { "a capital still starts a sentence", u"We went to Yahoo! It was closed.",
            { u"We went to Yahoo!", u"It was closed." } },
        { "a company form must be the next word", u"Stop! Income fell. Inc! Ok.",
            { u"Stop!", u"Income fell.", u"Inc!", u"Ok." } },
        { "a line break ends the sentence", u"Stop!\nnow then. Go.", { u"Stop!", u"now then.", u"Go." } },
        { "ideographic full stop before Latin", u"\u597D\u3002iPhone \u5F88\u597D\u3002",
            { u"\u597D\u3002", u"iPhone \u5F88\u597D\u3002" } },
    });
}

TEST(SentenceBoundariesTest, ListMarkersStayWithTheirItems)
{
    expectSentences({
        { "number, dot and parenthesis", u"1.) First item. 2.) Second item.",
            { u"1.) First item.", u"2.) Second item." } },
        { "marker after an introduction", u"Steps: 1.) Open it. 2.) Close it.",
            { u"Steps: 1.) Open it.", u"2.) Close it." } },
        { "letter and parenthesis", u"a) First item. b) Second item.", { u"a) First item.", u"b) Second item." } },
        { "letter in parentheses", u"(a) First item. (b) Second item.", { u"(a) First item.", u"(b) Second item." } },
        { "roman numerals", u"i) First item. ii) Second item.", { u"i) First item.", u"ii) Second item." } },
        { "number and parenthesis before lower case", u"1) first item. 2) second item.",
            { u"1) first item.", u"2) second item." } },
        { "bullet and number", u"\u2022 9. Ninth item. \u2022 10. Tenth item.",
            { u"\u2022 9. Ninth item.", u"\u2022 10. Tenth item." } },
        { "bullet, letter and parenthesis", u"\u2022 a) item one. \u2022 b) item two.",
            { u"\u2022 a) item one.", u"\u2022 b) item two." } },
        { "emoji in the items", u"a) \U0001F600 first. b) \U0001F600 second.",
            { u"a) \U0001F600 first.", u"b) \U0001F600 second." } },
        { "markers inside a sentence", u"Options: a) red, b) blue. Pick one.",
            { u"Options: a) red, b) blue.", u"Pick one." } },
        { "abbreviation before a marker", u"See fig. b) for more. Done.", { u"See fig. b) for more.", u"Done." } },
        { "exclamation before a marker", u"Now! a) first. Done.", { u"Now!", u"a) first.", u"Done." } },
        { "a number closing a parenthesis", u"See (note 2.) Then go.", { u"See (note 2.)", u"Then go." } },
        { "a year is no marker", u"Built in 2004.) Then sold.", { u"Built in 2004.)", u"Then sold." } },
        { "letter and full stop", u"a. First item. b. Second item.", { u"a. First item.", u"b. Second item." } },
        { "letter, dot and parenthesis", u"a.) First item. b.) Second item.",
            { u"a.) First item.", u"b.) Second item." } },
        { "letters after an introduction", u"Choose one: a. Red. b. Blue. c. Green.",
            { u"Choose one: a. Red.", u"b. Blue.", u"c. Green." } },
        { "roman numerals and full stops", u"Fine. i. First. ii. Second.", { u"Fine.", u"i. First.", u"ii. Second." } },
        { "number and full stop after a colon", u"Steps: 1. Open it. 2. Close it.",
            { u"Steps: 1. Open it.", u"2. Close it." } },
        { "number sign", u"#1. Open the box. #2. Close it.", { u"#1. Open the box.", u"#2. Close it." } },
        { "number sign after a colon", u"Steps: #1. Open it. #2. Close it.",
            { u"Steps: #1. Open it.", u"#2. Close it." } },
        { "number sign and dotted digits", u"#1.2.3. Install the tools. #1.2.4. Run them.",
            { u"#1.2.3. Install the tools.", u"#1.2.4. Run them." } },
        { "dotted digits", u"1.2.3. Install \U0001F600 tools. 1.2.4. Run them.",
            { u"1.2.3. Install \U0001F600 tools.", u"1.2.4. Run them." } },
        { "a numbered reference ends its sentence", u"Read issue #1.2.3. It explains.",
            { u"Read issue #1.2.3.", u"It explains." } },
    });
}

// Abbreviations end no sentence, except those that can close one before a word that opens one.
TEST(SentenceBoundariesTest, AbbreviationsThatCloseASentence)
{
    expectSentences({
        { "company form", u"We thank Smith and Co. The next meeting is Monday.",
            { u"We thank Smith and Co.", u"The next meeting is Monday." } },
        { "country", u"He moved to the U.S. How did he do it?", { u"He moved to the U.S.", u"How did he do it?" } },
        { "pronoun I", u"It was you and I. Did you see?", { u"It was you and I.", u"Did you see?" } },
        { "a letter after a word in lower case", u"Take vitamin C. The body needs it.",
            { u"Take vitamin C.", u"The body needs it." } },
        { "list ending in etc.", u"Apples, pears, etc. It was \U0001F600 all.",
            { u"Apples, pears, etc.", u"It was \U0001F600 all." } },
        { "no as a word", u"Wait . . . \u2014 no. Ok then.", { u"Wait . . . \u2014 no.", u"Ok then." } },
        { "no as an answer", u"No. I don't think so.", { u"No.", u"I don't think so." } },
        // Kept: titles, times, initials and numbers run on.
        { "title before a name", u"Dr. Smith arrived. He sat down.", { u"Dr. Smith arrived.", u"He sat down." } },
        { "initials before a name", u"Ask A. B. Smith first. Then go.", { u"Ask A. B. Smith first.", u"Then go." } },
        { "initials after a word in lower case", u"It was written by J. A. Smith today. Ok.",
            { u"It was written by J. A. Smith today.", u"Ok." } },
        { "time", u"It ends at 5 p.m. Then we left.", { u"It ends at 5 p.m. Then we left." } },
        { "country before a noun", u"The U.S. Army went home. Done.", { u"The U.S. Army went home.", u"Done." } },
        { "number abbreviation", u"See No. 5 for more. Done.", { u"See No. 5 for more.", u"Done." } },
        { "a degree before a pronoun", u"She has a Ph.D. Her work is good.", { u"She has a Ph.D. Her work is good." } },
        { "a company form before a lower-case word", u"Acme Inc. said so. Done.", { u"Acme Inc. said so.", u"Done." } },
    });
}

TEST(SentenceBoundariesTest, EllipsesInsideASentence)
{
    expectSentences({
        { "ellipsis character", u"Wait\u2026 then it came. Next.", { u"Wait\u2026 then it came.", u"Next." } },
        { "three dots", u"Wait... then it came. Next.", { u"Wait... then it came.", u"Next." } },
        { "spaced dots", u"Wait . . . then it came. Next.", { u"Wait . . . then it came.", u"Next." } },
        { "after an exclamation mark", u"Wait!\u2026 then it came. Next.", { u"Wait!\u2026 then it came.", u"Next." } },
        { "before a question mark", u"What\u2026? then it came. Next.", { u"What\u2026? then it came.", u"Next." } },
        { "after a question mark, dots", u"Really?... maybe not. Next.", { u"Really?... maybe not.", u"Next." } },
        { "inside quotes", u"He said \u201CWait\u2026\u201D and left. Next.",
            { u"He said \u201CWait\u2026\u201D and left.", u"Next." } },
        { "a capital after it", u"Wait!\u2026 Then it came.", { u"Wait!", u"\u2026 Then it came." } },
        { "a line break after it", u"Wait\u2026\nthen it came.", { u"Wait\u2026", u"then it came." } },
        { "spaced dots before numbers", u"Count 1 . . . 2 . . . 3. Done.", { u"Count 1 . . . 2 . . . 3.", u"Done." } },
        { "dots before numbers", u"Count 1... 2... 3. Done.", { u"Count 1... 2... 3.", u"Done." } },
        { "spaced dots before a capital", u"Wait . . . Then it came.", { u"Wait . . .", u"Then it came." } },
        { "spaced dots, a line break and a number", u"Count 1 . . .\n2 more.", { u"Count 1 . . .", u"2 more." } },
    });
}

TEST(SentenceBoundariesTest, CitationsAfterAClosingQuoteStayWithTheQuote)
{
    expectSentences({
        { "reference number", u"He said \u201CStop.\u201D [1] Then he left.",
            { u"He said \u201CStop.\u201D [1]", u"Then he left." } },
        { "author and year", u"He said \"Stop.\" (Smith, 2004) Then he left.",
            { u"He said \"Stop.\" (Smith, 2004)", u"Then he left." } },
        { "page with an abbreviation", u"She wrote \u2018It works.\u2019 (p. 12) We agree.",
            { u"She wrote \u2018It works.\u2019 (p. 12)", u"We agree." } },
        { "several references", u"He said \u00ABStop!\u00BB [1][2] Then he left.",
            { u"He said \u00ABStop!\u00BB [1][2]", u"Then he left." } },
        { "emoji before the quote", u"He said \u201CStop \U0001F600.\u201D [1] Then \U0001F600 left.",
            { u"He said \u201CStop \U0001F600.\u201D [1]", u"Then \U0001F600 left." } },
        { "reference and full stop", u"He said \u201CStop.\u201D [1]. Then he left.",
            { u"He said \u201CStop.\u201D [1].", u"Then he left." } },
        { "reference at the end", u"He said \u201CStop.\u201D [12]", { u"He said \u201CStop.\u201D [12]" } },
        { "a sentence in parentheses is no citation", u"He said \u201CStop.\u201D (Nobody did.) Then he left.",
            { u"He said \u201CStop.\u201D", u"(Nobody did.)", u"Then he left." } },
        { "no quote before it", u"He stopped. (Smith, 2004) Then he left.",
            { u"He stopped.", u"(Smith, 2004) Then he left." } },
    });
}

TEST(SentenceBoundariesTest, NumbersWithInnerFullStopsStayWhole)
{
    expectSentences({
        { "decimal", u"It costs 1.5 dollars. Fine.", { u"It costs 1.5 dollars.", u"Fine." } },
        { "version", u"Use v2.0.1 now. It is new.", { u"Use v2.0.1 now.", u"It is new." } },
        { "version at a sentence end", u"Get version 2.0.1. It is new.", { u"Get version 2.0.1.", u"It is new." } },
        { "pi before an exclamation mark", u"Pi is 3.14! Yes.", { u"Pi is 3.14!", u"Yes." } },
        { "decimal after a sentence", u"I have 2 apples. 3.5 kg of them.",
            { u"I have 2 apples.", u"3.5 kg of them." } },
        { "decimal before a parenthesis", u"It is 1.5) he said. Ok.", { u"It is 1.5) he said.", u"Ok." } },
        { "version in a list item", u"a) Use 2.0.1. b) Use 3.14 then.", { u"a) Use 2.0.1.", u"b) Use 3.14 then." } },
        { "address with many dots", u"The IP is 192.168.0.1 here. Done.",
            { u"The IP is 192.168.0.1 here.", u"Done." } },
    });
}
