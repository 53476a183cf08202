#include "extraction/AXTextAtPointer.h"

#include "Clock.h"
#include "ReadingRecords.h"
#include "ax/AccessibilityBackend.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXLeafReading.h"
#include "extraction/AXLeafWalk.h"
#include "extraction/AXSheet.h"
#include "extraction/AXTextView.h"
#include "extraction/AccessibilityExtractor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sayloft {

namespace AXTextAtPointer {

namespace {

// Sets the extractor's quick-walk flag and cancellation flag for one extraction and clears them on
// every way out of it, a throw included.
class WalkScope
{
public:
    WalkScope(AccessibilityExtractor& extractor, bool quick, CancellationFlag cancelled)
        : m_extractor(extractor)
    {
        m_extractor.setQuickWalk(quick);
        m_extractor.setCancellation(std::move(cancelled));
    }
    ~WalkScope()
    {
        m_extractor.setQuickWalk(false);
        m_extractor.setCancellation({});
    }
    WalkScope(const WalkScope&) = delete;
    WalkScope& operator=(const WalkScope&) = delete;

private:
    AccessibilityExtractor& m_extractor;
};

std::size_t firstOf(const std::vector<AXElement>& chain, int count)
{
    return std::min(chain.size(), static_cast<std::size_t>(count));
}

// The roles of the chain's elements from the hit outward, up to and including the innermost web
// area; all of them when there is none.
std::vector<std::u16string> rolesUpToWebArea(const std::vector<AXElement>& chain)
{
    std::vector<std::u16string> roles;
    for (const auto& element : chain) {
        roles.push_back(AX::string(element, "AXRole").value_or(u""));
        if (roles.back() == u"AXWebArea") {
            break;
        }
    }
    return roles;
}

bool isEditableRole(std::u16string_view role)
{
    return role == u"AXTextArea" || role == u"AXTextField";
}

// Whether the chain element at `index` may be read as a text view. Inside a web document (the
// element is the innermost web area or lies below it) only the page's editable texts are: its
// static texts, paragraphs, headings and the document itself are leaves of the walk, which reads
// on through the page and reads its tables by rows.
bool mayBeTextView(const std::vector<std::u16string>& roles, std::size_t index)
{
    const bool inWebDocument = !roles.empty() && roles.back() == u"AXWebArea" && index < roles.size();
    return !inWebDocument || isEditableRole(roles[index]);
}

// How many elements of the chain, from the hit outward, are a cell of a sheet or lie inside one: a
// sheet's cell is read on through the sheet's rows by the walk, never alone as a text view. None
// when the chain holds no cell, or the table around the first cell is no sheet (one request).
std::size_t insideSheetCell(const std::vector<AXElement>& chain, const std::vector<std::u16string>& roles)
{
    const auto cell = std::find(roles.begin(), roles.end(), u"AXCell");
    if (cell == roles.end()) {
        return 0;
    }
    const auto table = std::find_if(
        cell, roles.end(), [](const std::u16string& role) { return AXLeafWalk::tableRoles().contains(role); });
    if (table == roles.end() || !AXSheet::isSheet(chain[static_cast<std::size_t>(table - roles.begin())])) {
        return 0;
    }
    return static_cast<std::size_t>(cell - roles.begin()) + 1;
}

bool isEditableText(const AXElement& element)
{
    return isEditableRole(AX::string(element, "AXRole").value_or(u""));
}

// Walks a chain started with `ancestors` on up to `max` elements, unless it already ended.
void extendChain(AccessibilityExtractor& extractor, std::vector<AXElement>& chain, int max)
{
    if (chain.empty() || static_cast<int>(chain.size()) >= max || chain.size() < static_cast<std::size_t>(kSecureTested)
        || AX::string(chain.back(), "AXRole") == u"AXApplication") {
        return;
    }
    const auto rest = extractor.ancestors(chain.back(), max - static_cast<int>(chain.size()) + 1);
    chain.insert(chain.end(), rest.begin() + 1, rest.end());
}

// A text view under the pointer that could not tell the pointed character is still read, as one
// leaf, rather than left to the recognition of the window around it.
std::optional<AXCursorResult> viewWithoutPosition(
    AccessibilityExtractor& extractor, const std::vector<AXElement>& views, ScreenPoint point)
{
    for (const auto& view : views) {
        extractor.throwIfCancelled();
        if (auto result = AXLeafReading::readViewAsLeaf(extractor, view, point)) {
            return result;
        }
    }
    return std::nullopt;
}

// A web document that a browser shows before it has built its objects: marked busy, or with no
// objects at all under it. Firefox draws a new page first and meanwhile answers at any point of it
// with a document that has no children, whose own text may still be the last page's.
bool isUnbuiltDocument(const AXElement& element)
{
    if (AX::string(element, "AXRole") != u"AXWebArea") {
        return false;
    }
    const auto busy = element.attribute("AXElementBusy");
    const auto* isBusy = busy.ok() ? busy.value().as<bool>() : nullptr;
    return (isBusy && *isBusy) || AX::children(element).empty();
}

// The element at the pointer once the page's document there has its objects: asked again while it
// has none, for kDocumentWait seconds at most. Absent when the time runs out: the document's own
// text may be the last page's, and the window's image shows what is on screen. Throws
// TaskCancelled when the reading is given up meanwhile.
std::optional<AXElement> hitInBuiltDocument(
    AccessibilityExtractor& extractor, const AXElement& app, ScreenPoint point, AXElement hit)
{
    if (!isUnbuiltDocument(hit)) {
        return hit;
    }
    extractor.trace("cursor: the page's document has no objects yet");
    const double deadline = extractor.clock().now() + kDocumentWait;
    for (int poll = 0; poll < kDocumentPolls && extractor.clock().now() < deadline; ++poll) {
        extractor.cancellation().throwIfCancelled();
        extractor.pause(kDocumentPoll);
        extractor.cancellation().throwIfCancelled();
        if (auto again = extractor.hitTest(app, point)) {
            hit = std::move(*again);
            if (!isUnbuiltDocument(hit)) {
                extractor.trace("cursor: the page's document was built after " + std::to_string(poll + 1) + " waits");
                return hit;
            }
        }
    }
    extractor.trace("cursor: the page's document stayed without objects");
    return std::nullopt;
}

} // namespace

std::optional<AXCursorResult> extract(AccessibilityExtractor& extractor, std::int32_t pid, ScreenPoint point,
    std::optional<std::filesystem::path> folder, bool quick, CancellationFlag cancelled)
{
    WalkScope scope(extractor, quick, std::move(cancelled));
    const auto app = extractor.backend().applicationElement(pid);
    app.setMessagingTimeout(AccessibilityExtractor::kMessagingTimeout);
    extractor.enableManualAccessibilityIfNeeded(app, pid, std::move(folder));

    auto hit = extractor.hitTest(app, point);
    if (!hit) {
        extractor.trace("cursor: hit-test failed");
        return std::nullopt;
    }
    hit = hitInBuiltDocument(extractor, app, point, std::move(*hit));
    if (!hit) {
        return std::nullopt;
    }
    // Only the first elements are walked before an editable text under the pointer is tried: most
    // lookups end there, and a deep toolkit tree costs one round trip per level.
    auto chain = extractor.ancestors(*hit, kSecureTested);
    std::string described;
    for (std::size_t i = 0; i < firstOf(chain, kChainTraced); ++i) {
        described += (i == 0 ? "" : " < ") + extractor.describe(chain[i]);
    }
    extractor.trace("cursor: hit chain = " + described);

    for (std::size_t i = 0; i < firstOf(chain, kSecureTested); ++i) {
        extractor.throwIfCancelled();
        if (AX::isSecure(chain[i])) {
            throw ReadingError(ReadingError::Kind::SecureField);
        }
    }

    // Each element is tried once per lookup: a view that does not answer costs its time-out every
    // time it is asked.
    std::vector<AXElement> tried;
    // Text views under the pointer that named no character there, in the order tried.
    std::vector<AXElement> withoutPosition;
    const auto readView = [&extractor, &withoutPosition, point](const AXElement& view) {
        extractor.throwIfCancelled();
        auto miss = AXTextView::Miss::Other;
        auto result = AXTextView::read(extractor, view, point, &miss);
        if (!result && miss == AXTextView::Miss::NoPosition) {
            withoutPosition.push_back(view);
        }
        // Read by any other way (the view as one leaf, the window's image), a terminal's filler
        // rows would give its text from the start, or the pager's prompt.
        if (miss == AXTextView::Miss::PastTheText) {
            throw ReadingError(ReadingError::Kind::NoReadableTextNearCursor);
        }
        return result;
    };
    // An editable text is a text view wherever it lies, so it is tried as the walk below would try it first.
    if (isEditableText(chain.front())) {
        tried.push_back(chain.front());
        if (auto result = readView(chain.front())) {
            return result;
        }
    }
    extendChain(extractor, chain, kChainLength);
    extractor.throwIfCancelled();
    const auto roles = rolesUpToWebArea(chain);
    const auto sheetCell = insideSheetCell(chain, roles);
    for (std::size_t i = 0; i < firstOf(chain, kTextViewCandidates); ++i) {
        if (!mayBeTextView(roles, i) || (i < sheetCell && !isEditableRole(roles[i]))
            || std::find(tried.begin(), tried.end(), chain[i]) != tried.end()) {
            continue;
        }
        tried.push_back(chain[i]);
        if (auto result = readView(chain[i])) {
            return result;
        }
    }
    for (std::size_t i = 0; i < firstOf(chain, kTextAreaParents); ++i) {
        extractor.throwIfCancelled();
        const auto children = AX::children(chain[i]);
        const auto count = std::min(children.size(), static_cast<std::size_t>(kTextAreaChildren));
        for (std::size_t c = 0; c < count; ++c) {
            if (std::find(tried.begin(), tried.end(), children[c]) != tried.end()
                || AX::string(children[c], "AXRole") != u"AXTextArea") {
                continue;
            }
            if (auto result = readView(children[c])) {
                return result;
            }
        }
    }

    const auto root = extractor.contentRoot(chain);
    if (!root) {
        extractor.trace("cursor: no content root");
        return viewWithoutPosition(extractor, withoutPosition, point);
    }
    extractor.trace("cursor: leaf walk under " + extractor.describe(*root));
    auto result = AXLeafReading::readLeaves(extractor, *hit, chain, *root, point);
    if (!result) {
        extractor.trace("cursor: leaf walk found nothing");
        return viewWithoutPosition(extractor, withoutPosition, point);
    }
    extractor.trace("cursor: leaf walk ok, " + std::to_string(result->blocks.size()) + " blocks, precision "
        + std::string(toString(result->precision)));
    return result;
}

} // namespace AXTextAtPointer

std::optional<AXCursorResult> AccessibilityExtractor::extractAtCursor(std::int32_t pid, ScreenPoint point,
    std::optional<std::filesystem::path> folder, bool quick, CancellationFlag cancelled)
{
    return AXTextAtPointer::extract(*this, pid, point, std::move(folder), quick, std::move(cancelled));
}

} // namespace sayloft
