// The three small records that follow each reading: the last reading (with its web page's host,
// found a moment later), the diagnostic records without any read text, and the excerpt log behind
// the developer switch.

#include "coordinator/AppCoordinator.h"

#include "TextSegmenter.h"
#include "UTF16Text.h"
#include "UnicodeText.h"
#include "coordinator/LookupExtractor.h"

#include <QPointer>

#include <algorithm>

namespace sayloft {

namespace {

// Excerpts show this many user-perceived characters of a block and its spoken form.
constexpr std::int64_t kExcerptLength = 90;
// The summary line still counts and lists the roles of every block beyond this limit.
constexpr std::size_t kExcerptBlocks = 15;
// The summary line shows this much of the first and the last block.
constexpr std::int64_t kSummaryLength = 50;

// Keeps the last count user-perceived characters. For example, a 120-character text with count 50
// skips 70 characters and cuts at the UTF-16 offset where the 71st begins. A text shorter than
// count clamps the skip to 0 and comes back whole.
std::u16string lastCharacters(std::u16string_view text, std::int64_t count)
{
    const std::int64_t skipped = std::max<std::int64_t>(UTF16Text::composedCount(text) - count, 0);
    return std::u16string(text.substr(std::size_t(UTF16Text::composedPrefixLength(text, skipped))));
}

// Only '\n' becomes a space, so each excerpt stays on one log line.
std::u16string oneLine(std::u16string_view text)
{
    std::u16string line(text);
    std::replace(line.begin(), line.end(), u'\n', u' ');
    return line;
}

} // namespace

// Takes the first sentence from the first paragraph of the first block, falling back to the whole
// block text when the segmenter finds no paragraph, and caps it at kFirstSentenceMax
// user-perceived characters; with no blocks it stays empty. The site starts empty and is filled in
// later only when a window was found.
void AppCoordinator::rememberReading(const ReadingPayload& payload, const QString& app,
    const std::optional<std::string>& bundleID, const std::optional<TargetWindow>& window, ScreenPoint point)
{
    std::optional<std::string> firstSentence;
    if (!payload.blocks.empty()) {
        const std::u16string& text = payload.blocks.front().text;
        const std::vector<std::u16string> paragraphs = TextSegmenter::paragraphs(text);
        const std::u16string_view first = paragraphs.empty() ? std::u16string_view(text) : paragraphs.front();
        firstSentence = Unicode::toUtf8(UTF16Text::composedPrefix(first, kFirstSentenceMax));
    }
    // This counter value is the token that lookUpWebHost compares against before writing the host,
    // so a slow lookup cannot land on a newer reading.
    const std::uint64_t reading = ++m_readings;
    setLastReading(LastReading { m_ports.currentDate(), app.toStdString(), bundleID,
        payload.mode == ReadingMode::SelectionOnly ? "highlight" : "mouse", std::string(label(payload.origin)),
        std::move(firstSentence), std::nullopt });
    if (window) {
        startTask(lookUpWebHost(window->pid, point, reading));
    }
}

// The QPointer is taken before the await so that after resuming it can tell whether the
// coordinator was destroyed meanwhile. Any exception from the extractor drops the lookup silently.
QCoro::Task<> AppCoordinator::lookUpWebHost(std::int32_t pid, ScreenPoint point, std::uint64_t reading)
{
    const QPointer<AppCoordinator> self(this);
    std::optional<std::string> host;
    try {
        auto lookup = m_ports.selectionExtractor.webHost(pid, point);
        host = co_await std::move(lookup);
    } catch (...) {
        co_return;
    }
    // Only onto the reading it was looked up for: a newer reading or failure has its own.
    if (!self || !host || !m_lastReading || m_readings != reading) {
        co_return;
    }
    // Copies the whole last reading and replaces only the site, so setLastReading always receives
    // a complete record.
    LastReading updated = *m_lastReading;
    updated.site = std::move(host);
    setLastReading(std::move(updated));
}

// Without a payload the record has no mode, origin, precision or confidence and a length of 0. A
// payload's own sourceBundleID takes precedence over the bundleID argument.
void AppCoordinator::record(const std::string& outcome, const ReadingPayload* payload, const Stopwatch& watch,
    const std::optional<std::string>& bundleID)
{
    DiagnosticRecord entry = payload
        ? DiagnosticRecord(m_ports.currentDate(), outcome, payload->mode, payload->origin, payload->precision,
            payload->confidence, payload->sourceBundleID ? payload->sourceBundleID : bundleID, payload->totalUTF16(),
            watch.timingsMS())
        : DiagnosticRecord(m_ports.currentDate(), outcome, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
            bundleID, 0, watch.timingsMS());
    log(entry.summary());
    // The newest entry goes first. When the list was already full, the insert leaves one extra
    // entry, and the erase below drops the oldest.
    m_diagnostics.insert(m_diagnostics.begin(), std::move(entry));
    if (m_diagnostics.size() > kMaxDiagnostics) {
        m_diagnostics.erase(m_diagnostics.begin() + std::ptrdiff_t(kMaxDiagnostics), m_diagnostics.end());
    }
    emit diagnosticsChanged();
}

// Writes one line for each of at most the first 15 blocks, with each spoken form made by joining
// the chunks' spoken text with spaces. A summary line then lists every block's role and shows the
// head of the first block and the tail of the last. An empty payload logs "0 blocks []" with empty
// excerpts.
void AppCoordinator::logExcerpts(const ReadingPayload& payload) const
{
    const std::size_t shown = std::min(payload.blocks.size(), kExcerptBlocks);
    for (std::size_t i = 0; i < shown; ++i) {
        const ReadingBlock& block = payload.blocks[i];
        std::u16string spoken;
        for (const SpeechChunk& chunk : TextSegmenter::chunks(block.text, 0, ReadingSession::kChunkMaxUTF16)) {
            spoken += (spoken.empty() ? u"" : u" ") + chunk.spokenText;
        }
        log("excerpt block " + std::to_string(i) + ": [" + std::string(toString(block.role)) + "] \""
            + Unicode::toUtf8(UTF16Text::composedPrefix(block.text, kExcerptLength)) + "\" → spoken \""
            + Unicode::toUtf8(UTF16Text::composedPrefix(spoken, kExcerptLength)) + "\"");
    }
    std::string roles;
    for (const ReadingBlock& block : payload.blocks) {
        roles += (roles.empty() ? "" : ",") + std::string(toString(block.role));
    }
    const std::u16string first = payload.blocks.empty() ? u"" : oneLine(payload.blocks.front().text);
    const std::u16string last = payload.blocks.empty() ? u"" : oneLine(payload.blocks.back().text);
    log("excerpt: " + std::to_string(payload.blocks.size()) + " blocks [" + roles + "] first=\""
        + Unicode::toUtf8(UTF16Text::composedPrefix(first, kSummaryLength)) + "…\" last=\"…"
        + Unicode::toUtf8(lastCharacters(last, kSummaryLength)) + "\"");
}

} // namespace sayloft
