#include "extraction/AXLeafWalk.h"

#include "extraction/AXHelpers.h"
#include "extraction/AXTableReader.h"
#include "Clock.h"
#include "NumberConversion.h"
#include "TextBreaks.h"
#include "UnicodeText.h"

#include <algorithm>

namespace sayloft {

AccessibilityExtractor::Budget::Budget(const Clock& clock, std::int64_t nodes, std::int64_t chars, double deadline)
    : m_clock(&clock)
    , m_nodes(nodes)
    , m_chars(chars)
    , m_deadline(deadline)
{
}

AccessibilityExtractor::Budget AccessibilityExtractor::Budget::forWalk(const Clock& clock, bool quick, double start)
{
    if (quick) {
        return Budget(clock, kQuickNodes, kQuickChars, start + kQuickSeconds);
    }
    return Budget(clock, kMaxNodes, kMaxContinuationUTF16, start + kWalkDeadline);
}

AccessibilityExtractor::Budget AccessibilityExtractor::Budget::forAlignment(const Clock& clock, double start)
{
    return Budget(clock, kAlignmentNodes, kAlignmentChars, start + kAlignmentSeconds);
}

bool AccessibilityExtractor::Budget::spend(std::int64_t chars)
{
    m_nodes -= 1;
    m_chars -= chars;
    if (m_nodes < 1 || m_chars < 1) {
        m_exhausted = true;
    } else if (m_clock->now() > m_deadline) {
        m_exhausted = true;
    }
    return !m_exhausted;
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
    const VisitValues values(element);
    const auto* roleText = text(values[VisitValues::Role]);
    const std::u16string_view role = roleText ? std::u16string_view(*roleText) : std::u16string_view();
    const auto* subrole = text(values[VisitValues::Subrole]);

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
            if (auto rows = AXTableReader::tableLeaves(extractor, element, std::nullopt, budget)) {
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
        if (repeatsLast(into, leaf)) {
            return;
        }
        into.push_back(std::move(leaf));
        return;
    }

    if (!budget.spend(0)) {
        return;
    }
    const Visit below { visit.inHeading || role == u"AXHeading", false, visit.skipLandmarks };
    for (const auto& child : AX::elements(values[VisitValues::Children])) {
        collect(extractor, child, into, budget, below);
        if (budget.isExhausted()) {
            return;
        }
    }
}

void forwardWalk(const AccessibilityExtractor& extractor, const AXElement& from, const AXElement& root,
    std::vector<Leaf>& into, Budget& budget)
{
    static constexpr int kMaxLevels = 80;
    if (from == root) {
        return;
    }
    auto current = from;
    for (int level = 0; level < kMaxLevels; ++level) {
        const auto parent = AX::element(current, "AXParent");
        if (!parent) {
            return;
        }
        const auto siblings = AX::children(*parent);
        const auto at = std::find(siblings.begin(), siblings.end(), current);
        if (at != siblings.end() && std::next(at) != siblings.end()) {
            const Visit visit { AX::string(*parent, "AXRole") == u"AXHeading", false, true };
            for (auto it = std::next(at); it != siblings.end(); ++it) {
                collect(extractor, *it, into, budget, visit);
                if (budget.isExhausted()) {
                    return;
                }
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
