#include "DiagnosticRecord.h"

#include "Clock.h"
#include "Json.h"
#include "Uuid.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <vector>

using namespace sayloft;
using Timing = Stopwatch::Timing;

namespace {

DiagnosticRecord fullRecord()
{
    return DiagnosticRecord(762825600.5, "read", ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor,
        AnchorPrecision::Word, ConfidenceCategory::High, std::string("org.gnome.TextEditor"), 1500,
        { { "a", 12 }, { "b", 340 } });
}

DiagnosticRecord bareRecord(std::string outcome, std::int64_t length = 0)
{
    return DiagnosticRecord(
        0.0, std::move(outcome), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, length, {});
}

} // namespace

TEST(DiagnosticRecordTest, SizeBuckets)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "empty" },
        { 1, "<200 chars" },
        { -7, "<200 chars" },
        { 199, "<200 chars" },
        { 200, "<2k chars" },
        { 1999, "<2k chars" },
        { 2000, "<20k chars" },
        { 19999, "<20k chars" },
        { 20000, "20k+ chars" },
        { 150000, "20k+ chars" },
    };
    for (const auto& [length, bucket] : cases) {
        SCOPED_TRACE(length);
        EXPECT_EQ(DiagnosticRecord::bucket(length), bucket);
        EXPECT_EQ(bareRecord("x", length).sizeBucket(), bucket);
    }
}

TEST(DiagnosticRecordTest, Summary)
{
    EXPECT_EQ(fullRecord().summary(),
        "read \u00B7 cursor \u00B7 Accessibility text \u00B7 anchor: word \u00B7 confidence: high \u00B7 <2k chars "
        "\u00B7 a 12ms, b 340ms");
    EXPECT_EQ(bareRecord("x").summary(), "x \u00B7 empty");

    const std::string failed = "failed: " + ReadingError(ReadingError::Kind::SecureField).userMessage();
    const DiagnosticRecord selection(0.0, failed, ReadingMode::SelectionOnly, TextOrigin::LocalOCR,
        AnchorPrecision::Element, ConfidenceCategory::Low, std::nullopt, 150000,
        { { "context", 0 }, { "context", 3 } });
    EXPECT_EQ(selection.summary(),
        "failed: Secure field \u2014 not reading \u00B7 selection \u00B7 On-device OCR (visible text) \u00B7 "
        "anchor: element \u00B7 confidence: low \u00B7 20k+ chars \u00B7 context 0ms, context 3ms");

    const DiagnosticRecord someParts(0.0, "read", std::nullopt, TextOrigin::AccessibilitySelection, std::nullopt,
        ConfidenceCategory::Medium, std::nullopt, 12, {});
    EXPECT_EQ(someParts.summary(), "read \u00B7 Selection (Accessibility) \u00B7 confidence: medium \u00B7 <200 chars");
}

TEST(DiagnosticRecordTest, EveryRecordGetsItsOwnUuid)
{
    const DiagnosticRecord a = bareRecord("x");
    const DiagnosticRecord b = bareRecord("x");
    EXPECT_TRUE(isUuid(a.id()));
    EXPECT_NE(a.id(), b.id());
}

TEST(DiagnosticRecordTest, TimingsComeFromAStopwatch)
{
    ManualClock clock(50.0);
    Stopwatch watch(clock);
    clock.advance(0.0125);
    watch.mark("context");
    clock.advance(0.3);
    watch.mark("first-speech");
    const DiagnosticRecord record(
        0.0, "read", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0, watch.timingsMS());
    EXPECT_EQ(record.timingsMS(), (std::vector<Timing> { { "context", 12 }, { "first-speech", 312 } }));
    EXPECT_EQ(record.summary(), "read \u00B7 empty \u00B7 context 12ms, first-speech 312ms");
}

TEST(DiagnosticRecordTest, JsonRoundTripKeepsNoTextAndOnlyFiniteNumbers)
{
    const DiagnosticRecord full = fullRecord();
    const nlohmann::json json = full.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"id":")" + full.id() + R"(","date":762825600.5,"outcome":"read",
        "mode":"cursorContinuous","origin":"accessibilityCursor","precision":1,"confidence":"high",
        "bundleID":"org.gnome.TextEditor","sizeBucket":"<2k chars",
        "timingsMS":[{"label":"a","ms":12},{"label":"b","ms":340}]})"));

    const DiagnosticRecord bare(std::numeric_limits<double>::infinity(), "x", std::nullopt, std::nullopt, std::nullopt,
        std::nullopt, std::nullopt, 0, {});
    EXPECT_EQ(bare.toJson(),
        nlohmann::json::parse(
            R"({"id":")" + bare.id() + R"(","date":0.0,"outcome":"x","sizeBucket":"empty","timingsMS":[]})"));

    for (const DiagnosticRecord* record : { &full, &bare }) {
        SCOPED_TRACE(record->summary());
        const auto reread = DiagnosticRecord::fromJson(Json::parse(Json::dump(record->toJson())).value());
        ASSERT_TRUE(reread);
        EXPECT_EQ(reread->toJson(), record->toJson());
        EXPECT_EQ(reread->summary(), record->summary());
    }
}

TEST(DiagnosticRecordTest, UnreadableJsonIsAbsent)
{
    const nlohmann::json good = fullRecord().toJson();
    const std::vector<std::pair<std::string, nlohmann::json>> breaks = {
        { "id", "not-a-uuid" },
        { "date", nullptr },
        { "outcome", 3 },
        { "sizeBucket", "about 1500 chars" },
        { "timingsMS", nlohmann::json::object() },
        { "timingsMS", nlohmann::json::parse(R"([{"label":"a","ms":-1}])") },
        { "timingsMS", nlohmann::json::parse(R"([{"label":"a","ms":1.5}])") },
        { "mode", "SelectionOnly" },
        { "origin", 2 },
        { "precision", 6 },
        { "precision", "word" },
        { "confidence", "Medium" },
        { "bundleID", false },
    };
    for (const auto& [key, replacement] : breaks) {
        SCOPED_TRACE(key + " = " + replacement.dump());
        nlohmann::json broken = good;
        broken[key] = replacement;
        EXPECT_FALSE(DiagnosticRecord::fromJson(broken));
    }
    for (const char* key : { "id", "date", "outcome", "sizeBucket", "timingsMS" }) {
        SCOPED_TRACE(std::string("without ") + key);
        nlohmann::json partial = good;
        partial.erase(key);
        EXPECT_FALSE(DiagnosticRecord::fromJson(partial));
    }
    EXPECT_FALSE(DiagnosticRecord::fromJson(nlohmann::json::array()));
}
