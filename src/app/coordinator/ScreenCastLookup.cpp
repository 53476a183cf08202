#include "coordinator/ScreenCastLookup.h"

#include "ExclusionPolicy.h"
#include "TextAlignment.h"
#include "capture/WindowCapture.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/RefineWithOCR.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/ScreenOCR.h"
#include "workspace/Workspace.h"

#include <QCoreApplication>

namespace sayloft::TextLookup {
namespace {

// An application on screen whose text may hold the pointed words.
struct Candidate
{
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    AnchorRefinementHint hint;
};

// Where the pointed words were placed: the reading from them on, and the application that holds them.
struct Placed
{
    RefinedStart start;
    std::optional<std::string> bundleID;
};

// Where the pointed words stand in an application's text, as the strip at the pointer shows them;
// readWindow where the strip could not be captured or recognised, so that no other text is tried.
// `lookedIn`: the monitor, its bounds those of the pointed window where the compositor names it
// (`pointedWindow`). `memory` keeps the strip's capture and recognition for the next text looked at.
// The steps are marked on `watch`, which outlives the task.
QCoro::Task<Refinement> placeIn(AnchorRefinementHint hint, TargetWindow lookedIn, PointedWindow pointedWindow,
    ScreenPoint point, Services services, std::shared_ptr<StripMemory> memory, Stopwatch* watch)
{
    // The application cannot tell where it is on screen: the words are looked for in a strip
    // across the pointed window, else across the whole monitor, and its character boxes, relative
    // to its own window, cannot tell two places of the same words apart.
    hint.leafFrame = lookedIn.bounds;
    hint.characterBoxes = nullptr;
    Refinement refined;
    try {
        refined = co_await refineWithOCR(
            std::move(hint), lookedIn, point, services, std::move(memory), pointedWindow, watch);
    } catch (const TaskCancelled&) {
        throw;
    } catch (...) {
        // The frame is read by recognition instead.
        refined = Refinement { std::nullopt, true };
    }
    ensureOwnerAlive(services);
    co_return refined;
}

// The first words of a reading's start, as a refinement looks for them in a text.
std::vector<std::u16string> firstWords(const std::vector<ReadingBlock>& blocks)
{
    std::vector<std::u16string> words;
    for (const ReadingBlock& block : blocks) {
        for (TextAlignment::Token& token : TextAlignment::tokenize(block.text)) {
            if (words.size() == kWordRunLength)
                return words;
            words.push_back(std::move(token.word));
        }
    }
    return words;
}

// The texts of the applications whose windows are on screen but that are not known to have the
// keyboard (`tried` has been looked at already), as the pointed words are looked for in them: this
// program's own process and excluded applications are skipped, and at most kMaxShownApplications
// are asked. `only`: the application of the window under the pointer, where the compositor names
// the window (-1 where it names no owner): no other is asked.
QCoro::Task<std::vector<Candidate>> shownTexts(Services services, std::optional<std::int32_t> tried,
    std::optional<std::int32_t> only, std::vector<std::string> exclusions)
{
    const std::vector<std::int32_t> shown = co_await services.ax.shownApplications();
    ensureOwnerAlive(services);
    const std::int64_t own = QCoreApplication::applicationPid();
    std::vector<Candidate> candidates;
    std::size_t asked = 0;
    for (const std::int32_t pid : shown) {
        if (pid == own || pid == tried || (only && pid != *only))
            continue;
        const std::optional<ApplicationInfo> application = services.workspace.runningApplication(pid);
        std::optional<std::string> bundleID
            = application ? std::optional<std::string>(application->bundleID) : std::nullopt;
        if (ExclusionPolicy::isExcluded(bundleID, exclusions))
            continue;
        if (asked == kMaxShownApplications) {
            services.ax.trace("screen: more applications on screen than are searched");
            break;
        }
        ++asked;
        services.cancelled.throwIfCancelled();
        std::optional<AnchorRefinementHint> hint = co_await services.ax.shownTextHint(pid);
        ensureOwnerAlive(services);
        if (hint && !hint->leafText.empty())
            candidates.push_back(Candidate { pid, std::move(bundleID), std::move(*hint) });
    }
    co_return candidates;
}

// The pointed words looked for in the shown applications' texts (shownTexts).
// Found in one application's text once, the reading from there; nothing where no text holds them,
// or where they stand in several places of one text or in the texts of several applications, so
// that the screen cannot tell which is pointed at.
QCoro::Task<std::optional<Placed>> placeInShownApplications(Services services, std::vector<Candidate> candidates,
    TargetWindow lookedIn, PointedWindow pointedWindow, ScreenPoint point, std::shared_ptr<StripMemory> memory,
    Stopwatch* watch)
{
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        services.cancelled.throwIfCancelled();
        const std::string name = "pid " + std::to_string(candidates[i].pid);
        Refinement refined
            = co_await placeIn(candidates[i].hint, lookedIn, pointedWindow, point, services, memory, watch);
        if (refined.readWindow) {
            services.ax.trace("screen: pointed words not placed in one place of the text of " + name);
            co_return std::nullopt;
        }
        if (!refined.start)
            continue;
        const std::vector<std::u16string> words = firstWords(refined.start->blocks);
        for (std::size_t j = 0; j < candidates.size(); ++j) {
            if (j != i && !TextAlignment::places(words, candidates[j].hint.leafText).empty()) {
                services.ax.trace("screen: pointed words stand in the texts of " + name + " and pid "
                    + std::to_string(candidates[j].pid));
                co_return std::nullopt;
            }
        }
        services.ax.trace("screen: pointed words found in the text of " + name + ", shown without the keyboard");
        co_return Placed { std::move(*refined.start), std::move(candidates[i].bundleID) };
    }
    services.ax.trace(
        "screen: pointed words in none of " + std::to_string(candidates.size()) + " shown applications' texts");
    co_return std::nullopt;
}

// What the applications tell of the texts the pointed words are looked for in.
struct Texts
{
    std::optional<std::int32_t> pid; // the application that has the keyboard
    std::optional<std::string> bundleID; // its
    std::optional<std::string> pointedBundleID; // the pointed window's application's
    std::optional<AnchorRefinementHint> focused; // its text, where the pointer is over its window
    std::optional<std::vector<Candidate>> shown; // the shown applications' texts, where asked already
};

// Asks the applications for their texts: the focused one's, where the pointer is over its window
// (`pointedPID`, where the compositor names the window's owner: `pointed`); else already the texts
// of the applications on screen. Throws a ReadingError for an excluded application, and TaskCancelled.
QCoro::Task<Texts> askTexts(Services services, bool pointed, std::optional<std::int32_t> pointedPID,
    std::vector<std::string> exclusions, Stopwatch* watch)
{
    Texts texts;
    texts.pid = co_await services.ax.focusedApplication();
    ensureOwnerAlive(services);
    const std::optional<std::int32_t> pid = texts.pid;
    texts.bundleID = pid ? admittedBundleID(services, *pid, exclusions) : std::nullopt;
    // The pointed window's application, where it is not the focused one, is the one read; an
    // excluded one is not read at all.
    const bool pointsAtFocused = pid && (!pointedPID || *pointedPID == *pid);
    texts.pointedBundleID
        = pointedPID && !pointsAtFocused ? admittedBundleID(services, *pointedPID, exclusions) : texts.bundleID;
    if (pointsAtFocused) {
        texts.focused = co_await services.ax.focusedTextHint(*pid);
        ensureOwnerAlive(services);
        watch->mark("focused-text");
    }
    // A desktop may tell no application the keyboard (GNOME marks no window active on the
    // accessibility bus), or the words may be another window's that the pointer is over.
    if (!texts.focused) {
        services.cancelled.throwIfCancelled();
        texts.shown = co_await shownTexts(
            services, pid, pointed ? pointedPID.value_or(-1) : std::optional<std::int32_t>(), std::move(exclusions));
        watch->mark("shown-texts");
    }
    co_return texts;
}

LookupResult readingFrom(RefinedStart start, std::optional<std::string> bundleID, Stopwatch watch)
{
    return LookupResult { ReadingPayload { ReadingMode::CursorContinuous, TextOrigin::AccessibilityCursor,
                              std::move(start.blocks), start.precision, ConfidenceCategory::Medium, true, false,
                              std::move(bundleID) },
        std::move(watch), std::nullopt };
}

} // namespace

QCoro::Task<LookupResult> extractFromScreen(Services services, Request request)
{
    Stopwatch watch = request.watch;
    if (!request.window)
        throw ReadingError(ReadingError::Kind::NoExternalWindow);
    const TargetWindow screen = *request.window;
    const ScreenPoint point = request.point;

    // The window under the pointer, where the compositor tells it (sway): only its application's
    // text is looked in, and recognition reads that window alone.
    QCoro::Task<std::optional<WindowListEntry>> asking = services.ocr.shownWindowAside(point);
    std::optional<WindowListEntry> pointed = co_await std::move(asking);
    ensureOwnerAlive(services);
    watch.mark("pointed-window");
    if (pointed) {
        pointed->bounds = pointed->bounds.intersected(screen.bounds);
        if (!(pointed->bounds.width() > 0) || !(pointed->bounds.height() > 0) || !pointed->bounds.contains(point))
            pointed.reset();
    }
    const std::optional<std::int32_t> pointedPID = pointed ? pointed->pid : std::nullopt;
    if (pointed) {
        const ScreenRect& r = pointed->bounds;
        services.ax.trace("screen: the compositor names the window under the pointer, " + std::to_string(int(r.width()))
            + "x" + std::to_string(int(r.height())) + " at " + std::to_string(int(r.minX())) + ","
            + std::to_string(int(r.minY())) + (pointedPID ? ", of pid " + std::to_string(*pointedPID) : std::string()));
    }

    // An excluded application's window under the pointer is neither captured nor read.
    if (pointedPID)
        admittedBundleID(services, *pointedPID, request.exclusions);

    // The words are looked for within the pointed window alone where the compositor names it.
    TargetWindow lookedIn = screen;
    if (pointed)
        lookedIn.bounds = pointed->bounds;
    const PointedWindow pointedWindow = pointed ? PointedWindow::Known : PointedWindow::Unknown;
    // Every text is looked for across the same strip of the screen: it is captured and its pointed
    // words recognised once, while the applications are asked for their texts (which mostly waits
    // for them).
    const auto memory = std::make_shared<StripMemory>();
    QCoro::Task<> ahead = recognizeStripAhead(lookedIn.bounds, lookedIn, point, services, memory, &watch);
    std::optional<Texts> texts;
    std::exception_ptr failure;
    try {
        texts = co_await askTexts(services, pointed.has_value(), pointedPID, request.exclusions, &watch);
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited whatever the texts: it marks the watch, which lives in this frame.
    try {
        co_await std::move(ahead);
    } catch (const TaskCancelled&) {
        if (!failure)
            failure = std::current_exception();
    } catch (...) {
        // Captured or recognised again where the words are placed, which reads the window where it cannot.
    }
    if (failure)
        std::rethrow_exception(failure);
    ensureOwnerAlive(services);

    bool unplaceable = false; // in several places of the text, or the strip could not be recognised
    if (texts->focused) {
        Refinement refined
            = co_await placeIn(std::move(*texts->focused), lookedIn, pointedWindow, point, services, memory, &watch);
        watch.mark("ocr-align");
        if (refined.start) {
            services.ax.trace("screen: pointed words found in the focused text");
            co_return readingFrom(std::move(*refined.start), texts->bundleID, std::move(watch));
        }
        services.ax.trace("screen: pointed words not placed in the focused text");
        unplaceable = refined.readWindow;
    }
    if (!unplaceable) {
        services.cancelled.throwIfCancelled();
        if (!texts->shown) {
            QCoro::Task<std::vector<Candidate>> asking = shownTexts(services, texts->pid,
                pointed ? pointedPID.value_or(-1) : std::optional<std::int32_t>(), request.exclusions);
            texts->shown = co_await std::move(asking);
        }
        QCoro::Task<std::optional<Placed>> placing = placeInShownApplications(
            services, std::move(*texts->shown), lookedIn, pointedWindow, point, memory, &watch);
        std::optional<Placed> placed = co_await std::move(placing);
        watch.mark("shown-align");
        if (placed)
            co_return readingFrom(std::move(placed->start), std::move(placed->bundleID), std::move(watch));
    }
    const std::optional<std::string> pointedBundleID = texts->pointedBundleID;
    services.cancelled.throwIfCancelled();
    // Recognition reads the pointed window alone where the compositor tells which it is; else the
    // pointed column of the monitor. Never the windows beside or behind it.
    if (!pointed)
        services.ax.trace("screen: no window named under the pointer: the pointed column of the monitor is read");
    QCoro::Task<LookupResult> recognition
        = WindowRecognition::recognize(services, lookedIn, point, pointedBundleID, std::move(watch), {}, !pointed);
    co_return co_await std::move(recognition);
}

} // namespace sayloft::TextLookup
