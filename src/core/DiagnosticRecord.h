#pragma once

#include "ReadingRecords.h"
#include "Stopwatch.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What one reading or failed reading left behind for explaining it afterwards: outcome, where the text
// came from, how sure the system was, a coarse size and step timings. It never holds any read text,
// only a size bucket of its length. Made once and never changed; kept in memory by the coordinator.
class DiagnosticRecord
{
public:
    // date: reference seconds; outcome: UTF-8, in the caller's words; utf16Count: the text's length,
    // of which only its bucket is kept. The record gets a new UUID.
    DiagnosticRecord(double date, std::string outcome, std::optional<ReadingMode> mode,
        std::optional<TextOrigin> origin, std::optional<AnchorPrecision> precision,
        std::optional<ConfidenceCategory> confidence, std::optional<std::string> bundleID, std::int64_t utf16Count,
        std::vector<Stopwatch::Timing> timingsMS);

    // The size bucket of a UTF-16 length: "empty", "<200 chars", "<2k chars", "<20k chars", "20k+ chars".
    static std::string bucket(std::int64_t utf16Count);

    const std::string& id() const { return m_id; }
    double date() const { return m_date; }
    const std::string& outcome() const { return m_outcome; }
    std::optional<ReadingMode> mode() const { return m_mode; }
    std::optional<TextOrigin> origin() const { return m_origin; }
    std::optional<AnchorPrecision> precision() const { return m_precision; }
    std::optional<ConfidenceCategory> confidence() const { return m_confidence; }
    const std::optional<std::string>& bundleID() const { return m_bundleID; }
    const std::string& sizeBucket() const { return m_sizeBucket; }
    const std::vector<Stopwatch::Timing>& timingsMS() const { return m_timingsMS; }

    // One line for the log and the settings list, parts joined by " · ", absent parts left out.
    std::string summary() const;

    // A text-free export: the fields by name, absent ones left out, timings as
    // [{"label": text, "ms": integer}], precision as its raw value 0 to 5.
    nlohmann::json toJson() const;
    // Absent unless id, date, outcome, sizeBucket and timingsMS are there and every present field is valid.
    static std::optional<DiagnosticRecord> fromJson(const nlohmann::json& value);

private:
    DiagnosticRecord() = default;

    std::string m_id;
    double m_date = 0.0;
    std::string m_outcome;
    std::optional<ReadingMode> m_mode;
    std::optional<TextOrigin> m_origin;
    std::optional<AnchorPrecision> m_precision;
    std::optional<ConfidenceCategory> m_confidence;
    std::optional<std::string> m_bundleID;
    std::string m_sizeBucket;
    std::vector<Stopwatch::Timing> m_timingsMS;
};

} // namespace sayloft
