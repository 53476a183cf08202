/*
 * Tests the pure helpers behind the relay voice list. shortName and toggleTitle decide how a voice
 * name is displayed, previewAddress decides whether a sample address may be played, and rows turns
 * a voice list plus a chosen and a playing ID into display rows.
 */
#include "dashboard/voicespage/RelayVoiceRows.h"
#include "voices/PreviewAddress.h"

#include <gtest/gtest.h>

using namespace sayloft;

namespace {

// Builds a voice with only an ID, a name and an optional sample address; the other fields keep
// their defaults.
ElevenLabsVoice voice(QString id, QString name, std::optional<QString> preview = std::nullopt)
{
    ElevenLabsVoice result;
    result.voice_id = std::move(id);
    result.name = std::move(name);
    result.preview_url = std::move(preview);
    return result;
}

} // namespace

TEST(RelayVoiceRowsTest, ShortNamesCutAtTheFirstSpacedHyphen)
{
    // A name is cut only at the first hyphen with a space on both sides. "Jean-Luc" and "Dash -x"
    // stay whole, and a leading " - " leaves an empty name.
    const std::vector<std::pair<QString, QString>> cases {
        { QStringLiteral("Rachel - calm narrator"), QStringLiteral("Rachel") },
        { QStringLiteral("Ava - warm - British"), QStringLiteral("Ava") },
        { QStringLiteral("Jean-Luc"), QStringLiteral("Jean-Luc") },
        { QStringLiteral("Dash -x"), QStringLiteral("Dash -x") },
        { QStringLiteral(" - leading"), QString() },
        { QString(), QString() },
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(RelayVoiceRows::shortName(name), shown) << name.toStdString();
    }
    EXPECT_EQ(RelayVoiceRows::toggleTitle(std::string("Rachel - calm")), QStringLiteral("Read with Rachel"));
    // Without a chosen voice, the switch falls back to a generic title.
    EXPECT_EQ(RelayVoiceRows::toggleTitle(std::nullopt), QStringLiteral("Read with a premium voice"));
}

TEST(RelayVoiceRowsTest, PreviewsPlayOnlyFromHttpsWithAHostOrTheLoopbackServer)
{
    // Only https with a host passes, with the scheme matched in any case, plus plain http to
    // 127.0.0.1. A missing host, a space in the host, other schemes, unparsable text, empty text
    // and no value are all rejected.
    const std::vector<std::pair<std::optional<QString>, bool>> cases {
        { QStringLiteral("https://cdn.example/sample.mp3"), true },
        { QStringLiteral("HTTPS://cdn.example/a.mp3"), true },
        { QStringLiteral("http://127.0.0.1:8080/a.mp3"), true },
        { QStringLiteral("http://cdn.example/a.mp3"), false },
        { QStringLiteral("https:///a.mp3"), false },
        { QStringLiteral("file:///etc/passwd"), false },
        { QStringLiteral("ftp://cdn.example/a.mp3"), false },
        { QStringLiteral("not a url"), false },
        { QStringLiteral("https://bad host/a.mp3"), false },
        { QString(), false },
        { std::nullopt, false },
    };
    for (const auto& [text, playable] : cases) {
        EXPECT_EQ(previewAddress(text).has_value(), playable) << text.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(RelayVoiceRowsTest, MarksTheChosenAndThePlayingVoiceAndKeepsTheOrderGiven)
{
    std::vector<ElevenLabsVoice> voices {
        voice(QStringLiteral("z1"), QStringLiteral("Zoe - bright"), QStringLiteral("https://cdn.example/z.mp3")),
        voice(QStringLiteral("a1"), QStringLiteral("adam")),
        voice(QStringLiteral("b1"), QStringLiteral("Bella"), QStringLiteral("file:///tmp/x.mp3")),
    };
    // Labels are in a std::map, so they come out in key order, accent then gender. The detail
    // capitalizes only the first word: "British, male".
    voices[1].labels = std::map<QString, QString> { { QStringLiteral("accent"), QStringLiteral("british") },
        { QStringLiteral("gender"), QStringLiteral("male") } };
    // a1 is passed as the chosen voice and z1 as the playing one, so exactly one row of each kind
    // should be marked.
    const auto rows = RelayVoiceRows::rows(voices, std::string("a1"), QStringLiteral("z1"));
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].name, QStringLiteral("Zoe"));
    EXPECT_EQ(rows[1].name, QStringLiteral("adam"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("British, male"));
    EXPECT_EQ((std::vector<bool> { rows[0].selected, rows[1].selected, rows[2].selected }),
        (std::vector<bool> { false, true, false }));
    EXPECT_EQ((std::vector<bool> { rows[0].playing, rows[1].playing, rows[2].playing }),
        (std::vector<bool> { true, false, false }));
    EXPECT_EQ(rows[0].preview, QUrl(QStringLiteral("https://cdn.example/z.mp3")));
    EXPECT_FALSE(rows[1].preview.has_value());
    // Bella's file: address fails the preview check, so her row carries no sample.
    EXPECT_FALSE(rows[2].preview.has_value());

    // With neither ID given, no row may be marked.
    const auto none = RelayVoiceRows::rows(voices, std::nullopt, std::nullopt);
    for (const auto& row : none) {
        EXPECT_FALSE(row.selected || row.playing);
    }
}
