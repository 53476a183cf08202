#include "TextLookupHarness.h"

#include <QCoreApplication>

namespace sayloft::test {

OCRLine screenLine(std::u16string text, double x, double y, double charWidth, double height)
{
    OCRLine line;
    line.rect = ScreenRect(x, y, charWidth * double(text.size()), height);
    line.confidence = 0.95f;
    std::size_t start = 0;
    while (start < text.size()) {
        if (text[start] == u' ') {
            ++start;
            continue;
        }
        std::size_t end = text.find(u' ', start);
        if (end == std::u16string::npos)
            end = text.size();
        line.words.push_back({ text.substr(start, end - start),
            ScreenRect(x + charWidth * double(start), y, charWidth * double(end - start), height),
            Utf16Range { std::int64_t(start), std::int64_t(end - start) } });
        start = end;
    }
    line.text = std::move(text);
    return line;
}

namespace {

// Each row of a window image carries its own number in the alpha bytes of its first pixels, which
// nothing but this recogniser looks at: the number's low and high byte, then a marker.
constexpr int kRowMarkPixels = 3;
constexpr std::uint8_t kRowMarker = 0x5A;

void markRows(RgbaImage& image)
{
    if (image.width < kRowMarkPixels)
        return;
    for (int y = 0; y < image.height; ++y) {
        std::uint8_t* row = &image.bytes[std::size_t(y) * std::size_t(image.width) * 4];
        row[3] = std::uint8_t(y & 0xFF);
        row[7] = std::uint8_t((y >> 8) & 0xFF);
        row[11] = kRowMarker;
    }
}

// The row of the window image that the first marked row of `image` came from, less that row's
// index in `image`: where in the window `image` begins. Nothing for an image without marks.
std::optional<int> windowRowOf(const RgbaImage& image)
{
    if (image.width < kRowMarkPixels || !image.isConsistent())
        return std::nullopt;
    for (int y = 0; y < image.height; ++y) {
        const std::uint8_t* row = &image.bytes[std::size_t(y) * std::size_t(image.width) * 4];
        if (row[11] == kRowMarker)
            return (int(row[3]) | int(row[7]) << 8) - y;
    }
    return std::nullopt;
}

} // namespace

RgbaImage windowImage(int width, int height, const std::vector<Shade>& shades)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 255) };
    markRows(image);
    for (const Shade& shade : shades) {
        for (int y = std::max(0, int(shade.area.minY())); y < std::min(height, int(shade.area.maxY())); ++y) {
            for (int x = std::max(0, int(shade.area.minX())); x < std::min(width, int(shade.area.maxX())); ++x) {
                std::uint8_t* pixel = &image.bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                pixel[0] = pixel[1] = pixel[2] = shade.grey;
            }
        }
    }
    return image;
}

std::vector<OCRLine> screenLines(const std::vector<std::u16string>& texts, double x, double top, double pitch)
{
    std::vector<OCRLine> lines;
    for (std::size_t i = 0; i < texts.size(); ++i)
        lines.push_back(screenLine(texts[i], x, top + pitch * double(i)));
    return lines;
}

ScreenTextRecognizer::ScreenTextRecognizer(FakeWindowCapture& capture)
    : m_capture(capture)
{
}

void ScreenTextRecognizer::setLines(std::vector<OCRLine> lines)
{
    std::lock_guard lock(m_mutex);
    m_lines = std::move(lines);
}

void ScreenTextRecognizer::onRecognize(std::function<void()> hook)
{
    std::lock_guard lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<RecognitionLevel> ScreenTextRecognizer::levels() const
{
    std::lock_guard lock(m_mutex);
    return m_levels;
}

std::vector<std::string> ScreenTextRecognizer::supportedLanguages(RecognitionLevel)
{
    return { "en-US" };
}

void ScreenTextRecognizer::prepare(const RecognitionRequest&)
{
    std::lock_guard lock(m_mutex);
    ++m_prepared;
}

int ScreenTextRecognizer::prepared() const
{
    std::lock_guard lock(m_mutex);
    return m_prepared;
}

std::variant<std::vector<RecognizedLine>, std::string> ScreenTextRecognizer::recognize(
    const RgbaImage& image, const RecognitionRequest& request)
{
    std::function<void()> hook;
    std::vector<OCRLine> lines;
    {
        std::lock_guard lock(m_mutex);
        m_levels.push_back(request.level);
        hook = m_hook;
        lines = m_lines;
    }
    if (hook)
        hook();
    const std::vector<FakeWindowCapture::CaptureCall> calls = m_capture.captureCalls();
    if (calls.empty())
        return std::vector<RecognizedLine> {};
    ScreenRect area = calls.back().area;
    // A part cut from a captured image of the whole window shows where in the window it begins.
    const auto frame = m_capture.windowFrame(calls.back().window);
    const std::optional<int> windowRow = windowRowOf(image);
    if (windowRow && std::holds_alternative<ScreenRect>(frame)) {
        const ScreenRect& f = std::get<ScreenRect>(frame);
        area = ScreenRect(f.minX(), f.minY() + *windowRow, image.width, image.height);
    }
    const double sx = image.width / area.width();
    const double sy = image.height / area.height();
    const auto toImage = [&](const ScreenRect& r) {
        return ImageBox { (r.minX() - area.minX()) * sx, (r.minY() - area.minY()) * sy, r.width() * sx,
            r.height() * sy };
    };
    std::vector<RecognizedLine> shown;
    for (const OCRLine& line : lines) {
        if (!area.contains({ line.rect.midX(), line.rect.midY() }))
            continue;
        RecognizedLine out { line.text, toImage(line.rect), line.confidence, {} };
        for (const OCRWord& word : line.words)
            out.words.push_back({ word.text, toImage(word.rect), word.utf16Range });
        shown.push_back(std::move(out));
    }
    return shown;
}

TextLookupHarness::TextLookupHarness()
{
    capture.setDisplays({ DisplayInfo { ScreenRect(0, 0, 3000, 3000), 1.0f } });
}

TargetWindow TextLookupHarness::addWindow(std::int32_t pid, ScreenRect bounds, const std::string& bundleID)
{
    const std::uint32_t number = std::uint32_t(100 + pid);
    std::vector<WindowListEntry> windows = capture.windowList();
    windows.push_back(WindowListEntry { number, pid, bounds, WindowLayer::Normal, std::nullopt });
    capture.setWindows(windows);
    workspace.addRunning(ApplicationInfo { pid, bundleID, QString::fromStdString(bundleID), "/opt/" + bundleID });
    capture.setWindowImage(number, windowImage(int(bounds.width()), int(bounds.height())));
    return TargetWindow { number, pid, bounds };
}

TextLookup::Services TextLookupHarness::services()
{
    return TextLookup::Services { ax, withCursorExtractor ? &axCursor : nullptr, ocr, capture, workspace,
        [this](const QString& tip) { tips.push_back(tip); }, cancelled, &owner, &selection };
}

TextLookup::Request TextLookupHarness::request(ScreenPoint point, std::optional<TargetWindow> window,
    std::optional<std::int32_t> frontPID, std::optional<std::string> frontBundle, std::vector<std::string> exclusions)
{
    return TextLookup::Request { point, frontPID, std::move(frontBundle), window, std::move(exclusions),
        Stopwatch(clock) };
}

TaskOutcome<LookupResult> TextLookupHarness::run(TextLookup::Request request)
{
    return awaitTask(TextLookup::extract(services(), std::move(request)));
}

std::vector<ScreenRect> TextLookupHarness::captured() const
{
    std::vector<ScreenRect> areas;
    for (const auto& call : capture.captureCalls())
        areas.push_back(call.area);
    return areas;
}

std::vector<std::string> marks(const Stopwatch& watch)
{
    std::vector<std::string> labels;
    for (const auto& mark : watch.marks())
        labels.push_back(mark.label);
    return labels;
}

std::vector<std::u16string> texts(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> out;
    for (const ReadingBlock& block : blocks)
        out.push_back(block.text);
    return out;
}

AXCursorResult cursorResult(const std::vector<std::u16string>& blockTexts, bool walkCut)
{
    AXCursorResult result;
    for (const std::u16string& text : blockTexts)
        result.blocks.push_back(makeBlock(text, BlockRole::Body, std::nullopt, std::int64_t(result.blocks.size())));
    result.precision = AnchorPrecision::Line;
    result.confidence = ConfidenceCategory::High;
    result.truncated = walkCut;
    result.strategy = AXCursorResult::kLeafWalk;
    result.walkCut = walkCut;
    return result;
}

std::optional<ReadingError> readingError(const std::exception_ptr& error)
{
    return exceptionAs<ReadingError>(error);
}

bool isCancellation(const std::exception_ptr& error)
{
    return exceptionAs<TaskCancelled>(error).has_value();
}

} // namespace sayloft::test
