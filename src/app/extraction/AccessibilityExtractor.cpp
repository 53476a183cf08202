/*
 * Provides the extractor's shared machinery, used by the reading strategies on its worker queue.
 * It supplies the standard environment (sleeping the queue, checking files), trace and excerpt
 * logging, a hit test with one retry, the chain of ancestors of the hit element, and the choice of
 * content root in that chain; callers go in that order. It also turns on manual accessibility once
 * per process when the executable's folder holds one of kFrameworkNames. It builds refinement
 * hints whose functions run their work back on the queue through a QPointer, so they return
 * defaults once the extractor is destroyed. State kept across calls: the queue, the set of pids
 * already handled, and the pager.
 */
#include "extraction/AccessibilityExtractor.h"

#include "Clock.h"
#include "UnicodeText.h"
#include "ax/AccessibilityBackend.h"
#include "common/AppIdentity.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafWalk.h"
#include "extraction/AXScrollAhead.h"
#include "extraction/AXSheet.h"
#include "log/Logger.h"

#include <QPointer>

#include <chrono>
#include <system_error>
#include <thread>

namespace sayloft {

namespace {

// Hit-test answers after which one retry is worth it: the application was busy.
bool isWorthRetrying(AXError error)
{
    // Any other error, such as a missing element, is final at this point.
    return error == AXError::Failure || error == AXError::CannotComplete;
}

const std::set<std::u16string>& landmarkRoots()
{
    // Subroles that make an element the content root as soon as the chain reaches it.
    static const std::set<std::u16string> roots { u"AXLandmarkMain", u"AXDocumentArticle", u"AXLandmarkNavigation",
        u"AXLandmarkComplementary", u"AXLandmarkContentInfo", u"AXLandmarkBanner" };
    return roots;
}

// The body of a refinement hint's functions: `work` run on the extractor's queue, its default
// value once the extractor is gone. Parameters by value, nothing of the caller touched after the
// suspension.
template <typename T>
QCoro::Task<T> onQueue(QPointer<AccessibilityExtractor> extractor, std::function<T()> work, T gone)
{
    // An extractor destroyed before the task starts yields the default without touching the queue.
    if (!extractor) {
        co_return gone;
    }
    // Named locals, not temporaries, in the co_await: GCC 12 may destroy such a temporary twice.
    auto task = extractor->run(std::move(work));
    try {
        co_return co_await std::move(task);
    } catch (const WorkerStopped&) {
        co_return gone;
    }
}

QCoro::Task<std::vector<ReadingBlock>> blocksOnQueue(QPointer<AccessibilityExtractor> extractor,
    std::function<std::vector<ReadingBlock>(std::int64_t)> blocksFromOffset, std::int64_t offset)
{
    // The offset is captured by value, so the work does not depend on the caller's frame after the
    // suspension.
    std::function<std::vector<ReadingBlock>()> work = [blocksFromOffset, offset] { return blocksFromOffset(offset); };
    return onQueue(std::move(extractor), std::move(work), std::vector<ReadingBlock> {});
}

QCoro::Task<std::vector<std::optional<ScreenRect>>> boxesOnQueue(
    QPointer<AccessibilityExtractor> extractor, AXElement leaf, std::vector<std::int64_t> offsets)
{
    // One absent box per offset, matching the size of a real answer so callers can index it the
    // same way.
    const std::vector<std::optional<ScreenRect>> none(offsets.size());
    std::function<std::vector<std::optional<ScreenRect>>()> work = [leaf, offsets] {
        std::vector<std::optional<ScreenRect>> boxes;
        for (const std::int64_t offset : offsets) {
            // One bounds request per offset, each for a one-unit range; the boxes come back in the
            // order of the offsets, absent where the leaf gives none.
            boxes.push_back(
                AX::rect(leaf.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { offset, 1 }))));
        }
        return boxes;
    };
    return onQueue(std::move(extractor), std::move(work), none);
}

} // namespace

AccessibilityExtractor::Environment AccessibilityExtractor::standardEnvironment(
    AccessibilityBackend& backend, Logger& logger, const Clock& clock, std::function<bool()> logsExcerpts)
{
    // blockQueue sleeps the calling thread, which is the worker. fileExists uses the error_code
    // overload, so a failed check reads as false instead of throwing.
    return Environment {
        backend,
        logger,
        clock,
        std::move(logsExcerpts),
        [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); },
        [](const std::filesystem::path& path) {
            std::error_code error;
            return std::filesystem::exists(path, error);
        },
    };
}

AccessibilityExtractor::AccessibilityExtractor(Environment environment, QObject* parent)
    : QObject(parent)
    , m_queue(QStringLiteral("Sayloft.ax"))
    , m_env(std::move(environment))
{
}

AccessibilityExtractor::~AccessibilityExtractor()
{
    // Stops the worker queue at the start of destruction, before the members its work may use are
    // destroyed.
    m_queue.stop();
}

void AccessibilityExtractor::pause(double seconds) const
{
    // Without a blockQueue in the environment, pauses take no time.
    if (m_env.blockQueue) {
        m_env.blockQueue(seconds);
    }
}

void AccessibilityExtractor::setPager(std::unique_ptr<AXScrollAhead::Pager> pager)
{
    m_pager = std::move(pager);
}

void AccessibilityExtractor::trace(std::string_view line) const
{
    m_env.logger.notice(LogCategory::kAccessibility, line);
}

bool AccessibilityExtractor::logsExcerpts() const
{
    // False when no setting function was given.
    return m_env.logsExcerpts && m_env.logsExcerpts();
}

void AccessibilityExtractor::traceExcerpt(std::string_view line) const
{
    // Excerpts carry the text being read, so they are logged only while the setting allows it.
    if (logsExcerpts()) {
        trace(line);
    }
}

void AccessibilityExtractor::enableManualAccessibilityIfNeeded(
    const AXElement& app, std::int32_t pid, std::optional<std::filesystem::path> folder)
{
    // A call without a folder returns before the pid is recorded, so a later call with a folder
    // still checks it.
    if (m_manualAXEnabled.contains(pid) || !folder) {
        return;
    }
    bool found = false;
    for (const auto name : kFrameworkNames) {
        if (m_env.fileExists && m_env.fileExists(*folder / std::filesystem::path(std::string(name)))) {
            found = true;
            break;
        }
    }
    // The pid is recorded whether or not a framework was found, and even if setting the attribute
    // later fails, so each process is checked only once.
    m_manualAXEnabled.insert(pid);
    if (!found) {
        return;
    }
    // The application builds its tree lazily once asked; give it a moment before the hit test.
    if (app.setAttribute("AXManualAccessibility", AXValue(true)) == AXError::Success) {
        // Cancellation is checked after the 0.3s pause, so a cancel during the wait takes effect
        // before the hit test.
        pause(0.3);
        throwIfCancelled();
    }
}

std::optional<std::filesystem::path> AccessibilityExtractor::applicationFolder(
    std::int32_t pid, const std::filesystem::path& procRoot)
{
    // Process ids of 0 or below name no process whose executable can be looked up.
    if (pid <= 0) {
        return std::nullopt;
    }
    std::error_code error;
    // The folder comes from the procRoot/<pid>/exe link; any error reading it gives absent.
    const auto executable = std::filesystem::read_symlink(procRoot / std::to_string(pid) / "exe", error);
    if (error || !executable.has_parent_path()) {
        return std::nullopt;
    }
    return executable.parent_path();
}

std::string AccessibilityExtractor::describe(const AXElement& element) const
{
    // Both attributes are read in one request. Example outputs: "AXGroup/AXLandmarkMain", or just
    // "AXGroup" when there is no subrole.
    const auto values = AX::multiple(element, { "AXRole", "AXSubrole" });
    const auto role = AX::string(AX::find(values, "AXRole"));
    const auto subrole = AX::string(AX::find(values, "AXSubrole"));
    std::u16string out = role.value_or(u"");
    if (role && subrole) {
        out += u"/";
    }
    out += subrole.value_or(u"");
    return Unicode::toUtf8(out);
}

std::optional<AXElement> AccessibilityExtractor::hitTest(const AXElement& app, ScreenPoint point)
{
    throwIfCancelled();
    auto hit = app.elementAtPosition(point);
    // A hit test that meets an element the application replaced on the way (Evince drawing a page
    // again) fails as if the element were gone: an application that still answers is asked again.
    const bool replaced
        = !hit.ok() && hit.error() == AXError::InvalidElement && !app.isNull() && app.attribute("AXRole").ok();
    // Exactly one retry, 60ms later, with a cancellation check in between.
    if (!hit.ok() && (isWorthRetrying(hit.error()) || replaced)) {
        pause(0.06);
        throwIfCancelled();
        hit = app.elementAtPosition(point);
    }
    if (!hit.ok() || hit.value().isNull()) {
        trace("hit-test AXError " + std::to_string(code(hit.error())));
        return std::nullopt;
    }
    // Later requests to the hit element are bounded by kMessagingTimeout.
    hit.value().setMessagingTimeout(kMessagingTimeout);
    return hit.value();
}

std::vector<AXElement> AccessibilityExtractor::ancestors(const AXElement& element, int max)
{
    std::vector<AXElement> chain;
    // An empty chain for a non-positive limit or a null element.
    if (max < 1 || element.isNull()) {
        return chain;
    }
    chain.push_back(element);
    auto current = element;
    // The element itself counts toward `max`. The walk stops at the limit, at an element with no
    // parent, or at the application element, which is included.
    while (static_cast<int>(chain.size()) < max) {
        throwIfCancelled();
        const auto parent = AX::element(current, "AXParent");
        if (!parent) {
            break;
        }
        throwIfCancelled();
        chain.push_back(*parent);
        if (AX::string(*parent, "AXRole") == u"AXApplication") {
            break;
        }
        current = *parent;
    }
    return chain;
}

std::optional<AXElement> AccessibilityExtractor::contentRoot(const std::vector<AXElement>& chain)
{
    // The chain runs outward from the hit element, so the first scroll area met is the nearest
    // one.
    std::optional<AXElement> scrollArea;
    for (const auto& element : chain) {
        throwIfCancelled();
        const auto values = AX::multiple(element, { "AXRole", "AXSubrole" });
        const auto role = AX::string(AX::find(values, "AXRole"));
        const auto subrole = AX::string(AX::find(values, "AXSubrole"));
        // Landmark subroles are checked before the role, so a landmark wins over any role test
        // below.
        if (subrole && landmarkRoots().contains(*subrole)) {
            return element;
        }
        if (!role) {
            continue;
        }
        if (*role == u"AXWebArea") {
            return element;
        }
        // A sheet is read within itself: its rows on screen, then the rows each scroll brings.
        if (AXLeafWalk::tableRoles().contains(*role) && AXSheet::isSheet(element)) {
            return element;
        }
        if (*role == u"AXScrollArea" && !scrollArea) {
            scrollArea = element;
        }
        // Reaching the window ends the search with the nearest scroll area below it, or absent if
        // there was none.
        if (*role == u"AXWindow") {
            return scrollArea;
        }
    }
    // The chain ended, at the limit or at the application, without a window.
    return scrollArea;
}

AnchorRefinementHint AccessibilityExtractor::makeRefinementHint(std::u16string leafText, ScreenRect leafFrame,
    std::function<std::vector<ReadingBlock>(std::int64_t offset)> blocksFromOffset, AXElement leaf)
{
    // A QPointer lets the hint's functions, which may outlive the extractor, detect that it is
    // gone and return their defaults.
    QPointer<AccessibilityExtractor> self(this);
    return AnchorRefinementHint {
        std::move(leafText),
        leafFrame,
        [self, blocksFromOffset = std::move(blocksFromOffset)](
            std::int64_t offset) { return blocksOnQueue(self, blocksFromOffset, offset); },
        [self, leaf](std::vector<std::int64_t> offsets) { return boxesOnQueue(self, leaf, std::move(offsets)); },
    };
}

} // namespace sayloft
