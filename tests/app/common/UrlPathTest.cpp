/*
 * Checks UrlPath's two ways of extending a base URL. appended puts a relative path after whatever
 * path the base already has, whether or not that path ends in a slash. withSegment adds one piece
 * of text as a single percent-encoded segment and refuses an empty piece, "." and "..". Each table
 * row runs under SCOPED_TRACE, so a failure names its input.
 */
#include "common/UrlPath.h"

#include "HttpTestSupport.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(UrlPath, AppendsAfterTheBasesOwnPath)
{
    const struct
    {
        const char* base;
        const char16_t* path;
        const char* expected;
    } cases[] = {
        { "https://svc.example", u"api/voices", "https://svc.example/api/voices" },
        { "https://svc.example/", u"api/voices", "https://svc.example/api/voices" },
        { "https://svc.example/sayloft", u"api/report", "https://svc.example/sayloft/api/report" },
        { "https://svc.example/sayloft/", u"api/report", "https://svc.example/sayloft/api/report" },
        { "https://api.elevenlabs.io", u"/v1/user/subscription", "https://api.elevenlabs.io/v1/user/subscription" },
        { "http://127.0.0.1:8080/a%2Fb", u"api/tts", "http://127.0.0.1:8080/a%2Fb/api/tts" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        // The comparison uses the FullyEncoded form, so an escape already in the base, such as
        // "%2F", must come out as written and not as a decoded slash.
        EXPECT_EQ(
            UrlPath::appended(QUrl(QString::fromLatin1(c.base)), QStringView(c.path)).toString(QUrl::FullyEncoded),
            QString::fromLatin1(c.expected));
    }
}

// A segment cannot climb to a parent or open a query or fragment. "/", "?" and "#" become %2F, %3F
// and %23, and "%" becomes %25, so "%2e%2e" cannot later decode into "..". Non-ASCII text is UTF-8
// encoded, so "é" becomes %C3%A9.
TEST(UrlPath, ASegmentIsOnePercentEncodedSegment)
{
    const QUrl base(QStringLiteral("https://api.example/v1/voices/add"));
    const struct
    {
        QString segment;
        const char* expected; // empty: refused
    } cases[] = {
        { QStringLiteral("ab"), "https://api.example/v1/voices/add/ab" },
        { QStringLiteral("a.b"), "https://api.example/v1/voices/add/a.b" },
        { QStringLiteral("a/b"), "https://api.example/v1/voices/add/a%2Fb" },
        { QStringLiteral("x?y#z"), "https://api.example/v1/voices/add/x%3Fy%23z" },
        { QStringLiteral("../admin"), "https://api.example/v1/voices/add/..%2Fadmin" },
        { QStringLiteral("%2e%2e"), "https://api.example/v1/voices/add/%252e%252e" },
        { QStringLiteral("a b+é😀"), "https://api.example/v1/voices/add/a%20b%2B%C3%A9%F0%9F%98%80" },
        { QString(), "" },
        { QStringLiteral("."), "" },
        { QStringLiteral(".."), "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment.toStdString());
        const auto url = UrlPath::withSegment(base, c.segment);
        // An empty expected string marks the rows for which withSegment returns no value at all.
        if (*c.expected == '\0') {
            EXPECT_FALSE(url.has_value());
        } else {
            // ASSERT stops the case here, so the dereference below never runs on an empty
            // optional.
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromLatin1(c.expected));
        }
    }
}

} // namespace
} // namespace sayloft
