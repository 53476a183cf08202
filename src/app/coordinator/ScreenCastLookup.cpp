#include "coordinator/ScreenCastLookup.h"

#include "ExclusionPolicy.h"
#include "TextAlignment.h"
#include "capture/WindowCapture.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/RefineWithOCR.h"
#include "coordinator/WindowRecognition.h"
#include "extraction/ScreenOCR.h"
#include "workspace/Workspace.h"

#include "common/SharedTask.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>

namespace sayloft::TextLookup {
namespace {

// An application on screen whose text may hold the pointed words.
struct Candidate
{
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
    AnchorRefinementHint hint;
};

// How long the applications on screen that have not told their texts yet are waited for once the
// pointed words were found in one application's text: their answers would only tell whether the
// words stand there too, and an application slow to answer would hold back the reading. A text
// editor tells its text within tens of milliseconds; GNOME Shell, walking its own panels for a text
// area it mostly does not have, takes one to four hundred.
constexpr int kOthersWaitMs = 150;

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

// An application whose bundle identifier this lookup has looked up already (and admitted).
struct KnownApplication
{
    std::int32_t pid = 0;
    std::optional<std::string> bundleID;
};

// The shown applications' texts as the extractors' queues answer them, for the one coroutine that
// looks for the pointed words in them (placeInShownApplications). Shared by it and the asking
// lanes, one per queue (askOnQueue); main thread.
struct ShownAnswers
{
    std::deque<Candidate> unasked; // without their texts yet, in the order they are asked
    std::vector<Candidate> arrived; // answered with a text, not yet looked in
    std::vector<std::int32_t> asking; // being asked now
    bool closed = false; // the words were placed or given up: nothing more is asked
    bool overdue = false; // the others were waited for long enough after the words were found
    std::exception_ptr failure; // a queue's failure, for the reader to rethrow
    std::coroutine_handle<> reader; // the reader, while it waits for the next answer
    QObject wakers; // the reader's wake-ups and deadline: they end with the answers

    bool isAnswered() const { return unasked.empty() && asking.empty(); }
    // Resumes the waiting reader from the event loop, never from inside this call.
    void wake()
    {
        QTimer::singleShot(0, &wakers, [this] { resumeReader(); });
    }
    void resumeReader()
    {
        if (const std::coroutine_handle<> waiting = std::exchange(reader, {}))
            waiting.resume();
    }
};

// The reader's wait for the next answer, its deadline or a lane's end.
struct NextAnswer
{
    ShownAnswers* answers;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) { answers->reader = waiting; }
    void await_resume() const noexcept { }
};

// One lane: asks the next unasked application for its text on `queue` (one extractor's serial
// queue) until none is left, the looking is over, the lookup is cancelled or its owner is gone, so
// that an application slow to answer on one queue holds back no answer on another. Runs detached:
// the reader never waits for a lane, only for the answers, which the lane keeps alive.
QCoro::Task<> askOnQueue(LookupExtractor& queue, std::shared_ptr<ShownAnswers> answers, CancellationFlag cancelled,
    QPointer<const QObject> owner)
{
    while (!answers->closed && !answers->unasked.empty()) {
        if (cancelled.isCancelled() || !owner) {
            answers->unasked.clear();
            break;
        }
        Candidate candidate = std::move(answers->unasked.front());
        answers->unasked.pop_front();
        answers->asking.push_back(candidate.pid);
        std::optional<AnchorRefinementHint> hint;
        try {
            QCoro::Task<std::optional<AnchorRefinementHint>> asked = queue.shownTextHint(candidate.pid);
            hint = co_await std::move(asked);
        } catch (...) {
            if (!answers->failure)
                answers->failure = std::current_exception();
            answers->unasked.clear();
        }
        std::erase(answers->asking, candidate.pid);
        if (hint && !hint->leafText.empty()) {
            candidate.hint = std::move(*hint);
            answers->arrived.push_back(std::move(candidate));
        }
        answers->wake();
    }
    answers->wake();
}

// Starts asking the applications whose windows are on screen but that are not known to have the
// keyboard (`tried` has been looked at already) for their texts, one lane per extractor queue, and
// answers where they will come: this program's own process and excluded applications are skipped,
// and at most kMaxShownApplications are asked. `only`: the application of the window under the
// pointer, where the compositor names the window (-1 where it names no owner): no other is asked.
// `listed`: the shown applications, where asking for them has begun already. `known`: applications
// whose bundle identifiers were looked up already.
QCoro::Task<std::shared_ptr<ShownAnswers>> askShownTexts(Services services,
    std::optional<SharedTask<std::vector<std::int32_t>>> listed, std::optional<std::int32_t> tried,
    std::optional<std::int32_t> only, std::vector<std::string> exclusions, std::vector<KnownApplication> known)
{
    std::vector<std::int32_t> shown;
    if (listed) {
        QCoro::Task<std::vector<std::int32_t>> reading = listed->result();
        shown = co_await std::move(reading);
    } else {
        QCoro::Task<std::vector<std::int32_t>> asking = services.ax.shownApplications();
        shown = co_await std::move(asking);
    }
    ensureOwnerAlive(services);
    const std::int64_t own = QCoreApplication::applicationPid();
    auto answers = std::make_shared<ShownAnswers>();
    for (const std::int32_t pid : shown) {
        if (pid == own || pid == tried || (only && pid != *only))
            continue;
        std::optional<std::string> bundleID;
        if (const auto it = std::find_if(
                known.begin(), known.end(), [pid](const KnownApplication& app) { return app.pid == pid; });
            it != known.end()) {
            bundleID = it->bundleID;
        } else if (const std::optional<ApplicationInfo> application = services.workspace.runningApplication(pid)) {
            bundleID = application->bundleID;
        }
        if (ExclusionPolicy::isExcluded(bundleID, exclusions))
            continue;
        if (answers->unasked.size() == kMaxShownApplications) {
            services.ax.trace("screen: more applications on screen than are searched");
            break;
        }
        answers->unasked.push_back(Candidate { pid, std::move(bundleID), {} });
    }
    services.cancelled.throwIfCancelled();
    std::vector<LookupExtractor*> queues { &services.ax };
    if (services.axCursor)
        queues.push_back(services.axCursor);
    for (LookupExtractor* queue : queues) {
        if (answers->unasked.empty())
            break;
        // Detached, as the lane's comment says.
        [[maybe_unused]] QCoro::Task<> lane = askOnQueue(*queue, answers, services.cancelled, services.owner);
    }
    co_return answers;
}

// The pointed words looked for in the shown applications' texts (askShownTexts), each as soon as it
// answers. Found in one application's text once, the reading from there; nothing where no text
// holds them, or where they stand in several places of one text or in the texts of several
// applications, so that the screen cannot tell which is pointed at. Once they are found, the
// applications that have not answered yet are waited for kOthersWaitMs at most: one that answers
// later is not looked in.
QCoro::Task<std::optional<Placed>> placeInShownApplications(Services services, std::shared_ptr<ShownAnswers> answers,
    TargetWindow lookedIn, PointedWindow pointedWindow, ScreenPoint point, std::shared_ptr<StripMemory> memory,
    Stopwatch* watch)
{
    const auto closing = qScopeGuard([answers] { answers->closed = true; });
    std::vector<Candidate> seen; // every text answered so far, in the order they came
    std::size_t looked = 0; // how many of them were looked in (or, once placed, checked for the words)
    std::optional<Placed> placed;
    std::string placedName;
    std::vector<std::u16string> words; // the first words of the reading from where they were found
    bool deadlineSet = false;
    const auto standsIn = [&words](const Candidate& candidate) {
        return !TextAlignment::places(words, candidate.hint.leafText).empty();
    };
    for (;;) {
        if (answers->failure)
            std::rethrow_exception(answers->failure);
        services.cancelled.throwIfCancelled();
        ensureOwnerAlive(services);
        const bool first = seen.empty() && !answers->arrived.empty();
        for (Candidate& candidate : std::exchange(answers->arrived, {}))
            seen.push_back(std::move(candidate));
        if (first)
            watch->mark("shown-text");
        if (looked < seen.size() && placed) {
            for (; looked < seen.size(); ++looked) {
                if (standsIn(seen[looked])) {
                    services.ax.trace("screen: pointed words stand in the texts of " + placedName + " and pid "
                        + std::to_string(seen[looked].pid));
                    co_return std::nullopt;
                }
            }
            continue;
        }
        if (looked < seen.size()) {
            const std::size_t i = looked++;
            const std::string name = "pid " + std::to_string(seen[i].pid);
            Refinement refined = co_await placeIn(seen[i].hint, lookedIn, pointedWindow, point, services, memory, watch);
            if (refined.readWindow) {
                services.ax.trace("screen: pointed words not placed in one place of the text of " + name);
                co_return std::nullopt;
            }
            if (!refined.start)
                continue;
            words = firstWords(refined.start->blocks);
            for (std::size_t j = 0; j < looked; ++j) {
                if (j != i && standsIn(seen[j])) {
                    services.ax.trace("screen: pointed words stand in the texts of " + name + " and pid "
                        + std::to_string(seen[j].pid));
                    co_return std::nullopt;
                }
            }
            placedName = name;
            placed = Placed { std::move(*refined.start), seen[i].bundleID };
            continue;
        }
        if (answers->isAnswered())
            break;
        if (placed && answers->overdue) {
            std::string late;
            for (const std::int32_t pid : answers->asking)
                late += " " + std::to_string(pid);
            services.ax.trace("screen: not waited for the texts of pid" + late + " once the words were found");
            break;
        }
        if (placed && !deadlineSet) {
            deadlineSet = true;
            QTimer::singleShot(kOthersWaitMs, Qt::PreciseTimer, &answers->wakers, [waiting = answers.get()] {
                waiting->overdue = true;
                waiting->resumeReader();
            });
        }
        NextAnswer next { answers.get() };
        co_await next;
    }
    if (placed) {
        services.ax.trace("screen: pointed words found in the text of " + placedName + ", shown without the keyboard");
        co_return placed;
    }
    services.ax.trace(
        "screen: pointed words in none of " + std::to_string(seen.size()) + " shown applications' texts");
    co_return std::nullopt;
}

// What the applications tell of the texts the pointed words are looked for in.
struct Texts
{
    std::optional<std::int32_t> pid; // the application that has the keyboard
    std::optional<std::string> bundleID; // its
    std::optional<std::string> pointedBundleID; // the pointed window's application's
    std::optional<AnchorRefinementHint> focused; // its text, where the pointer is over its window
    std::shared_ptr<ShownAnswers> shown; // the shown applications' texts to come, where asked already
};

// Asks the applications for their texts: the focused one's, where the pointer is over its window
// (`pointedPID`, where the compositor names the window's owner: `pointed`; `pointedBundleID`, its
// bundle identifier, admitted already); else begins asking the applications on screen, whose list,
// where no window is named and a second queue is there, is asked for beside the focused
// application. Throws a ReadingError for an excluded application, and TaskCancelled.
QCoro::Task<Texts> askTexts(Services services, bool pointed, std::optional<std::int32_t> pointedPID,
    std::optional<std::string> pointedBundleID, std::vector<std::string> exclusions, Stopwatch* watch)
{
    std::optional<SharedTask<std::vector<std::int32_t>>> listed;
    if (!pointed && services.axCursor)
        listed.emplace(services.axCursor->shownApplications());
    Texts texts;
    texts.pid = co_await services.ax.focusedApplication();
    ensureOwnerAlive(services);
    const std::optional<std::int32_t> pid = texts.pid;
    if (pid)
        texts.bundleID = pid == pointedPID ? pointedBundleID : admittedBundleID(services, *pid, exclusions);
    // The pointed window's application, where it is not the focused one, is the one read; an
    // excluded one is not read at all (the caller has refused it already).
    const bool pointsAtFocused = pid && (!pointedPID || *pointedPID == *pid);
    texts.pointedBundleID = pointedPID ? pointedBundleID : texts.bundleID;
    if (pointsAtFocused) {
        texts.focused = co_await services.ax.focusedTextHint(*pid);
        ensureOwnerAlive(services);
        watch->mark("focused-text");
    }
    // A desktop may tell no application the keyboard (GNOME marks no window active on the
    // accessibility bus), or the words may be another window's that the pointer is over.
    if (!texts.focused) {
        services.cancelled.throwIfCancelled();
        std::vector<KnownApplication> known;
        if (pointedPID)
            known.push_back({ *pointedPID, pointedBundleID });
        QCoro::Task<std::shared_ptr<ShownAnswers>> asking = askShownTexts(services, std::move(listed), pid,
            pointed ? pointedPID.value_or(-1) : std::optional<std::int32_t>(), std::move(exclusions), std::move(known));
        texts.shown = co_await std::move(asking);
        watch->mark("shown-list");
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
    const std::optional<std::string> pointedBundleID
        = pointedPID ? admittedBundleID(services, *pointedPID, request.exclusions) : std::nullopt;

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
        texts = co_await askTexts(
            services, pointed.has_value(), pointedPID, pointedBundleID, request.exclusions, &watch);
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
    // While no application on screen has told its text yet, the whole strip is recognised: a text
    // where the pointed words stand in several places needs its lines around them to tell which,
    // and the recognition threads would otherwise wait with the reading.
    if (texts->shown && texts->shown->arrived.empty() && memory->shot && !memory->stripLines && !memory->stripAhead)
        memory->stripAhead.emplace(
            WindowRecognition::recognizeImage(services.ocr, memory->shot->image, memory->shot->area, true));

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
            std::vector<KnownApplication> known;
            if (texts->pid)
                known.push_back({ *texts->pid, texts->bundleID });
            if (pointedPID)
                known.push_back({ *pointedPID, pointedBundleID });
            QCoro::Task<std::shared_ptr<ShownAnswers>> asking = askShownTexts(services, std::nullopt, texts->pid,
                pointed ? pointedPID.value_or(-1) : std::optional<std::int32_t>(), request.exclusions,
                std::move(known));
            texts->shown = co_await std::move(asking);
        }
        QCoro::Task<std::optional<Placed>> placing = placeInShownApplications(
            services, std::move(texts->shown), lookedIn, pointedWindow, point, memory, &watch);
        std::optional<Placed> placed = co_await std::move(placing);
        watch.mark("shown-align");
        if (placed)
            co_return readingFrom(std::move(placed->start), std::move(placed->bundleID), std::move(watch));
    }
    const std::optional<std::string> readBundleID = texts->pointedBundleID;
    services.cancelled.throwIfCancelled();
    // Recognition reads the pointed window alone where the compositor tells which it is; else the
    // pointed column of the monitor. Never the windows beside or behind it.
    if (!pointed)
        services.ax.trace("screen: no window named under the pointer: the pointed column of the monitor is read");
    QCoro::Task<LookupResult> recognition
        = WindowRecognition::recognize(services, lookedIn, point, readBundleID, std::move(watch), {}, !pointed);
    co_return co_await std::move(recognition);
}

} // namespace sayloft::TextLookup
