// The coordinator's side of the saved-highlights queue: saving the front application's highlight,
// playing saved items one after another, and reading a given text.

#include "coordinator/AppCoordinator.h"

#include "Uuid.h"
#include "audio/SystemSounds.h"
#include "ax/AccessibilityPermission.h"
#include "capture/WindowCapture.h"
#include "common/Scheduler.h"
#include "log/Logger.h"
#include "settings/ReadingSettings.h"
#include "workspace/Workspace.h"

#include <QPointer>

#include <algorithm>

namespace sayloft {

namespace {

// A saved item or a given text is read as a selection of body blocks without bounds.
ReadingPayload selectionPayload(std::vector<ReadingBlock> blocks, std::optional<std::string> bundleID)
{
    return ReadingPayload { ReadingMode::SelectionOnly, TextOrigin::AccessibilitySelection, std::move(blocks),
        AnchorPrecision::Element, ConfidenceCategory::High, false, false, std::move(bundleID) };
}

std::optional<std::string> utf8(const std::optional<std::u16string>& text)
{
    if (!text)
        return std::nullopt;
    return QString::fromStdU16String(*text).toStdString();
}

} // namespace

void AppCoordinator::saveSelectionToQueue()
{
    if (!m_ports.accessibilityPermission.isEnabled()) {
        m_ports.accessibilityPermission.prompt();
        return;
    }
    const ScreenPoint point = m_ports.capture.pointerLocation().value_or(ScreenPoint {});
    const std::optional<HotkeyCombo>& saveKey = m_settings.saveHotkey();
    const QString shortcut = saveKey ? m_keyNames.text(*saveKey) : QStringLiteral("the save shortcut");
    if (currentReadingSource() == ReadingSource::Focus) {
        // The application that has the keyboard, as the accessibility layer names it, not the X
        // server's active window: in a Wayland session that is none, or one the user left.
        TextLookup::Request request { .point = point,
            .frontPID = std::nullopt,
            .frontBundle = std::nullopt,
            .window = std::nullopt,
            .exclusions = m_settings.exclusions(),
            .watch = Stopwatch(m_ports.clock),
            .highlightOnly = true };
        startTask(saveTask(std::move(request), QString(), shortcut, true));
        return;
    }
    const std::optional<ApplicationInfo> front = m_ports.workspace.frontmostApplication();
    if (!front || !front->pid || *front->pid == m_ports.workspace.ownProcessId())
        return;
    TextLookup::Request request { .point = point,
        .frontPID = front->pid,
        .frontBundle = front->bundleID,
        .window = WindowLocator::window(m_ports.capture, point),
        .exclusions = m_settings.exclusions(),
        .watch = Stopwatch(m_ports.clock),
        .highlightOnly = true };
    const QString appName = front->localizedName.isEmpty() ? QStringLiteral("Unknown app") : front->localizedName;
    startTask(saveTask(std::move(request), appName, shortcut, false));
}

QCoro::Task<> AppCoordinator::saveTask(TextLookup::Request request, QString appName, QString shortcut, bool fromFocus)
{
    const QPointer<AppCoordinator> self(this);
    std::optional<std::string> bundleID = request.frontBundle;
    std::optional<ReadingPayload> payload;
    try {
        auto lookup = fromFocus
            ? TextLookup::extractAtFocus(lookupServices(false, CancellationFlag()), std::move(request))
            : TextLookup::extract(lookupServices(false, CancellationFlag()), std::move(request));
        LookupResult result = co_await std::move(lookup);
        payload = std::move(result.payload);
    } catch (...) {
        // Any failure of the lookup saves nothing, as does nothing highlighted.
    }
    if (!self)
        co_return;
    if (!payload || payload->mode != ReadingMode::SelectionOnly) {
        m_ports.sounds.play(SystemSound::Tink);
        setQueueNotice(QStringLiteral("Nothing was saved: highlight some text first, then press %1.").arg(shortcut));
        log("queue: save found no highlight");
        co_return;
    }
    if (fromFocus) {
        bundleID = payload->sourceBundleID;
        const std::optional<ApplicationInfo> own = bundleID ? m_ports.workspace.application(*bundleID) : std::nullopt;
        appName = own && !own->localizedName.isEmpty() ? own->localizedName : QStringLiteral("Unknown app");
    }
    std::u16string text;
    for (const ReadingBlock& block : payload->blocks) {
        if (!text.empty())
            text += u"\n\n";
        text += block.text;
    }
    m_queue.add(QueueItem { .id = createUuid(),
        .date = m_ports.currentDate(),
        .appName = appName.toStdU16String(),
        .bundleID = bundleID ? std::optional(QString::fromStdString(*bundleID).toStdU16String()) : std::nullopt,
        .text = std::move(text),
        .listened = false });
    setQueueNotice(std::nullopt);
    m_ports.sounds.play(SystemSound::Pop);
    log("queue: saved a highlight (" + std::to_string(payload->totalUTF16()) + " UTF-16 units)");
}

void AppCoordinator::playQueue(std::optional<std::string> id)
{
    std::optional<QueueItem> chosen;
    if (id) {
        const auto& items = m_queue.items();
        const auto found
            = std::find_if(items.begin(), items.end(), [&](const QueueItem& item) { return item.id == *id; });
        if (found != items.end())
            chosen = *found;
    }
    if (!chosen) {
        const std::vector<QueueItem> unlistened = m_queue.unlistened();
        if (!unlistened.empty())
            chosen = unlistened.front();
    }
    if (!chosen)
        return; // an empty queue leaves a running reading alone
    stop();
    play(*chosen);
}

void AppCoordinator::play(const QueueItem& item)
{
    if (m_extraction)
        m_extraction->cancel();
    // The generation first: beginning it reports what was heard of the reading it interrupts, which
    // counts (or not) as that reading did.
    const std::int64_t generation = m_session->beginPreparing();
    m_countListening = true;
    m_speechGateOpen = true;
    m_gatedStart = nullptr;
    finalizeEntry();
    const std::optional<std::string> bundleID = utf8(item.bundleID);
    m_currentEntry = ListeningDraft { .date = m_ports.currentDate(),
        .app = QString::fromStdU16String(item.appName),
        .words = 0,
        .seconds = 0,
        .selection = true,
        .bundleID = bundleID };
    selectVoiceFor(bundleID);
    setQueuePlayingID(QString::fromStdString(item.id));
    // One block per paragraph.
    ReadingPayload payload = selectionPayload(TextLookup::selectionBlocks(item.text), bundleID);
    prefetchOnline(payload);
    m_session->start(std::move(payload), generation, false);
}

void AppCoordinator::queueSessionChanged(const SessionState& state)
{
    if (!m_queuePlayingID || state.isActive())
        return;
    switch (state.kind()) {
    case SessionState::Kind::Idle:
        return;
    case SessionState::Kind::Completed: {
        const std::string finished = m_queuePlayingID->toStdString();
        m_queue.markListened(finished);
        std::optional<QueueItem> next = m_queue.next(finished);
        if (!next) {
            setQueuePlayingID(std::nullopt);
            return;
        }
        // The finished item's id stays published during the pause; anything started meanwhile
        // replaces or clears it, and so cancels the advance.
        const QPointer<AppCoordinator> self(this);
        m_ports.scheduler.schedule(kQueueAdvanceDelay, this, [self, finished, item = std::move(*next)] {
            if (self && self->m_queuePlayingID == QString::fromStdString(finished)
                && !self->m_session->state().isActive())
                self->play(item);
        });
        return;
    }
    default: // stopped or failed: the playback ends, the item stays unlistened
        setQueuePlayingID(std::nullopt);
        return;
    }
}

void AppCoordinator::say(const QString& text)
{
    // The generation first, as in play(): what was heard of an interrupted reading still counts.
    const std::int64_t generation = m_session->beginPreparing();
    m_countListening = false;
    setQueuePlayingID(std::nullopt);
    m_appVoice.reset();
    applySpeechSettings();
    // The whole text in one block.
    std::vector<ReadingBlock> blocks { makeBlock(text.toStdU16String(), BlockRole::Body, std::nullopt, 0) };
    m_session->start(selectionPayload(std::move(blocks), std::nullopt), generation, false);
}

} // namespace sayloft
