// The coordinator's reading request: from the key press to the session speaking, with the speech
// gate, the reuse of a lookup, the failure ending and the progressive continuation that appends
// the rest of a document while its first part is already being spoken.

#include "coordinator/AppCoordinator.h"

#include "speech/ElevenLabsSpeechEngine.h"

#include "audio/SystemSounds.h"
#include "ax/AccessibilityPermission.h"
#include "capture/ScreenCastCapture.h"
#include "capture/WindowCapture.h"
#include "common/AppIdentity.h"
#include "coordinator/LookupExtractor.h"
#include "coordinator/ProgressiveAppend.h"
#include "coordinator/ScreenCastLookup.h"
#include "coordinator/WindowRecognition.h"
#include "defaults/Defaults.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"

#include <QPointer>
#include <QTimer>

#include <string>

namespace sayloft {

namespace {

// A document shown only in part has its next page brought into view once the speech reaches one
// of the last this many paragraphs known: early enough that the page is there before it is needed.
constexpr std::int64_t kLastKnownParagraphs = 2;

std::string flag(bool value)
{
    return value ? "true" : "false";
}

std::optional<std::string> bundleIDOf(const std::optional<ApplicationInfo>& application)
{
    return application ? std::optional<std::string>(application->bundleID) : std::nullopt;
}

// A lookup's result that is already known, for a reading task that awaits one.
QCoro::Task<LookupResult> readyResult(LookupResult result)
{
    co_return result;
}

} // namespace

QString AppCoordinator::detailLine(const ReadingPayload& payload)
{
    const std::string line = std::string(label(payload.origin)) + " · anchor: "
        + std::string(toString(payload.precision)) + " · confidence: " + std::string(toString(payload.confidence))
        + (payload.canContinueOffscreen ? " · continues beyond view" : " · visible text only");
    return QString::fromStdString(line);
}

ReadingRoute AppCoordinator::readingRoute() const
{
    return sayloft::readingRoute(
        m_ports.session, m_ports.route == ReadingRoute::ScreenCast ? std::optional<bool>(true) : std::nullopt);
}

ReadingSource AppCoordinator::currentReadingSource() const
{
    if (readingRoute() == ReadingRoute::ScreenCast)
        return m_settings.readFromTextCursor() ? ReadingSource::Focus : ReadingSource::Screen;
    const bool wayland = m_ports.session == SessionKind::Wayland;
    return readingSource(
        m_ports.session, m_settings.readFromTextCursor(), wayland && m_ports.capture.isPointerOnActiveWindow());
}

void AppCoordinator::activate(std::optional<ScreenPoint> requested, bool gated)
{
    activateWith(requested, gated, false);
}

QCoro::Task<> AppCoordinator::openScreenStream()
{
    const QPointer<AppCoordinator> self(this);
    QCoro::Task<std::optional<ScreenRect>> opening = m_ocr.frameAside(ScreenCastCapture::kScreenWindow);
    const std::optional<ScreenRect> area = co_await std::move(opening);
    if (!self)
        co_return;
    m_screenOpening = false;
    // A question the user left open ends with the opening: allowed, or refused (or unanswered until
    // the desktop gave up), which holds for the rest of the run.
    // A stream some desktops (KWin) keep open without a picture yet is a yes all the same.
    const bool opened = area || (m_ports.screenCast && m_ports.screenCast->isStreamOpen());
    if (opened)
        m_screenQuestion = ScreenQuestion::None;
    else if (m_screenQuestion == ScreenQuestion::Asking)
        m_screenQuestion = ScreenQuestion::Refused;
    if (m_hint == QString::fromLatin1(kScreenAskedHint) || m_hint == QString::fromLatin1(kConsentWaitHint))
        setHint(opened ? std::nullopt : std::optional<QString>(QString::fromLatin1(kScreenRefusedHint)));
    const std::optional<ScreenStart> start = std::exchange(m_screenStart, std::nullopt);
    if (!start)
        co_return; // stopped meanwhile
    // A hold confirmed while the desktop asked has nothing more to wait for.
    activateWith(start->point, start->gated && !m_speechGateOpen, !area);
}

void AppCoordinator::askToShareScreen()
{
    if (!m_ports.screenCast || m_screenOpening || m_ports.screenCast->isStreamOpen())
        return;
    m_screenQuestion = ScreenQuestion::None;
    if (m_hint == QString::fromLatin1(kScreenRefusedHint))
        setHint(std::nullopt);
    m_screenOpening = true;
    startTask(openScreenStream());
}

void AppCoordinator::activateWith(std::optional<ScreenPoint> requested, bool gated, bool screenUnavailable)
{
    // Shared by the lookup's start, the reading task and a deferred failure.
    const auto watch = std::make_shared<Stopwatch>(m_ports.clock);
    ReadingSource source = requested ? ReadingSource::Pointer : currentReadingSource();
    if (source == ReadingSource::Focus) {
        m_ports.logger.notice(LogCategory::kReading,
            m_settings.readFromTextCursor()
                ? "reading the focused text: \"Read from the text cursor instead of the pointer\" is on"
                : "reading the focused text: the pointer is not over the active window of an X11 program, and the "
                  "desktop shares no screen with the pointer");
    }
    // Said in the player and the tray while readings take the focused text in place of the screen:
    // while the desktop's question to share it is up (a reading that waits for the answer is joined
    // instead), and after it was refused in this run.
    std::optional<QString> focusHint;
    if (source == ReadingSource::Screen && m_ports.screenCast && !m_ports.screenCast->isStreamOpen()
        && m_screenQuestion != ScreenQuestion::None && !m_screenStart) {
        source = ReadingSource::Focus;
        const bool asking = m_screenQuestion == ScreenQuestion::Asking;
        m_ports.logger.notice(LogCategory::kReading,
            asking ? "reading the focused text: the desktop still asks whether the screen may be shared"
                   : "reading the focused text: sharing the screen was refused, or left unanswered, in this run");
        focusHint = QString::fromLatin1(asking ? kScreenAskedHint : kScreenRefusedHint);
    }
    if (source == ReadingSource::Screen && screenUnavailable) {
        source = ReadingSource::Focus;
        m_ports.logger.notice(LogCategory::kReading,
            "reading the focused text: the screen could not be shared (see the screen cast lines above)");
    }
    if (source == ReadingSource::Screen && m_ports.screenCast && !m_ports.screenCast->isStreamOpen()) {
        // Opening the stream may wait for the desktop, and for the user's answer to its dialog: not
        // on this thread. A request made meanwhile takes the waiting one's place instead of asking
        // again.
        m_screenStart = ScreenStart { requested, gated };
        m_speechGateOpen = !gated;
        m_gatedStart = nullptr;
        if (!std::exchange(m_screenOpening, true))
            startTask(openScreenStream());
        return;
    }
    // Through the screen-cast stream the pointer is the stream's, and the window the whole monitor;
    // where the stream cannot be had (refused, no pointer on the monitor), the focused text is read.
    // The stream's pointer is asked only once it is open: asked before, it would wait here for the
    // opening, and for the user's answer to the desktop's question.
    const bool streamClosed = m_ports.screenCast && !m_ports.screenCast->isStreamOpen();
    const std::optional<ScreenPoint> pointer = requested || (source == ReadingSource::Focus && streamClosed)
        ? std::nullopt
        : m_ports.capture.pointerLocation();
    std::optional<TargetWindow> screen;
    if (source == ReadingSource::Screen) {
        const auto area = m_ports.capture.windowFrame(ScreenCastCapture::kScreenWindow);
        if (pointer && std::holds_alternative<ScreenRect>(area)) {
            screen = TargetWindow { ScreenCastCapture::kScreenWindow, 0, std::get<ScreenRect>(area) };
        } else {
            source = ReadingSource::Focus;
            m_ports.logger.notice(LogCategory::kReading,
                std::string("reading the focused text: ")
                    + (pointer ? "the shared monitor's place is not known"
                               : "the pointer is not on the shared monitor, or its place was not told in time"));
        }
    }
    const bool fromFocus = source == ReadingSource::Focus;
    const bool fromScreen = source == ReadingSource::Screen;
    const ScreenPoint point = requested ? *requested : pointer.value_or(ScreenPoint { 0, 0 });
    // Reading from the focus or the screen, neither the X server's active window nor the window
    // under its pointer is where the user works: the accessibility layer names the application.
    const std::optional<ApplicationInfo> front
        = fromFocus || fromScreen ? std::nullopt : m_ports.workspace.frontmostApplication();
    const std::optional<std::int32_t> frontPID = front ? front->pid : std::nullopt;
    const bool frontIsSelf = frontPID && *frontPID == m_ports.workspace.ownProcessId();
    const std::optional<TargetWindow> window = fromScreen ? screen
        : fromFocus                                       ? std::nullopt
                                                          : WindowLocator::window(m_ports.capture, point);
    watch->mark("context");
    const bool trusted = m_ports.accessibilityPermission.isEnabled();
    // A reading from the focus says so; one at the pointer keeps the usual line.
    m_ports.selectionExtractor.trace("activate: front=" + (front ? front->bundleID : std::string("nil")) + " self="
        + flag(frontIsSelf) + " window=" + (window ? "pid " + std::to_string(window->pid) : std::string("none"))
        + " axTrusted=" + flag(trusted)
        + (fromFocus || fromScreen ? " source=" + std::string(toString(source)) : std::string()));

    if (m_extraction) {
        m_extraction->cancel();
        m_extraction.reset();
    }
    m_speechGateOpen = !gated;
    m_gatedStart = nullptr;
    // The generation first: beginning it reports what was heard of the reading it interrupts, which
    // counts only when that reading did (a preview or a spoken text does not).
    const std::int64_t generation = m_session->beginPreparing();
    m_countListening = true;
    finalizeEntry();
    setQueuePlayingID(std::nullopt);

    std::optional<ApplicationInfo> application
        = window ? m_ports.workspace.runningApplication(window->pid) : std::optional<ApplicationInfo>();
    if (!application) {
        application = front;
    }
    m_currentEntry = ListeningDraft { m_ports.currentDate(),
        application ? application->localizedName : QStringLiteral("Unknown app"), 0, 0, false,
        bundleIDOf(application) };
    selectVoiceFor(bundleIDOf(application));
    setHint(focusHint);

    const std::optional<std::string> frontBundle = bundleIDOf(front);
    if (!trusted) {
        failWhenGateOpens(ReadingError::Kind::AccessibilityPermissionNeeded, generation, *watch, frontBundle);
        return;
    }

    const LookupKey key { point, frontPID, window ? std::optional<std::int32_t>(window->pid) : std::nullopt,
        m_ports.clock.now() };
    const bool reused = m_lastLookupReusable && m_lastLookup && m_lastLookup->key.matches(key);
    m_lastLookupReusable = false;
    if (!reused) {
        // Nobody can take a replaced lookup any more: it stops at its next step instead of
        // holding the extractors' queues ahead of this one.
        if (m_lastLookup) {
            m_lastLookup->cancelled.cancel();
        }
        const CancellationFlag cancelled;
        TextLookup::Request lookupRequest { point, frontIsSelf ? std::nullopt : frontPID, frontBundle, window,
            m_settings.exclusions(), *watch };
        // At the pointer, the selection is asked beside the read there instead of before it: the
        // selection's question costs more than the read in many programs, and most presses
        // find nothing highlighted.
        std::optional<SharedTask<LookupResult>> selection;
        if (!fromFocus && !fromScreen && lookupRequest.frontPID && window) {
            TextLookup::Request selectionRequest = lookupRequest;
            selectionRequest.selectionOnly = true;
            selection.emplace(TextLookup::extract(lookupServices(false, cancelled), std::move(selectionRequest)));
            lookupRequest.frontPID.reset();
        }
        QCoro::Task<LookupResult> lookup = fromFocus
            ? TextLookup::extractAtFocus(lookupServices(false, cancelled), std::move(lookupRequest))
            : fromScreen ? TextLookup::extractFromScreen(lookupServices(true, cancelled), std::move(lookupRequest))
                         : TextLookup::extract(lookupServices(true, cancelled), std::move(lookupRequest));
        m_lastLookup = RunningLookup { key, SharedTask<LookupResult>(std::move(lookup)), cancelled, selection };
    }

    const CancellationFlag readingCancelled;
    m_extraction = readingCancelled;
    startTask(readingTask(ReadingRequest { m_lastLookup->task, reused, watch, generation, window, point, front,
        readingCancelled, fromFocus || fromScreen, m_lastLookup->selection }));
}

void AppCoordinator::openSpeechGate()
{
    m_speechGateOpen = true;
    emit changed();
    if (const std::function<void()> start = std::exchange(m_gatedStart, nullptr)) {
        start();
    }
}

void AppCoordinator::whenGateOpens(std::function<void()> action)
{
    if (m_speechGateOpen) {
        action();
    } else {
        m_gatedStart = std::move(action);
    }
}

void AppCoordinator::failWhenGateOpens(
    ReadingError error, std::int64_t generation, Stopwatch watch, std::optional<std::string> bundleID)
{
    const QPointer<AppCoordinator> self(this);
    whenGateOpens([self, error, generation, watch, bundleID] {
        if (self) {
            self->finishFailure(error, generation, watch, bundleID);
        }
    });
}

void AppCoordinator::finishFailure(const ReadingError& error, std::int64_t generation, const Stopwatch& watch,
    const std::optional<std::string>& bundleID)
{
    // A newer request or a stop owns the session: a late failure must neither sound nor replace
    // what the newer reading published.
    if (generation != m_session->generation()) {
        return;
    }
    // The failed state ends the listening entry (it goes to the history), so what the last reading
    // needs of it is taken first.
    const std::optional<ListeningDraft> entry = m_currentEntry;
    m_session->fail(error, generation);
    const std::string outcome = "failed: " + error.userMessage();
    if (entry) {
        ++m_readings;
        setLastReading(LastReading { m_ports.currentDate(), entry->app.toStdString(), entry->bundleID, "mouse", outcome,
            std::nullopt, std::nullopt });
    }
    if (!m_settings.showPlayer()) {
        m_ports.sounds.play(SystemSound::Tink);
    }
    setDetail(QString());
    record(outcome, nullptr, watch, bundleID);
    if (error.kind() == ReadingError::Kind::AccessibilityPermissionNeeded) {
        m_ports.accessibilityPermission.prompt();
    }
}

std::optional<ApplicationInfo> AppCoordinator::runningApplication(
    const std::string& bundleID, const std::optional<TargetWindow>& window, const std::optional<ApplicationInfo>& front)
{
    if (window) {
        if (auto owner = m_ports.workspace.runningApplication(window->pid); owner && owner->bundleID == bundleID) {
            return owner;
        }
    }
    if (front && front->bundleID == bundleID) {
        return front;
    }
    return std::nullopt;
}

QCoro::Task<> AppCoordinator::readingTask(ReadingRequest request)
{
    const QPointer<AppCoordinator> self(this);
    std::optional<LookupResult> found;
    std::exception_ptr failure;
    // An answer of the selection's own lookup that comes before the reading starts takes the place
    // of the read at the pointer: an excluded front application refuses at once, without it.
    const auto takeSelection = [&found, &failure](SelectionAnswer answer) {
        if (answer.highlight) {
            found = std::move(answer.highlight);
            failure = nullptr;
        } else if (answer.refusal) {
            found.reset();
            failure = std::make_exception_ptr(*answer.refusal);
        }
    };
    if (request.selection && request.selection->isFinished()) {
        SelectionAnswer answer = co_await selectionAnswer(*std::exchange(request.selection, std::nullopt));
        if (!self) {
            co_return;
        }
        takeSelection(std::move(answer));
    }
    if (!found && !failure) {
        try {
            QCoro::Task<LookupResult> result = request.lookup.result();
            found.emplace(co_await std::move(result));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
    }
    // A highlight is read alone: found at the pointer first, the text there waits a moment for the
    // selection's answer rather than being heard until the highlight takes its place. The answer
    // mostly comes first; on a busy machine it can come well after the read at the pointer.
    if (found && request.selection && !request.selection->isFinished()) {
        QCoro::Task<bool> answered = request.selection->endsWithin(m_ports.scheduler, kSelectionWait, this);
        co_await std::move(answered);
        if (!self) {
            co_return;
        }
    }
    // Nothing to read at the pointer: only the selection may still give something to read.
    if (request.selection && (failure || request.selection->isFinished())) {
        SelectionAnswer answer = co_await selectionAnswer(*std::exchange(request.selection, std::nullopt));
        if (!self) {
            co_return;
        }
        takeSelection(std::move(answer));
    }
    const std::int64_t generation = request.generation;
    const std::optional<std::string> frontBundle = bundleIDOf(request.front);

    if (failure) {
        ReadingError error(ReadingError::Kind::NoReadableTextNearCursor);
        try {
            std::rethrow_exception(failure);
        } catch (const TaskCancelled&) {
            co_return;
        } catch (const ReadingError& thrown) {
            error = thrown;
        } catch (...) {
        }
        if (request.cancelled.isCancelled() || generation != m_session->generation()) {
            co_return;
        }
        failWhenGateOpens(error, generation, *request.watch, frontBundle);
        co_return;
    }

    LookupResult result = std::move(*found);
    if (request.reused) {
        // The reused lookup's own stopwatch belongs to the earlier request.
        result.watch = *request.watch;
        result.watch.mark("reused-lookup");
    }
    if (request.cancelled.isCancelled() || generation != m_session->generation()) {
        co_return;
    }
    const ReadingPayload& payload = result.payload;
    if (request.namedByPayload && payload.sourceBundleID && m_currentEntry) {
        if (const auto own = m_ports.workspace.application(*payload.sourceBundleID)) {
            m_currentEntry->app = own->localizedName;
            m_currentEntry->bundleID = payload.sourceBundleID;
        }
    }
    m_pending = PendingRecord { generation, result.watch, payload };
    rememberReading(payload, m_currentEntry ? m_currentEntry->app : QStringLiteral("Unknown app"),
        m_currentEntry ? m_currentEntry->bundleID : std::nullopt, request.window, request.point);

    if (payload.sourceBundleID) {
        if (const auto own = runningApplication(*payload.sourceBundleID, request.window, request.front)) {
            if (m_currentEntry) {
                m_currentEntry->app = own->localizedName;
                m_currentEntry->bundleID = payload.sourceBundleID;
            }
            if (const std::optional<AppVoiceRule> rule = m_settings.appVoice(payload.sourceBundleID)) {
                m_appVoice = rule->voice;
                applySpeechSettings();
            }
        }
    }
    if (m_currentEntry) {
        m_currentEntry->selection = payload.mode == ReadingMode::SelectionOnly;
    }
    setDetail(detailLine(payload));
    if (m_ports.defaults.boolValue(kDevLogExcerptsKey)) {
        logExcerpts(payload);
    }
    prefetchOnline(payload);

    const bool moreComing = result.continuation.has_value();
    whenGateOpens([self, payload, generation, moreComing] {
        if (self) {
            self->startReading(payload, generation, moreComing);
        }
    });
    if (result.continuation) {
        continueReading(*result.continuation, generation, request.cancelled);
    }
    if (request.selection) {
        // The reading at the pointer has begun; a highlight (read alone) or a refusal that the
        // selection's lookup answers now takes its place.
        SelectionAnswer answer = co_await selectionAnswer(*std::exchange(request.selection, std::nullopt));
        if (!self || request.cancelled.isCancelled() || generation != m_session->generation()
            || (!answer.highlight && !answer.refusal)) {
            co_return;
        }
        giveWayToSelection(std::move(request), std::move(answer));
    }
}

QCoro::Task<AppCoordinator::SelectionAnswer> AppCoordinator::selectionAnswer(SharedTask<LookupResult> selection)
{
    SelectionAnswer answer;
    try {
        QCoro::Task<LookupResult> result = selection.result();
        answer.highlight.emplace(co_await std::move(result));
    } catch (const ReadingError& refusal) {
        answer.refusal = refusal;
    } catch (...) {
        // Nothing highlighted, a stop, or a question that failed: the reading at the pointer stands.
    }
    co_return answer;
}

void AppCoordinator::giveWayToSelection(ReadingRequest request, SelectionAnswer answer)
{
    // The reading at the pointer ends here, what was heard of it counted, and its continuation stops.
    request.cancelled.cancel();
    std::optional<ListeningDraft> entry = m_currentEntry;
    const std::int64_t generation = m_session->beginPreparing();
    m_countListening = true;
    finalizeEntry();
    if (entry) {
        entry->words = 0;
        entry->seconds = 0;
    }
    m_currentEntry = entry;
    m_pending.reset();
    if (answer.refusal) {
        failWhenGateOpens(*answer.refusal, generation, *request.watch, bundleIDOf(request.front));
        return;
    }
    const CancellationFlag readingCancelled;
    m_extraction = readingCancelled;
    request.lookup = SharedTask<LookupResult>(readyResult(std::move(*answer.highlight)));
    request.reused = false;
    request.generation = generation;
    request.cancelled = readingCancelled;
    startTask(readingTask(std::move(request)));
}

void AppCoordinator::startReading(const ReadingPayload& payload, std::int64_t generation, bool moreComing)
{
    m_session->start(payload, generation, moreComing);
    if (m_pendingOCRAppend && m_pendingOCRAppend->generation == generation) {
        std::vector<ReadingBlock> blocks = std::move(m_pendingOCRAppend->blocks);
        const bool last = m_pendingOCRAppend->last;
        m_pendingOCRAppend.reset();
        m_session->append(std::move(blocks), generation);
        if (last) {
            m_session->finishAppending(generation);
        }
    }
}

// ---- Progressive continuation

void AppCoordinator::continueReading(
    const Continuation& continuation, std::int64_t generation, CancellationFlag cancelled)
{
    if (const auto* rest = std::get_if<AXContinuation>(&continuation)) {
        startTask(continueAX(*rest, generation, std::move(cancelled)));
    } else {
        startTask(continueOCR(std::get<OCRContinuation>(continuation), generation));
    }
}

QCoro::Task<> AppCoordinator::continueAX(AXContinuation rest, std::int64_t generation, CancellationFlag cancelled)
{
    const QPointer<AppCoordinator> self(this);
    std::optional<AXCursorResult> full;
    try {
        // The reading's own flag: a new request or a stop ends the full read at its next element,
        // so that the next lookup does not wait behind it on the selection extractor's queue. A
        // document that lists only what is on screen is read to the window's bottom here; the rest
        // comes into view later, as the speech reaches it.
        auto read = m_ports.selectionExtractor.extractOnScreen(rest.pid, rest.point, rest.bundleURL, cancelled);
        full = co_await std::move(read);
    } catch (...) {
        // A failed full read leaves the reading with its quick part.
    }
    if (!self || cancelled.isCancelled()) {
        co_return;
    }
    const std::size_t kept = rest.kept.size();
    std::vector<ReadingBlock> more;
    bool linedUp = false;
    if (full) {
        if (auto after = blocksAfterQuickRead(rest.kept, full->blocks)) {
            more = std::move(*after);
            linedUp = true;
        } else if (auto later = blocksAfterLastKept(rest.kept, std::move(full->blocks))) {
            // The reading goes on from the place of its last block rather than stopping there.
            m_ports.selectionExtractor.trace(
                "progressive: full read didn't line up; going on after the last block read");
            more = std::move(*later);
            linedUp = true;
        } else {
            m_ports.selectionExtractor.trace("progressive: full read didn't line up; stopping at the quick part");
        }
    }
    const bool below = linedUp && full->continuesBelowView;
    const std::size_t appended = more.size();
    deliver(std::move(more), generation, !below);
    log("progressive: appended " + std::to_string(appended) + " blocks after " + std::to_string(kept) + " quick ones");
    if (below) {
        co_await readOnBelowView(generation, std::move(cancelled), kept + appended);
    }
}

QCoro::Task<> AppCoordinator::readOnBelowView(std::int64_t generation, CancellationFlag cancelled, std::size_t known)
{
    const QPointer<AppCoordinator> self(this);
    int pages = 0;
    bool more = true;
    while (more) {
        const bool reached = co_await speechReaches(generation, known);
        if (!self) {
            co_return;
        }
        if (!reached || cancelled.isCancelled()) {
            break;
        }
        std::vector<ReadingBlock> page;
        try {
            auto next = m_ports.selectionExtractor.readNextPage(cancelled);
            page = co_await std::move(next);
        } catch (...) {
            more = false; // given up or failed: the reading ends with what it has
        }
        if (!self) {
            co_return;
        }
        if (cancelled.isCancelled() || generation != m_session->generation()) {
            break;
        }
        more = more && !page.empty();
        pages += more ? 1 : 0;
        known += page.size();
        m_session->append(std::move(page), generation);
    }
    m_session->finishAppending(generation);
    if (pages > 0) {
        log("progressive: brought " + std::to_string(pages) + " pages into view below the window");
    }
    // The view stays where the reading scrolled it while the reading speaks what it shows. Once this
    // reading has ended or was stopped, the view goes back to where the user had it, unless a newer
    // reading is under way: that one started from what the view shows now.
    while (generation == m_session->generation() && m_session->state().isActive()) {
        co_await SpeechMove { this };
        if (!self) {
            co_return;
        }
    }
    if (m_session->state().isActive()) {
        co_return;
    }
    try {
        auto back = m_ports.selectionExtractor.putViewBack();
        co_await std::move(back);
    } catch (...) {
        // The extractor has gone: there is no view to put back.
    }
}

void AppCoordinator::speechMoved()
{
    for (const std::coroutine_handle<> waiter : std::exchange(m_speechWaiters, {})) {
        QTimer::singleShot(0, this, [waiter] { waiter.resume(); });
    }
}

QCoro::Task<bool> AppCoordinator::speechReaches(std::int64_t generation, std::size_t known)
{
    const QPointer<AppCoordinator> self(this);
    while (generation == m_session->generation() && m_session->state().isActive()) {
        if (m_session->payload() && m_session->state().kind() != SessionState::Kind::Preparing) {
            // Nothing in flight while speaking: the session has spoken all it has and waits for more.
            const auto sounding = m_session->currentChunkIndex();
            const auto block
                = sounding ? std::int64_t(m_session->chunks()[std::size_t(*sounding)].blockIndex) : std::int64_t(known);
            if (block + kLastKnownParagraphs >= std::int64_t(known)) {
                co_return true;
            }
        }
        co_await SpeechMove { this };
        if (!self) {
            co_return false;
        }
    }
    co_return false;
}

QCoro::Task<> AppCoordinator::continueOCR(OCRContinuation rest, std::int64_t generation)
{
    const QPointer<AppCoordinator> self(this);
    std::vector<ReadingBlock> more;
    try {
        auto reading = WindowRecognition::readRest(m_ocr, m_ports.capture, std::move(rest));
        more = co_await std::move(reading);
    } catch (...) {
        more.clear(); // the reading ends with what it has
    }
    if (!self) {
        co_return;
    }
    const std::size_t appended = more.size();
    deliver(std::move(more), generation);
    log("ocr: appended " + std::to_string(appended) + " more blocks below the first band");
}

void AppCoordinator::deliver(std::vector<ReadingBlock> blocks, std::int64_t generation, bool last)
{
    if (!m_session->payload() && m_session->generation() == generation) {
        // The start still waits for the gate: it appends these right after it.
        m_pendingOCRAppend = PendingAppend { generation, std::move(blocks), last };
        return;
    }
    m_session->append(std::move(blocks), generation);
    if (last) {
        m_session->finishAppending(generation);
    }
}

void AppCoordinator::prefetchOnline(const ReadingPayload& payload)
{
    if (usingEleven()) {
        m_elevenSpeech->prefetch(ReadingSession::leadingUtterances(payload, kPrefetchUtterances, kOnlineLeadChunk));
    }
}

} // namespace sayloft
