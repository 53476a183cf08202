#include "extraction/AXLeafWalk.h"

#include "Clock.h"
#include "NumberConversion.h"
#include "TextBreaks.h"
#include "UnicodeText.h"
#include "extraction/AXHelpers.h"
#include "extraction/AXTableReader.h"

#include <algorithm>
#include <map>
#include <span>

namespace sayloft {

AccessibilityExtractor::Budget::Budget(
    const Clock& clock, std::int64_t nodes, std::int64_t chars, double deadline, CancellationFlag cancelled)
    : m_clock(&clock)
    , m_nodes(nodes)
    , m_chars(chars)
    , m_deadline(deadline)
    , m_cancelled(std::move(cancelled))
{
}

AccessibilityExtractor::Budget AccessibilityExtractor::Budget::forWalk(
    const Clock& clock, bool quick, double start, CancellationFlag cancelled)
{
    if (quick) {
        return Budget(clock, kQuickNodes, kQuickChars, start + kQuickSeconds, std::move(cancelled));
    }
    return Budget(clock, kMaxNodes, kMaxContinuationUTF16, start + kWalkDeadline, std::move(cancelled));
}

AccessibilityExtractor::Budget AccessibilityExtractor::Budget::forAlignment(
    const Clock& clock, double start, CancellationFlag cancelled)
{
    return Budget(clock, kAlignmentNodes, kAlignmentChars, start + kAlignmentSeconds, std::move(cancelled));
}

bool AccessibilityExtractor::Budget::spend(std::int64_t chars)
{
    m_cancelled.throwIfCancelled();
    m_nodes -= 1;
    m_chars -= chars;
    if (m_nodes < 1 || m_chars < 1) {
        m_exhausted = true;
    } else if (m_clock->now() > m_deadline) {
        m_exhausted = true;
    }
    return !m_exhausted;
}

bool AccessibilityExtractor::Budget::admits(const Leaf& leaf)
{
    // The leaf that used the budget up is still gathered, unless the walk ends before it.
    if (!m_endsBefore || !m_endsBefore(leaf)) {
        return true;
    }
    m_exhausted = true;
    m_endsBefore = {};
    return false;
}

namespace AXLeafWalk {

namespace {

const std::u16string* text(const AXValue* value)
{
    return value ? value->as<std::u16string>() : nullptr;
}

// The six attributes of one visit, read in one request by the rules of AX::multiple (a value that
// could not be read, or that the answer leaves out, is absent) but kept in place by position: the
// walk reads every node this way, so it copies no value.
class VisitValues
{
public:
    enum Index : std::size_t { Role, Subrole, Value, Children, Position, Size };

    explicit VisitValues(const AXElement& element)
        : m_answer(element.attributes(visitAttributes()))
    {
    }
    explicit VisitValues(AXResult<std::vector<AXResult<AXValue>>> answer)
        : m_answer(std::move(answer))
    {
    }

    const AXValue* operator[](Index index) const
    {
        if (!m_answer.ok() || index >= m_answer.value().size()) {
            return nullptr;
        }
        const auto& entry = m_answer.value()[index];
        return entry.ok() ? &entry.value() : nullptr;
    }

private:
    AXResult<std::vector<AXResult<AXValue>>> m_answer;
};

// What the walk asks ahead: the values of the next few siblings, and of the elements below them, a
// level at a time. A request for several elements costs the other application little more than a
// request for one, while each request waits a whole round trip; but the walk may stop at any
// element, and what it did not reach was asked for in vain, so a batch is small and the levels
// below it are asked for only while they are small and their text does not already exceed what the
// walk may still read. No more elements are held ahead than the walk may still visit, so that the
// node allowance also bounds what is asked for in vain.
constexpr std::size_t kSiblingBatch = 8;
constexpr std::size_t kMaxLevelSize = 24;
constexpr int kMaxLevelsAhead = 4;
// The cells of a batch of a table's rows, and what the cells hold, are read whole by the walk: a
// sheet's screenful of rows has a dozen cells or more each, which one by one cost a round trip per
// cell and per row.
constexpr std::size_t kMaxTableLevelSize = kSiblingBatch * 64;

// The visit values asked for ahead of the walk, until it takes them.
class VisitsAhead
{
public:
    // The values of `element`: those asked for ahead, else asked for now.
    VisitValues take(const AXElement& element)
    {
        const auto found = m_values.find(key(element));
        if (found == m_values.end()) {
            return VisitValues(element);
        }
        VisitValues values = std::move(found->second);
        m_values.erase(found);
        return values;
    }

    // Asks for the values of `elements`, then of their children the walk would enter, and so on a
    // level at a time, within the limits above.
    void askAhead(std::vector<AXElement> level, const Budget& budget)
    {
        std::int64_t leafText = 0;
        for (int depth = 0; !level.empty() && depth <= kMaxLevelsAhead; ++depth) {
            std::erase_if(level, [this](const AXElement& element) { return m_values.contains(key(element)); });
            const auto room = static_cast<std::size_t>(
                std::max<std::int64_t>(0, budget.nodes() - static_cast<std::int64_t>(m_values.size())));
            const bool cut = level.size() > room;
            level.resize(std::min(level.size(), room));
            if (level.empty()) {
                return;
            }
            auto answers = attributesOfEach(level, visitAttributes());
            std::vector<AXElement> below;
            bool rowsOrCells = true;
            for (std::size_t i = 0; i < level.size(); ++i) {
                VisitValues values(std::move(answers[i]));
                const auto* role = text(values[VisitValues::Role]);
                rowsOrCells = rowsOrCells && role && (*role == u"AXRow" || *role == u"AXCell");
                if (role && *role == u"AXStaticText") {
                    const auto* value = text(values[VisitValues::Value]);
                    leafText += value ? UTF16Text::length(*value) : 0;
                } else if (role && !skipRoles().contains(*role) && !tableRoles().contains(*role)) {
                    const auto children = AX::elements(values[VisitValues::Children]);
                    below.insert(below.end(), children.begin(), children.end());
                }
                m_values.insert_or_assign(key(level[i]), std::move(values));
            }
            if (cut || below.size() > (rowsOrCells ? kMaxTableLevelSize : kMaxLevelSize)
                || leafText >= budget.chars()) {
                return;
            }
            level = std::move(below);
        }
    }

private:
    using Key = std::pair<const AccessibilityBackend*, AXNodeId>;
    static Key key(const AXElement& element) { return { element.backend(), element.node() }; }

    std::map<Key, VisitValues> m_values;
};

void collectVisited(const AccessibilityExtractor& extractor, const AXElement& element, const VisitValues& values,
    std::vector<Leaf>& into, Budget& budget, Visit visit, VisitsAhead& ahead);

// Visits the elements in order as collect() does, asking for their values ahead a batch at a
// time, until the budget is spent; the leaves of the i-th element go to `into(i)`.
template <typename Into>
void collectEach(const AccessibilityExtractor& extractor, std::span<const AXElement> elements, Into into,
    Budget& budget, Visit visit, VisitsAhead& ahead)
{
    for (std::size_t first = 0; first < elements.size() && !budget.isExhausted(); first += kSiblingBatch) {
        const auto batch = elements.subspan(first, std::min(kSiblingBatch, elements.size() - first));
        ahead.askAhead(std::vector<AXElement>(batch.begin(), batch.end()), budget);
        for (std::size_t i = 0; i < batch.size() && !budget.isExhausted(); ++i) {
            collectVisited(extractor, batch[i], ahead.take(batch[i]), into(first + i), budget, visit, ahead);
        }
    }
}

// Where collectEach() puts every element's leaves: in one list.
auto allInto(std::vector<Leaf>& leaves)
{
    return [&leaves](std::size_t) -> std::vector<Leaf>& { return leaves; };
}

} // namespace

std::u16string leadingCharacters(std::u16string_view text, int count)
{
    TextBreaks characters(BreakKind::Grapheme, text);
    std::int64_t end = characters.first();
    for (int i = 0; i < count && end != TextBreaks::kDone && end < UTF16Text::length(text); ++i) {
        end = characters.next();
    }
    if (end == TextBreaks::kDone) {
        end = UTF16Text::length(text);
    }
    return std::u16string(text.substr(0, static_cast<std::size_t>(end)));
}

const std::set<std::u16string, std::less<>>& skipRoles()
{
    static const std::set<std::u16string, std::less<>> roles { u"AXButton", u"AXMenuButton", u"AXPopUpButton",
        u"AXCheckBox", u"AXRadioButton", u"AXSlider", u"AXScrollBar", u"AXToolbar", u"AXMenuBar", u"AXMenu",
        u"AXMenuItem", u"AXTextField", u"AXComboBox", u"AXSearchField", u"AXIncrementor", u"AXDisclosureTriangle",
        u"AXImage", u"AXSecureTextField", u"AXTabGroup", u"AXSplitter", u"AXTextArea", u"AXHelpTag", u"AXPopover" };
    return roles;
}

const std::set<std::u16string, std::less<>>& skipSubroles()
{
    static const std::set<std::u16string, std::less<>> subroles { u"AXLandmarkNavigation", u"AXLandmarkBanner",
        u"AXLandmarkContentInfo", u"AXLandmarkSearch", u"AXLandmarkComplementary", u"AXSecureTextField",
        u"AXApplicationStatus", u"AXApplicationTimer", u"AXApplicationMarquee" };
    return subroles;
}

const std::set<std::u16string, std::less<>>& tableRoles()
{
    static const std::set<std::u16string, std::less<>> roles { u"AXTable", u"AXGrid" };
    return roles;
}

const std::vector<std::string>& visitAttributes()
{
    static const std::vector<std::string> names { "AXRole", "AXSubrole", "AXValue", "AXChildren", "AXPosition",
        "AXSize" };
    return names;
}

bool isHairline(const ScreenRect& frame)
{
    return frame.width() <= 2 || frame.height() <= 2;
}

bool repeatsLast(const std::vector<Leaf>& leaves, const Leaf& leaf)
{
    if (leaves.empty()) {
        return false;
    }
    const auto& last = leaves.back();
    if (last.text != leaf.text || !last.frame || !leaf.frame) {
        return false;
    }
    return last.frame->verticalOverlap(*leaf.frame) > 0 || std::abs(last.frame->minY() - leaf.frame->minY()) < 2;
}

std::string excerptLine(const std::u16string& text, const std::optional<ScreenRect>& frame)
{
    std::string line = "leaf \"" + Unicode::toUtf8(leadingCharacters(text, 30)) + "\" frame=";
    if (!frame) {
        return line + "nil";
    }
    const auto whole = [](double v) { return std::to_string(saturatingInt(v)); };
    return line + whole(frame->minX()) + "," + whole(frame->minY()) + " " + whole(frame->width()) + "\u00D7"
        + whole(frame->height());
}

void collect(const AccessibilityExtractor& extractor, const AXElement& element, std::vector<Leaf>& into, Budget& budget,
    Visit visit)
{
    if (budget.isExhausted()) {
        return;
    }
    VisitsAhead ahead;
    collectVisited(extractor, element, VisitValues(element), into, budget, visit, ahead);
}

namespace {

void collectVisited(const AccessibilityExtractor& extractor, const AXElement& element, const VisitValues& values,
    std::vector<Leaf>& into, Budget& budget, Visit visit, VisitsAhead& ahead)
{
    const auto* roleText = text(values[VisitValues::Role]);
    const std::u16string_view role = roleText ? std::u16string_view(*roleText) : std::u16string_view();
    const auto* subrole = text(values[VisitValues::Subrole]);

    // A password field is never read, nor what it holds: not as the walk's own root, nor as a
    // table's cell, whichever element the reading started from.
    if (role == u"AXSecureTextField" || (subrole && *subrole == u"AXSecureTextField")) {
        budget.spend(0);
        return;
    }
    if (!visit.isRoot) {
        if (skipRoles().contains(role)) {
            budget.spend(0);
            return;
        }
        if (visit.skipLandmarks && subrole && skipSubroles().contains(*subrole)) {
            budget.spend(0);
            return;
        }
        if (tableRoles().contains(role)) {
            // The walk's end is told of the table as one of its rows, not of the texts of its cells,
            // which are no paragraphs of the reading.
            if (!budget.admits(Leaf { element, {}, std::nullopt, visit.inHeading, true })) {
                return;
            }
            auto end = budget.takeEnd();
            auto rows = AXTableReader::tableLeaves(extractor, element, std::nullopt, budget);
            budget.setEnd(std::move(end));
            if (rows) {
                into.insert(into.end(), std::make_move_iterator(rows->begin()), std::make_move_iterator(rows->end()));
                return;
            }
        }
    }

    if (role == u"AXStaticText") {
        const auto* value = text(values[VisitValues::Value]);
        Leaf leaf { element, value ? *value : std::u16string(), std::nullopt, visit.inHeading, false };
        // The leaf that uses the budget up still counts: it was read in full.
        budget.spend(UTF16Text::length(leaf.text));
        leaf.frame = AX::frame(values[VisitValues::Position], values[VisitValues::Size]);
        if (extractor.logsExcerpts()) {
            extractor.trace(excerptLine(leaf.text, leaf.frame));
        }
        if (leaf.frame && isHairline(*leaf.frame)) {
            return;
        }
        if (Unicode::trimWhitespaceAndNewlines(leaf.text).empty()) {
            return;
        }
        if (repeatsLast(into, leaf) || !budget.admits(leaf)) {
            return;
        }
        into.push_back(std::move(leaf));
        return;
    }

    if (!budget.spend(0)) {
        return;
    }
    const Visit below { visit.inHeading || role == u"AXHeading", false, visit.skipLandmarks };
    collectEach(extractor, AX::elements(values[VisitValues::Children]), allInto(into), budget, below, ahead);
}

} // namespace

std::vector<std::vector<Leaf>> collectApart(const AccessibilityExtractor& extractor,
    const std::vector<AXElement>& roots, Budget& budget, Visit visit, std::size_t* whole)
{
    std::vector<std::vector<Leaf>> out(roots.size());
    VisitsAhead ahead;
    std::size_t begun = 0;
    collectEach(
        extractor, roots,
        [&out, &begun](std::size_t i) -> std::vector<Leaf>& {
            begun = i + 1;
            return out[i];
        },
        budget, visit, ahead);
    if (whole) {
        // The walk stops right after the visit that spent the budget: the root it was in may have
        // lost leaves. A walk whose budget was spent before it began gathered no root.
        *whole = !budget.isExhausted() ? roots.size() : (begun > 0 ? begun - 1 : 0);
    }
    return out;
}

void forwardWalk(const AccessibilityExtractor& extractor, const AXElement& from, const AXElement& root,
    std::vector<Leaf>& into, Budget& budget)
{
    static constexpr int kMaxLevels = 80;
    if (from == root) {
        return;
    }
    auto current = from;
    VisitsAhead ahead;
    for (int level = 0; level < kMaxLevels; ++level) {
        const auto parent = AX::element(current, "AXParent");
        if (!parent) {
            return;
        }
        const auto siblings = AX::children(*parent);
        const auto at = std::find(siblings.begin(), siblings.end(), current);
        if (at != siblings.end() && std::next(at) != siblings.end()) {
            const Visit visit { AX::string(*parent, "AXRole") == u"AXHeading", false, true };
            const auto following = static_cast<std::size_t>(std::distance(siblings.begin(), std::next(at)));
            collectEach(extractor, std::span<const AXElement>(siblings).subspan(following), allInto(into), budget,
                visit, ahead);
            if (budget.isExhausted()) {
                return;
            }
        }
        if (*parent == root) {
            return;
        }
        current = *parent;
    }
}

} // namespace AXLeafWalk
} // namespace sayloft
