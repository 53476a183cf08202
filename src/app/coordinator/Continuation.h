#pragma once

#include "Geometry.h"
#include "ReadingRecords.h"
#include "RecognitionRecords.h"
#include "Stopwatch.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sayloft {

struct CapturedImage;

// The quick accessibility walk stopped at its allowance: the rest of the accessible text is read
// progressively, after what `kept` already holds.
struct AXContinuation
{
    std::int32_t pid = 0; // the process of the window's application
    ScreenPoint point; // the request's pointer
    std::optional<std::filesystem::path> bundleURL; // the folder of that application's executable
    // The texts of the payload's blocks that came from the quick read, in order; at least one.
    std::vector<std::u16string> kept;

    bool operator==(const AXContinuation&) const = default;
};

// Only the first band of the window image was read: recognition goes on below `top`.
struct OCRContinuation
{
    TargetWindow window; // the window under the pointer
    double top = 0; // screen y in points where the part still to read begins (below the band read)
    std::vector<ScreenRect> controls; // frames of the window's interface controls, possibly empty
    // The image of the window that the band was cut from, which shows the rest too; none captures
    // the rest afresh. Shared because the lookup's result is copied where the continuation starts; the
    // image is never changed.
    std::shared_ptr<const CapturedImage> image;

    bool operator==(const OCRContinuation&) const = default;
};

// What a reading still has to read after its first part: made by the text lookup, followed by the
// reading start.
using Continuation = std::variant<AXContinuation, OCRContinuation>;

// What one text lookup found: the payload to speak, the request's stopwatch with the lookup's
// marks, and how to go on after the payload, if at all.
struct LookupResult
{
    ReadingPayload payload;
    Stopwatch watch;
    std::optional<Continuation> continuation;
};

} // namespace sayloft
