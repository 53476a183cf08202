#include "DiagnosticRecord.h"

#include "Json.h"
#include "Uuid.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace sayloft {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::array<std::string_view, 5> kBuckets = { "empty", "<200 chars", "<2k chars", "<20k chars", "20k+ chars" };

} // namespace

DiagnosticRecord::DiagnosticRecord(double date, std::string outcome, std::optional<ReadingMode> mode,
    std::optional<TextOrigin> origin, std::optional<AnchorPrecision> precision,
    std::optional<ConfidenceCategory> confidence, std::optional<std::string> bundleID, std::int64_t utf16Count,
    std::vector<Stopwatch::Timing> timingsMS)
    : m_id(createUuid())
    , m_date(date)
    , m_outcome(std::move(outcome))
    , m_mode(mode)
    , m_origin(origin)
    , m_precision(precision)
    , m_confidence(confidence)
    , m_bundleID(std::move(bundleID))
    , m_sizeBucket(bucket(utf16Count))
    , m_timingsMS(std::move(timingsMS))
{
}

std::string DiagnosticRecord::bucket(std::int64_t utf16Count)
{
    // Negative lengths fall into the smallest non-empty bucket.
    const std::size_t index = utf16Count == 0 ? 0
        : utf16Count < 200                    ? 1
        : utf16Count < 2000                   ? 2
        : utf16Count < 20000                  ? 3
                                              : 4;
    return std::string(kBuckets[index]);
}

std::string DiagnosticRecord::summary() const
{
    std::vector<std::string> parts;
    parts.push_back(m_outcome);
    if (m_mode) {
        parts.emplace_back(*m_mode == ReadingMode::SelectionOnly ? "selection" : "cursor");
    }
    if (m_origin) {
        parts.emplace_back(label(*m_origin));
    }
    if (m_precision) {
        parts.push_back("anchor: " + std::string(toString(*m_precision)));
    }
    if (m_confidence) {
        parts.push_back("confidence: " + std::string(toString(*m_confidence)));
    }
    parts.push_back(m_sizeBucket);
    if (!m_timingsMS.empty()) {
        std::string timings;
        for (const Stopwatch::Timing& timing : m_timingsMS) {
            if (!timings.empty()) {
                timings += ", ";
            }
            timings += timing.label + " " + std::to_string(timing.milliseconds) + "ms";
        }
        parts.push_back(std::move(timings));
    }

    std::string line;
    for (const std::string& part : parts) {
        if (!line.empty()) {
            line += kSeparator;
        }
        line += part;
    }
    return line;
}

nlohmann::json DiagnosticRecord::toJson() const
{
    nlohmann::json timings = nlohmann::json::array();
    for (const Stopwatch::Timing& timing : m_timingsMS) {
        timings.push_back({ { "label", timing.label }, { "ms", timing.milliseconds } });
    }
    // A date that is not finite would be written as null and the export would no longer read back.
    nlohmann::json value = {
        { "id", m_id },
        { "date", Json::finiteOr(m_date, 0.0) },
        { "outcome", m_outcome },
        { "sizeBucket", m_sizeBucket },
        { "timingsMS", timings },
    };
    if (m_mode) {
        value["mode"] = toString(*m_mode);
    }
    if (m_origin) {
        value["origin"] = toString(*m_origin);
    }
    if (m_precision) {
        value["precision"] = rawValue(*m_precision);
    }
    if (m_confidence) {
        value["confidence"] = toString(*m_confidence);
    }
    if (m_bundleID) {
        value["bundleID"] = *m_bundleID;
    }
    return value;
}

std::optional<DiagnosticRecord> DiagnosticRecord::fromJson(const nlohmann::json& value)
{
    DiagnosticRecord record;
    const auto id = Json::string(value, "id");
    const auto date = Json::number(value, "date");
    const auto outcome = Json::string(value, "outcome");
    const auto sizeBucket = Json::string(value, "sizeBucket");
    if (!id || !isUuid(*id) || !date || !outcome || !sizeBucket || !value.contains("timingsMS")
        || !value.at("timingsMS").is_array()) {
        return std::nullopt;
    }
    record.m_id = *id;
    record.m_date = *date;
    record.m_outcome = *outcome;
    record.m_sizeBucket = *sizeBucket;
    if (std::find(kBuckets.begin(), kBuckets.end(), *sizeBucket) == kBuckets.end()) {
        return std::nullopt;
    }
    for (const auto& timing : value.at("timingsMS")) {
        const auto label = Json::string(timing, "label");
        const auto ms = Json::integer(timing, "ms");
        if (!label || !ms || *ms < 0) {
            return std::nullopt;
        }
        record.m_timingsMS.push_back({ *label, *ms });
    }

    // An optional field is either absent or valid; a present but unreadable one makes the whole value unreadable.
    const auto present = [&value](const char* key) { return value.contains(key); };
    const auto text = [&value](const char* key) { return Json::string(value, key).value_or(std::string()); };
    if (present("mode") && !(record.m_mode = readingModeFromString(text("mode")))) {
        return std::nullopt;
    }
    if (present("origin") && !(record.m_origin = textOriginFromString(text("origin")))) {
        return std::nullopt;
    }
    if (present("precision")) {
        const auto raw = Json::integer(value, "precision");
        if (!raw || !(record.m_precision = anchorPrecisionFromRaw(*raw))) {
            return std::nullopt;
        }
    }
    if (present("confidence") && !(record.m_confidence = confidenceCategoryFromString(text("confidence")))) {
        return std::nullopt;
    }
    if (present("bundleID") && !(record.m_bundleID = Json::string(value, "bundleID"))) {
        return std::nullopt;
    }
    return record;
}

} // namespace sayloft
