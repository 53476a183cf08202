/*
 * Supplies the fixtures for text-lookup tests. screenLine and screenLines lay out recognised words
 * on a fixed character grid in screen points. windowImage builds white images whose alpha bytes
 * record each pixel's own window column and row. ScreenTextRecognizer answers a recognition by
 * working out which screen area the given image shows, using either those marks or the last
 * capture call, and returning the fixed lines whose centres fall there, scaled into image pixels.
 * TextLookupHarness wires the fakes into TextLookup::Services and Request and runs extraction to
 * completion.
 */
#include "TextLookupHarness.h"

#include <QCoreApplication>

#include <algorithm>

namespace sayloft::test {

// Each run of non-space characters becomes a word. Its box starts at its character index times
// charWidth. For example, "ab cd" at x 0 with charWidth 8 gives "ab" at x 0, 16 wide, and "cd" at
// x 24, 16 wide, with range {3, 2}. The line box is 40 wide.
OCRLine screenLine(std::u16string text, double x, double y, double charWidth, double height)
{
    OCRLine line;
    line.rect = ScreenRect(x, y, charWidth * double(text.size()), height);
    line.confidence = 0.95f;
    std::size_t start = 0;
    // Every space is skipped on its own, so leading or repeated spaces produce no empty words,
    // though they still shift later words right.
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
    // The text is moved only after the loop, because every word's substring and position were read
    // from it.
    line.text = std::move(text);
    return line;
}

namespace {

// Each pixel of a window image tells where it lies in its alpha byte, which nothing but this
// recogniser looks at: the top two bits are the column's place in its group of four, the other six
// bits, by that place, the low or high half of the group's number or of the row. Four pixels side by
// side, from any column on, tell where a part cut from the image begins.
constexpr int kGroupWidth = 4;
constexpr int kHalfBits = 6;
constexpr int kHalfMask = (1 << kHalfBits) - 1;

// Sample values, worked out from the code. Column 4 (place 0) stores group 1's low half, giving
// alpha 1. Column 6 on row 70 (place 2) gives 128 | (70 & 63) = 134. Column 7 gives 192 | (70 >>
// 6) = 193. Group numbers and rows keep only their low twelve bits, so values up to 4095 come back
// whole.
void markPixels(RgbaImage& image)
{
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int place = x % kGroupWidth;
            const int number = place < 2 ? x / kGroupWidth : y;
            const int half = place % 2 == 0 ? number & kHalfMask : (number >> kHalfBits) & kHalfMask;
            image.bytes[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 4 + 3]
                = std::uint8_t(place << kHalfBits | half);
        }
    }
}

// Where in the window image the first row of `image` begins (column, row); nothing for an image
// without marks or narrower than two groups.
std::optional<std::pair<int, int>> windowPlaceOf(const RgbaImage& image)
{
    // Seven pixels let each of the four starting offsets, 0 to 3, read a full group of four. Only
    // the first row of the image is examined.
    if (image.width < 2 * kGroupWidth - 1 || !image.isConsistent())
        return std::nullopt;
    const auto alpha = [&image](int x) { return int(image.bytes[std::size_t(x) * 4 + 3]); };
    // The first group start is the first offset whose four pixels carry places 0, 1, 2, 3 in their
    // top two bits. A fully opaque unmarked pixel carries place 3, so it never starts a group.
    for (int first = 0; first < kGroupWidth; ++first) {
        bool group = true;
        for (int place = 0; place < kGroupWidth && group; ++place)
            group = alpha(first + place) >> kHalfBits == place;
        if (!group)
            continue;
        const auto half = [&](int place) { return alpha(first + place) & kHalfMask; };
        // For example, a part cut from column 5, row 70 matches at first = 3. Its pixels 3 to 6
        // are window columns 8 to 11, which is group 2. The column is 2 * 4 - 3 = 5, and the row
        // is 6 | 1 << 6 = 70.
        const int column = (half(0) | half(1) << kHalfBits) * kGroupWidth - first;
        return std::pair { column, half(2) | half(3) << kHalfBits };
    }
    return std::nullopt;
}

} // namespace

RgbaImage windowImage(int width, int height, const std::vector<Shade>& shades)
{
    // Every byte starts at 255, giving opaque white. The marks then replace the alpha bytes.
    // Shades write only the three colour bytes, so the marks survive under them.
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4, 255) };
    markPixels(image);
    for (const Shade& shade : shades) {
        // Shade edges are truncated to whole pixels and clamped to the image, so an area reaching
        // past the image fills only its inside.
        for (int y = std::max(0, int(shade.area.minY())); y < std::min(height, int(shade.area.maxY())); ++y) {
            for (int x = std::max(0, int(shade.area.minX())); x < std::min(width, int(shade.area.maxX())); ++x) {
                std::uint8_t* pixel = &image.bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
                pixel[0] = pixel[1] = pixel[2] = shade.grey;
            }
        }
    }
    return image;
}

// Line i sits at top + pitch * i and uses the default character width and height.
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

// Every member is guarded because recognize runs on the recognising thread while tests call these
// setters.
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

// State is copied under the lock and the hook runs after it is released. This lets the hook call
// setLines or onRecognize without deadlock, and lets it change the lines that later recognitions
// see.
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
    // With no capture yet there is no area to map into, so nothing is recognised.
    if (calls.empty())
        return std::vector<RecognizedLine> {};
    ScreenRect area = calls.back().area;
    // A part cut from a captured image of the window shows where in the window it begins.
    const auto frame = m_capture.windowFrame(calls.back().window);
    const std::optional<std::pair<int, int>> place = windowPlaceOf(image);
    // A marked image is placed at the window frame's origin plus its marked offset, sized at one
    // point per pixel. An unmarked image, or a window whose frame lookup does not give a
    // rectangle, keeps the last capture's area.
    if (place && std::holds_alternative<ScreenRect>(frame)) {
        const ScreenRect& f = std::get<ScreenRect>(frame);
        area = ScreenRect(f.minX() + place->first, f.minY() + place->second, image.width, image.height);
    }
    // These factors scale points to pixels. A capture of (0, 348, 1000, 452) into a 1000 × 452
    // image gives 1 for both.
    const double sx = image.width / area.width();
    const double sy = image.height / area.height();
    const auto toImage = [&](const ScreenRect& r) {
        return ImageBox { (r.minX() - area.minX()) * sx, (r.minY() - area.minY()) * sy, r.width() * sx,
            r.height() * sy };
    };
    const auto inArea = [&area](const ScreenRect& r) { return area.contains({ r.midX(), r.midY() }); };
    std::vector<RecognizedLine> shown;
    for (const OCRLine& line : lines) {
        // A line counts as whole when every word's centre lies in the area, or the line's centre
        // when it has no words. A whole line keeps its text and word ranges unchanged.
        const bool whole = line.words.empty()
            ? inArea(line.rect)
            : std::all_of(line.words.begin(), line.words.end(), [&](const OCRWord& w) { return inArea(w.rect); });
        if (whole) {
            RecognizedLine out { line.text, toImage(line.rect), line.confidence, {} };
            for (const OCRWord& word : line.words)
                out.words.push_back({ word.text, toImage(word.rect), word.utf16Range });
            shown.push_back(std::move(out));
            continue;
        }
        // A part of the line: the words it shows, as a line of their own.
        RecognizedLine out { {}, {}, line.confidence, {} };
        std::optional<ScreenRect> box;
        for (const OCRWord& word : line.words) {
            if (!inArea(word.rect))
                continue;
            if (!out.text.empty())
                out.text += u' ';
            out.words.push_back({ word.text, toImage(word.rect),
                Utf16Range { std::int64_t(out.text.size()), std::int64_t(word.text.size()) } });
            out.text += word.text;
            box = box ? box->united(word.rect) : word.rect;
        }
        // A line with no word inside the area is left out.
        if (!box)
            continue;
        out.box = toImage(*box);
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
    // Window numbers are 100 plus the pid. The new entry is appended, so windows added earlier
    // stay listed.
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
    // The cursor extractor is passed as null when withCursorExtractor is false. Tips reported by
    // the lookup are collected in order in tips.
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
    // awaitTask returns the task's outcome, whether it is a value or an error.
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

// Blocks are numbered by their position in the list. walkCut sets both truncated and walkCut.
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

// The result is empty when the exception is not a ReadingError.
std::optional<ReadingError> readingError(const std::exception_ptr& error)
{
    return exceptionAs<ReadingError>(error);
}

bool isCancellation(const std::exception_ptr& error)
{
    return exceptionAs<TaskCancelled>(error).has_value();
}

} // namespace sayloft::test
