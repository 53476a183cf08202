/*
 * Builds the text runs of an object whose text holds embedded-object characters, answers their
 * attributes and frames, and gathers a selection spanning nested objects. interleave() splits the
 * text into runs interned as nodes with UTF-16 bounds and bounds in the application's offset unit,
 * placed between the child objects. A run's frame comes from one range box, from the boxes of its
 * lines' first and last characters, or from the owner's extents for a run taken from its name.
 * webSelection() walks the embedded children recursively within shared budgets.
 */
#include "AtSpiHypertext.h"

#include "AtSpiAttributes.h"
#include "AtSpiText.h"
#include "AtSpiTextQueries.h"

#include <algorithm>

namespace sayloft::atspi {

namespace {

// Most UTF-16 units a web selection collects across all nested objects.
constexpr std::int64_t kMaxWebSelection = 2000000;

} // namespace

std::vector<AXNodeId> AtSpiHypertext::interleave(
    Request& r, AXNodeId id, const std::u16string& text, const std::vector<AXNodeId>& kids)
{
    const auto pieces = AtSpiText::pieces(text);
    // Embedded characters are matched to children by position only when their counts agree.
    const bool aligned = AtSpiText::embedCount(text) == static_cast<int>(kids.size());
    const auto unit = r.unit();
    // Application offsets counted on from the previous piece, not from the start each time:
    // pieces begin and end next to an embedded object, never inside a surrogate pair.
    std::int64_t counted = 0;
    std::int64_t unitsCounted = 0;
    // Example: pieces [0,3), an embed at 3, then [4,7): unitOffset(3) measures 0..3 and
    // unitOffset(4) then measures 3..4, the embed included, so each call measures only new text
    // and calls must come in increasing order.
    const auto unitOffset = [&](std::int64_t index) {
        unitsCounted += AtSpiText::length(std::u16string_view(text).substr(static_cast<std::size_t>(counted),
                                              static_cast<std::size_t>(index - counted)),
            unit);
        counted = index;
        return unitsCounted;
    };
    std::vector<AXNodeId> out;
    for (const auto& piece : pieces) {
        if (piece.isEmbed) {
            if (aligned) {
                out.push_back(kids[static_cast<std::size_t>(piece.embedIndex)]);
            }
            continue;
        }
        Node run;
        run.kind = Kind::Run;
        // The run keeps the owner's reference, so its text boxes are asked of the owner between
        // unitStart and unitEnd.
        run.ref = r.ref();
        run.owner = id;
        run.start = piece.start;
        run.end = piece.end;
        run.unitStart = unitOffset(piece.start);
        run.unitEnd = unitOffset(piece.end);
        run.text
            = text.substr(static_cast<std::size_t>(piece.start), static_cast<std::size_t>(piece.end - piece.start));
        out.push_back(m.intern(std::move(run)));
    }
    if (!aligned) {
        // The embedded objects cannot be placed in the text: list them after it.
        out.insert(out.end(), kids.begin(), kids.end());
    }
    return out;
}

AXResult<AXValue> AtSpiHypertext::readRun(
    const Node& n, AXNodeId id, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
{
    (void)id;
    // A run reads as static text without children, its character count in UTF-16 units; every
    // other attribute goes to the shared part reader.
    if (name == "AXRole") {
        return AXValue(std::u16string(u"AXStaticText"));
    }
    if (name == "AXValue") {
        return AXValue(n.text);
    }
    if (name == "AXNumberOfCharacters") {
        return AXValue(static_cast<double>(n.text.size()));
    }
    if (name == "AXChildren") {
        return AXValue(AXValue::List {});
    }
    return AtSpiAttributes(m).readPart(n, name, frame);
}

std::optional<ScreenRect> AtSpiHypertext::frameOfLines(const Node& n, const Placement& place, int timeout)
{
    // A run from the owner's name, or one with fewer lines than kLinesFramedByEnds, is framed
    // another way.
    if (n.fromName || std::count(n.text.begin(), n.text.end(), u'\n') + 1 < kLinesFramedByEnds) {
        return std::nullopt;
    }
    // Each line's first and last characters, the line breaks left out: a toolkit may give a break
    // no box, or one at the line's start.
    std::vector<std::int64_t> ends;
    const auto size = static_cast<std::int64_t>(n.text.size());
    const auto isBreak = [&n](std::int64_t i) { return n.text[static_cast<std::size_t>(i)] == u'\n'; };
    for (std::int64_t i = 0; i < size; ++i) {
        if (isBreak(i)) {
            continue;
        }
        // Example: "ab", a break, "cd" gives offsets 0 and 1 for the first line and 3 and 4 for
        // the second; a one-character line is pushed once.
        if (i == 0 || isBreak(i - 1) || i + 1 == size || isBreak(i + 1)) {
            ends.push_back(i);
        }
    }
    if (ends.empty() || ends.size() > kMaxLineEnds) {
        return std::nullopt;
    }
    const auto unit = m.unit(n.ref.bus, timeout);
    std::vector<QDBusMessage> asks;
    for (const auto local : ends) {
        // Local UTF-16 indexes are converted to the application's unit and shifted by the run's
        // start in the owner's text.
        const auto offset = n.unitStart + AtSpiText::fromUtf16(n.text, local, unit);
        asks.push_back(AtSpiMessage::method(n.ref, "org.a11y.atspi.Text", "GetCharacterExtents",
            { static_cast<int>(offset), uintArg(place.coordType) }));
    }
    std::optional<ScreenRect> united;
    for (const auto& reply : m.bus.callAll(asks, timeout)) {
        const auto box = placeOf(textExtents(reply));
        // Any failed reply gives up on the whole frame; empty boxes, such as some breaks get, are
        // left out of the union.
        if (!box.ok()) {
            return std::nullopt;
        }
        if (box.value().width() > 0 && box.value().height() > 0) {
            united = united ? united->united(box.value()) : box.value();
        }
    }
    if (!united) {
        return std::nullopt;
    }
    return place.textToScreen(*united);
}

namespace {

// A run whose frame is its range's box: neither its owner's name nor a run of many lines.
bool framedByRange(const Node& n, std::int64_t linesFramedByEnds)
{
    return !n.fromName && std::count(n.text.begin(), n.text.end(), u'\n') + 1 < linesFramedByEnds;
}

QDBusMessage rangeBox(const Node& n, const Placement& place)
{
    return AtSpiMessage::method(n.ref, "org.a11y.atspi.Text", "GetRangeExtents",
        { static_cast<int>(n.unitStart), static_cast<int>(n.unitEnd), uintArg(place.coordType) });
}

} // namespace

std::vector<std::optional<AXResult<ScreenRect>>> AtSpiHypertext::runFrames(const std::vector<Node>& runs)
{
    std::vector<std::optional<AXResult<ScreenRect>>> out(runs.size());
    std::vector<std::optional<Placement>> places(runs.size());
    std::vector<QDBusMessage> asks;
    std::vector<int> timeouts;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // Only runs framed by their range are batched; the others keep an empty slot.
        if (!framedByRange(runs[i], kLinesFramedByEnds)) {
            continue;
        }
        places[i] = m.placement(runs[i].owner);
        if (!places[i]) {
            out[i] = AXResult<ScreenRect>(AXError::NoValue);
            continue;
        }
        asks.push_back(rangeBox(runs[i], *places[i]));
        timeouts.push_back(m.timeoutMs(runs[i].owner));
    }
    const auto answers = m.bus.callAll(asks, timeouts);
    // Runs without a placement got NoValue and sent nothing, so the answers line up, in order,
    // with the runs that have a placement.
    auto next = answers.cbegin();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (places[i]) {
            out[i] = frameAnswered(runs[i], *next++, *places[i]);
        }
    }
    return out;
}

AXResult<ScreenRect> AtSpiHypertext::runFrame(const Node& n)
{
    if (framedByRange(n, kLinesFramedByEnds)) {
        // front() holds a value here: a range-framed run gets either NoValue or an answer.
        return *runFrames({ n }).front();
    }
    const int timeout = m.timeoutMs(n.owner);
    const auto place = m.placement(n.owner);
    if (!place) {
        return AXError::NoValue;
    }
    if (const auto lines = frameOfLines(n, *place, timeout)) {
        return *lines;
    }
    // When the line boxes fail: a name run asks the owner's extents, any other run the range box
    // of the whole run.
    const auto ask = n.fromName ? factMessage(n.ref, Fact::Extents, place->coordType) : rangeBox(n, *place);
    return frameAnswered(n, m.bus.call(ask, timeout), *place);
}

AXResult<ScreenRect> AtSpiHypertext::frameAnswered(const Node& n, const QDBusMessage& reply, const Placement& place)
{
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return m.failure(reply, n.ref.bus);
    }
    // A name run's answer is an object frame placed by toScreen(); a text answer is a range box
    // placed by textToScreen().
    const auto rect = placeOf(n.fromName ? AtSpiMessage::rect(AtSpiMessage::first(reply)) : textExtents(reply));
    if (!rect.ok()) {
        return rect;
    }
    return n.fromName ? place.toScreen(rect.value()) : place.textToScreen(rect.value());
}

AXResult<AXValue> AtSpiHypertext::webSelection(Request& r, AXNodeId id)
{
    std::int64_t budget = kMaxWebSelection;
    // Shared by the whole recursion and charged five per object visited, so at most 800 objects
    // are asked.
    int calls = 4000;
    auto text = selectedHypertext(r.ref(), r.timeout(), 0, budget, calls, true);
    (void)id;
    // With nothing gathered this way, the object's own plain selection is read instead.
    if (!text) {
        return AtSpiTextQueries(m).selection(r, true);
    }
    return AXValue(std::move(*text));
}

std::optional<std::u16string> AtSpiHypertext::selectedHypertext(
    const AtSpiRef& ref, int timeout, int depth, std::int64_t& budget, int& calls, bool selectedOnly)
{
    // Stops past depth 32 or when either budget is spent; the nullopt then leaves this part out of
    // the parent's text.
    if (depth > 32 || calls <= 0 || budget <= 0) {
        return std::nullopt;
    }
    calls -= 5;
    const auto answers = m.bus.callAll(
        { factMessage(ref, Fact::Text), factMessage(ref, Fact::NSelections), factMessage(ref, Fact::Selection),
            factMessage(ref, Fact::Children), AtSpiMessage::method(ref, "org.a11y.atspi.Accessible", "GetRole") },
        timeout);
    // A password field among the selected objects gives nothing, whatever its text says; nor does
    // an object that does not say what it is.
    const auto role = AtSpiMessage::first(answers[4]);
    if (answers[0].type() != QDBusMessage::ReplyMessage || !role.isValid() || AtSpiRoles::isSecure(role.toUInt())) {
        return std::nullopt;
    }
    const auto text = u16(AtSpiMessage::first(answers[0]).toString());
    const auto unit = m.unit(ref.bus, timeout);
    std::int64_t from = 0;
    std::int64_t to = static_cast<std::int64_t>(text.size());
    if (selectedOnly) {
        const auto bounds = AtSpiMessage::ints(answers[2]);
        // Without a selection, or with bounds that are not a single start and end pair, nothing is
        // selected here; the bounds may come in either order and are converted from the
        // application's unit to UTF-16 indexes.
        if (AtSpiMessage::first(answers[1]).toInt() <= 0 || bounds.size() != 2) {
            return std::nullopt;
        }
        from = AtSpiText::toUtf16(text, std::min(bounds[0], bounds[1]), unit);
        to = AtSpiText::toUtf16(text, std::max(bounds[0], bounds[1]), unit);
    }
    const auto kids = AtSpiMessage::refs(AtSpiMessage::first(answers[3]));
    const bool aligned = AtSpiText::embedCount(text) == static_cast<int>(kids.size());
    std::u16string out;
    // Embeds before the selection start are counted so embed indexes the child of the next
    // embedded character.
    int embed = static_cast<int>(std::count(text.begin(), text.begin() + from, AtSpiText::kEmbeddedObject));
    for (std::int64_t i = from; i < to && budget > 0; ++i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        if (c != AtSpiText::kEmbeddedObject) {
            out.push_back(c);
            --budget;
            continue;
        }
        if (aligned) {
            const auto& kid = kids[static_cast<std::size_t>(embed)];
            // The objects at the ends of the selection hold part of it; those inside, all of it.
            auto part = selectedHypertext(kid, timeout, depth + 1, budget, calls, true);
            // When only the selection is wanted, an embed at the first or last selected position
            // without a selection of its own is left out, while one strictly inside is read whole.
            // Example: range 4..9 with embeds at 4 and 6 reads the child at 6 whole.
            if (!part && (i > from || !selectedOnly) && (i + 1 < to || !selectedOnly)) {
                part = selectedHypertext(kid, timeout, depth + 1, budget, calls, false);
            }
            if (part) {
                out += *part;
            }
        }
        // Advanced for every embed, so it keeps pointing at the child of the next one.
        ++embed;
    }
    return out;
}

} // namespace sayloft::atspi
