#pragma once

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "ScriptedLookupExtractor.h"
#include "capture/FakeWindowCapture.h"
#include "capture/FakeWindowSelection.h"
#include "coordinator/TextLookup.h"
#include "extraction/ScreenOCR.h"
#include "log/FakeLogger.h"
#include "ocr/TextRecognizer.h"
#include "workspace/FakeWorkspace.h"

#include <QObject>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

// A recognised line in screen points whose words are the text's space-separated runs, each
// `charWidth` points a character, one character's width apart.
OCRLine screenLine(std::u16string text, double x, double y, double charWidth = 8, double height = 16);
// Lines `pitch` points apart from `top` on, one per text.
std::vector<OCRLine> screenLines(const std::vector<std::u16string>& texts, double x, double top, double pitch = 20);
// A white window image, one pixel a point, with each area filled in its shade of grey (0 black).
// Its pixels are marked for ScreenTextRecognizer.
struct Shade
{
    ScreenRect area;
    std::uint8_t grey = 0;
};
RgbaImage windowImage(int width, int height, const std::vector<Shade>& shades = {});

// A recogniser that shows fixed text on the screen: each recognition answers the lines whose centre
// lies in the area its image shows, moved into that image's pixels. That area is the last capture
// the window capture was asked for, or, for a part cut from it at one pixel a point, the part that
// the marks of a window image say. Records the level of each recognition. Thread-safe.
class ScreenTextRecognizer final : public TextRecognizer
{
public:
    explicit ScreenTextRecognizer(FakeWindowCapture& capture);

    void setLines(std::vector<OCRLine> lines);
    // Runs on the recognising thread before each answer.
    void onRecognize(std::function<void()> hook);
    std::vector<RecognitionLevel> levels() const;

    std::vector<std::string> supportedLanguages(RecognitionLevel level) override;
    std::variant<std::vector<RecognizedLine>, std::string> recognize(
        const RgbaImage& image, const RecognitionRequest& request) override;
    void prepare(const RecognitionRequest&) override;
    // How many times prepare() was called.
    int prepared() const;

private:
    FakeWindowCapture& m_capture;
    mutable std::mutex m_mutex;
    std::vector<OCRLine> m_lines;
    std::function<void()> m_hook;
    std::vector<RecognitionLevel> m_levels;
    int m_prepared = 0;
};

// A text lookup over scripted extractors, a fake screen and a fake workspace. The screen is one
// 3000 × 3000 display.
struct TextLookupHarness
{
    TextLookupHarness();

    ManualClock clock;
    FakeWorkspace workspace;
    FakeWindowCapture capture;
    ScreenTextRecognizer recognizer { capture };
    FakeLogger logger;
    ScreenOCR ocr { capture, recognizer, logger, [] { return false; },
        [] { return std::vector<std::string> { "en-US" }; } };
    ScriptedLookupExtractor ax;
    ScriptedLookupExtractor axCursor;
    FakeWindowSelection selection; // nothing selected until a test says so
    bool withCursorExtractor = true;
    QObject owner;
    CancellationFlag cancelled;
    std::vector<QString> tips;

    // A window on screen owned by a running application (bundle identifier; its folder is
    // "/opt/<bundleID>"), its image white.
    TargetWindow addWindow(std::int32_t pid, ScreenRect bounds, const std::string& bundleID);
    TextLookup::Services services();
    TextLookup::Request request(ScreenPoint point, std::optional<TargetWindow> window,
        std::optional<std::int32_t> frontPID = std::nullopt, std::optional<std::string> frontBundle = std::nullopt,
        std::vector<std::string> exclusions = {});
    TaskOutcome<LookupResult> run(TextLookup::Request request);
    // The areas captured so far, in order.
    std::vector<ScreenRect> captured() const;
};

// Results and records in forms that compare with one EXPECT_EQ.
std::vector<std::string> marks(const Stopwatch& watch);
std::vector<std::u16string> texts(const std::vector<ReadingBlock>& blocks);
AXCursorResult cursorResult(const std::vector<std::u16string>& texts, bool walkCut = false);
std::optional<ReadingError> readingError(const std::exception_ptr& error);
bool isCancellation(const std::exception_ptr& error);

} // namespace sayloft::test
