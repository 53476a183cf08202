/*
 * Answers text questions over the AT-SPI Text interface: the selection or caret, the visible
 * range, the string and screen bounds of a range, the character at a point, and line numbers and
 * line ranges. Ranges come in and go out in UTF-16 units; the AtSpiText conversions turn them into
 * the application's own offsets (code points or UTF-16) and back. A TextTarget names either an
 * object's whole text or a run of its owner's text; a run carries its text and its first and end
 * offsets in the owner's text, and is answered from that text where it can be. A point is found by
 * asking the toolkit (GetOffsetAtPoint) and checking the named character's box, else by a search
 * over character boxes under the target's time-out; the offset found is remembered through the
 * back end for the next question at that point.
 */
#include "AtSpiTextQueries.h"

#include "Clock.h"
#include "UTF16Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sayloft::atspi {

namespace {

constexpr std::uint32_t kLineStart = 5; // text boundary: start of a line
// Caps how many lines lines() walks, each line being one round trip.
constexpr int kMaxLines = 20000;

} // namespace

// Only the first selection's two bounds are used, ordered low to high, since an application may
// give the end before the start.
AXResult<AXValue> AtSpiTextQueries::selection(Request& r, bool wantText)
{
    auto text = r.text();
    if (!text.ok()) {
        return text.error();
    }
    const auto unit = r.unit();
    const auto& t = text.value();
    auto count = r.value(Fact::NSelections);
    const auto bounds = AtSpiMessage::ints(r.fact(Fact::Selection));
    // Without a positive selection count and exactly two bounds there is no selection: the text
    // asked for is then empty, and the range asked for is the caret's.
    if (count.ok() && count.value().toInt() > 0 && bounds.size() == 2) {
        const auto a = AtSpiText::toUtf16(t, std::min(bounds[0], bounds[1]), unit);
        const auto b = AtSpiText::toUtf16(t, std::max(bounds[0], bounds[1]), unit);
        if (wantText) {
            // toUtf16 never decreases as the offset grows, so b - a is never negative; with code
            // points, bounds {7, 3} over text with one surrogate pair before offset 3 give a = 4,
            // b = 8.
            return AXValue(t.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a)));
        }
        return AXValue(Utf16Range { a, b - a });
    }
    if (wantText) {
        return AXValue(std::u16string());
    }
    auto caret = r.value(Fact::Caret);
    if (!caret.ok()) {
        return caret.error();
    }
    // A negative caret means the object has none.
    const int at = caret.value().toInt();
    if (at < 0) {
        return AXError::NoValue;
    }
    return AXValue(Utf16Range { AtSpiText::toUtf16(t, at, unit), 0 });
}

// The text's first and last characters on screen, found at points just inside the frame's top left
// and bottom right corners.
AXResult<AXValue> AtSpiTextQueries::visibleRange(Request& r)
{
    auto e = r.extents();
    auto t = r.text();
    if (!e.ok()) {
        return e.error();
    }
    if (!t.ok()) {
        return t.error();
    }
    const auto& f = e.value();
    const ScreenPoint topLeft { f.minX() + 1, f.minY() + 1 };
    const ScreenPoint bottomRight { f.maxX() - 2, f.maxY() - 2 };
    int first = -1;
    int last = -1;
    // A toolkit that does not answer points is searched by character boxes, once per corner;
    // otherwise both corners are asked in one round trip, in the coordinates the placement names.
    if (!m.answersPoints(r.ref().bus, r.timeout())) {
        TextTarget target { m.object(r.ref()), r.ref(), r.timeout(), r.unit(), nullptr };
        first = offsetFromBoxes(target, topLeft).value_or(-1);
        last = offsetFromBoxes(target, bottomRight).value_or(-1);
    } else if (const auto& place = r.placement()) {
        const auto a = place->fromScreen(topLeft);
        const auto b = place->fromScreen(bottomRight);
        const auto answers
            = m.bus.callAll({ AtSpiMessage::method(r.ref(), "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                  { saturatedInt(a.x), saturatedInt(a.y), uintArg(place->coordType) }),
                                AtSpiMessage::method(r.ref(), "org.a11y.atspi.Text", "GetOffsetAtPoint",
                                    { saturatedInt(b.x), saturatedInt(b.y), uintArg(place->coordType) }) },
                r.timeout());
        first = AtSpiMessage::first(answers[0]).toInt();
        last = AtSpiMessage::first(answers[1]).toInt();
    }
    // A corner with no character (-1) stands for the text's start or end, so the whole text counts
    // as visible when no answer came, or when the object has no placement.
    const auto unit = r.unit();
    const auto& text = t.value();
    const auto a = AtSpiText::toUtf16(text, std::max(0, first), unit);
    // The range ends after the last character, whose UTF-16 length is added: a last character that
    // is a surrogate pair starting at index 10 gives b = 12.
    auto b = last < 0 ? static_cast<std::int64_t>(text.size()) : AtSpiText::toUtf16(text, last, unit);
    if (b < static_cast<std::int64_t>(text.size())) {
        b += UTF16Text::codePointLength(text, b);
    }
    return AXValue(Utf16Range { a, std::max<std::int64_t>(0, b - a) });
}

// The text of a UTF-16 range: a negative or not-found range is IllegalArgument, and so is one that
// runs past the text's end.
AXResult<AXValue> AtSpiTextQueries::stringForRange(const TextTarget& t, Utf16Range range)
{
    if (!range.isFound() || range.location < 0 || range.length < 0) {
        return AXError::IllegalArgument;
    }
    // A run answers from its own text, with no round trip.
    if (t.run) {
        if (range.end() > static_cast<std::int64_t>(t.run->text.size())) {
            return AXError::IllegalArgument;
        }
        return AXValue(
            t.run->text.substr(static_cast<std::size_t>(range.location), static_cast<std::size_t>(range.length)));
    }
    // A character is never more than two UTF-16 units and never less than one: the text up to
    // the range's end in UTF-16 units holds the whole range in either unit.
    const bool utf16 = t.unit == AtSpiOffsetUnit::Utf16;
    // With UTF-16 offsets the range's location is already the application's start; with code
    // points its offset is not known, so the text is read from 0.
    const auto from = utf16 ? range.location : 0;
    const auto reply
        = m.bus.call(AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText",
                         { static_cast<int>(from),
                             static_cast<int>(std::min<std::int64_t>(range.end(), std::numeric_limits<int>::max())) }),
            t.timeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return m.failure(reply, t.ref.bus);
    }
    const auto text = u16(AtSpiMessage::first(reply).toString());
    // With code points, range {4, 3} asks GetText(0, 7), which gives 7 to 14 units, and takes
    // units 4 to 6 of it.
    const auto local = range.location - from;
    if (local + range.length > static_cast<std::int64_t>(text.size())) {
        return AXError::IllegalArgument;
    }
    return AXValue(text.substr(static_cast<std::size_t>(local), static_cast<std::size_t>(range.length)));
}

// The application offsets [a, b) of a UTF-16 range. For a run they are counted within the run's
// text and then moved by its start in the owner's text.
AXResult<std::pair<std::int64_t, std::int64_t>> AtSpiTextQueries::unitRange(const TextTarget& t, Utf16Range range)
{
    if (t.run) {
        const auto& text = t.run->text;
        if (range.end() > static_cast<std::int64_t>(text.size())) {
            return AXError::IllegalArgument;
        }
        const auto a = AtSpiText::fromUtf16(text, range.location, t.unit);
        auto b = AtSpiText::fromUtf16(text, range.end(), t.unit);
        if (range.length > 0 && b == a) {
            b = a + 1; // a range inside one surrogate pair covers its character
        }
        return std::pair { t.run->unitStart + a, t.run->unitStart + b };
    }
    // UTF-16 offsets need no text to convert.
    if (t.unit == AtSpiOffsetUnit::Utf16) {
        return std::pair { range.location, range.end() };
    }
    // Code-point offsets are counted over the text read from 0, enough of it to hold the range's
    // end in UTF-16 units.
    const auto reply = m.bus.call(
        AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText",
            { 0, static_cast<int>(std::min<std::int64_t>(range.end() + 1, std::numeric_limits<int>::max())) }),
        t.timeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return m.failure(reply, t.ref.bus);
    }
    const auto text = u16(AtSpiMessage::first(reply).toString());
    if (range.end() > static_cast<std::int64_t>(text.size())) {
        return AXError::IllegalArgument;
    }
    auto a = AtSpiText::fromUtf16(text, range.location, t.unit);
    auto b = AtSpiText::fromUtf16(text, range.end(), t.unit);
    if (range.length > 0 && b == a) {
        b = a + 1; // a range inside one surrogate pair covers its character
    }
    return std::pair { a, b };
}

// The screen frame of a UTF-16 range: a range of at most one character is asked as a character's
// extents, a longer one as range extents, either in one round trip.
AXResult<AXValue> AtSpiTextQueries::boundsForRange(const TextTarget& t, Utf16Range range)
{
    if (!range.isFound() || range.location < 0 || range.length < 0) {
        return AXError::IllegalArgument;
    }
    auto units = unitRange(t, range);
    if (!units.ok()) {
        return units.error();
    }
    const auto [a, b] = units.value();
    const auto place = m.placement(t.node);
    if (!place) {
        return AXError::NoValue; // placed in a window that cannot be found on screen
    }
    QDBusMessage ask = b - a <= 1 ? AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetCharacterExtents",
                           { static_cast<int>(a), uintArg(place->coordType) })
                                  : AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetRangeExtents",
                                      { static_cast<int>(a), static_cast<int>(b), uintArg(place->coordType) });
    const auto reply = m.bus.call(ask, t.timeout);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return m.failure(reply, t.ref.bus);
    }
    const auto rect = placeOf(textExtents(reply));
    if (!rect.ok()) {
        return rect.error();
    }
    const auto f = place->textToScreen(rect.value());
    // An empty range answers as a caret: a box of no width at the left edge of the character at
    // its location, with that character's height.
    if (range.length == 0) {
        return AXValue(ScreenRect(f.minX(), f.minY(), 0, f.height()));
    }
    return AXValue(f);
}

// The character at a screen point as a UTF-16 range of one character; NoValue when no character is
// drawn there.
AXResult<AXValue> AtSpiTextQueries::rangeForPosition(const TextTarget& t, ScreenPoint point)
{
    int offset = -1;
    if (!m.answersPoints(t.ref.bus, t.timeout)) {
        if (t.run) {
            return AXError::NoValue; // its owner's whole text is read instead
        }
        offset = offsetFromBoxes(t, point).value_or(-1);
    } else {
        if (!m.placement(t.node)) {
            return AXError::NoValue; // placed in a window that cannot be found on screen
        }
        // A run is a part of its owner's text that was found at the point by its frame.
        offset = offsetDrawnAt(t, point, t.run != nullptr);
    }
    if (offset < 0) {
        return AXError::NoValue;
    }
    // The point must fall within the run's own part of its owner's text; the offset is then made
    // local to the run.
    if (t.run) {
        if (offset < t.run->unitStart || offset >= t.run->unitEnd) {
            return AXError::NoValue;
        }
        const auto& text = t.run->text;
        const auto at = AtSpiText::toUtf16(text, offset - t.run->unitStart, t.unit);
        return AXValue(Utf16Range { at, UTF16Text::codePointLength(text, at) });
    }
    // The text just around the offset tells its UTF-16 place and its character's length.
    const bool utf16 = t.unit == AtSpiOffsetUnit::Utf16;
    // With UTF-16 offsets, reading from one before the offset lets a trail surrogate at the offset
    // see its lead; with code points the text is read from 0, as the offset's UTF-16 place is not
    // known.
    const int from = utf16 ? std::max(0, offset - 1) : 0;
    // The offset is the application's: two past it may not fit an int.
    const int to = offset > std::numeric_limits<int>::max() - 2 ? std::numeric_limits<int>::max() : offset + 2;
    const auto around
        = m.bus.call(AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetText", { from, to }), t.timeout);
    if (around.type() != QDBusMessage::ReplyMessage) {
        return m.failure(around, t.ref.bus);
    }
    const auto text = u16(AtSpiMessage::first(around).toString());
    std::int64_t local = utf16 ? offset - from : AtSpiText::toUtf16(text, offset, t.unit);
    if (local >= static_cast<std::int64_t>(text.size())) {
        return AXError::NoValue;
    }
    // Offset 10 naming a trail surrogate reads from 9; local 1 steps back to 0, and the answer is
    // {9, 2}.
    if (UTF16Text::isTrailSurrogate(text[static_cast<std::size_t>(local)]) && local > 0
        && UTF16Text::isLeadSurrogate(text[static_cast<std::size_t>(local - 1)])) {
        --local; // the offset named the second half of a pair
    }
    return AXValue(Utf16Range { from + local, UTF16Text::codePointLength(text, local) });
}

// The offset of the character drawn at the point, or -1. The toolkit's own answer is taken when
// its box lies at the point; then an offset remembered for this point; then a search by boxes,
// whose result is remembered. The search is made only when the toolkit named an offset, when
// searchWhenNone is set, or when its offset lay past the text.
int AtSpiTextQueries::offsetDrawnAt(const TextTarget& t, ScreenPoint point, bool searchWhenNone)
{
    const auto place = m.placement(t.node);
    if (!place) {
        return -1;
    }
    const auto asked = place->fromScreen(point);
    // The count in the same round trip: LibreOffice names an offset past its cells' text (the
    // largest int) for any point, which is no character and whose box tells nothing.
    const auto replies
        = m.bus.callAll({ AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetOffsetAtPoint",
                              { saturatedInt(asked.x), saturatedInt(asked.y), uintArg(place->coordType) }),
                            AtSpiMessage::property(t.ref, "org.a11y.atspi.Text", "CharacterCount") },
            t.timeout);
    const auto count = AtSpiMessage::int32(AtSpiMessage::first(replies[1]));
    int named = replies[0].type() == QDBusMessage::ReplyMessage ? AtSpiMessage::first(replies[0]).toInt() : -1;
    // An offset at or past the character count is no character and is dropped; without the count
    // it cannot be checked this way.
    const bool pastTheText = named >= 0 && count && named >= *count;
    if (pastTheText) {
        named = -1;
    }
    // Without the count, an offset past the text's end cannot be told from a character: only a
    // box drawn at the point vouches for it.
    if (named >= 0 ? isDrawnAt(t, named, point, count.has_value()) : !(searchWhenNone || pastTheText)) {
        return named;
    }
    if (const auto recent = m.recentFoundOffset(t.ref, point); recent && isDrawnAt(t, *recent, point)) {
        return *recent;
    }
    const auto found = offsetFromBoxes(t, point, count);
    if (!found || !isDrawnAt(t, *found, point)) {
        return -1;
    }
    m.rememberFoundOffset(t.ref, point, *found);
    return *found;
}

// Whether the character's box lies at the point, within half the box's height up or down and twice
// its height left or right: a box of height 20 spanning x 100 to 110 holds a point at x 135, which
// is 25 away.
bool AtSpiTextQueries::isDrawnAt(const TextTarget& t, int offset, ScreenPoint point, bool drawnWithoutBox)
{
    const auto place = m.placement(t.node);
    // Without a placement the point cannot be compared, and the offset is accepted.
    if (!place) {
        return true;
    }
    const auto reply = m.bus.call(AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetCharacterExtents",
                                      { offset, uintArg(place->coordType) }),
        t.timeout);
    const auto box = placeOf(textExtents(reply));
    if (!box.ok() || box.value().height() <= 0) {
        return drawnWithoutBox;
    }
    const auto drawn = place->textToScreen(box.value());
    // A toolkit names the nearest character for a point in the gap between two, or past a line's end.
    return drawn.verticalDistance(point) <= drawn.height() / 2 && drawn.horizontalDistance(point) <= 2 * drawn.height();
}

// The character at the point searched from character boxes through AtSpiText::offsetAtPoint,
// within the target's time-out overall; a count already known saves its round trip.
std::optional<int> AtSpiTextQueries::offsetFromBoxes(const TextTarget& t, ScreenPoint point, std::optional<int> count)
{
    const auto place = m.placement(t.node);
    if (!place) {
        return std::nullopt;
    }
    const SteadyClock clock;
    const double deadline = clock.now() + t.timeout / 1000.0;
    if (!count) {
        count = AtSpiMessage::int32(AtSpiMessage::first(
            m.bus.call(AtSpiMessage::property(t.ref, "org.a11y.atspi.Text", "CharacterCount"), t.timeout)));
    }
    if (!count) {
        return std::nullopt;
    }
    // Each round of the search asks all of its offsets' extents in one round trip; after the
    // deadline, or when any reply lacks extents, the whole search gives up.
    const auto boxes = [&](const std::vector<std::int64_t>& offsets) -> std::optional<std::vector<ScreenRect>> {
        if (clock.now() > deadline) {
            return std::nullopt;
        }
        std::vector<QDBusMessage> asks;
        for (const auto offset : offsets) {
            asks.push_back(AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetCharacterExtents",
                { static_cast<int>(offset), uintArg(place->coordType) }));
        }
        // The deadline is in seconds and the bus time-out in milliseconds; each round waits for
        // what is left, at least 1 ms, but never longer than the target's time-out.
        const auto left = static_cast<int>(std::max(1.0, (deadline - clock.now()) * 1000));
        std::vector<ScreenRect> out;
        for (const auto& reply : m.bus.callAll(asks, std::min(t.timeout, left))) {
            const auto extents = textExtents(reply);
            if (!extents) {
                return std::nullopt;
            }
            out.emplace_back((*extents)[0], (*extents)[1], (*extents)[2], (*extents)[3]);
        }
        return out;
    };
    // Every offset found is below the count, which fits an int.
    const auto found = AtSpiText::offsetAtPoint(*count, place->fromScreen(point), boxes);
    if (!found) {
        return std::nullopt;
    }
    return static_cast<int>(*found);
}

// The lines from the text's start as [start, end) offsets, one round trip for each. The walk stops
// at the first line that ends after untilOffset, or once line untilLine is listed, both included,
// and also on a failed reply, a line that does not end after where it was asked, or an empty line.
std::vector<std::pair<int, int>> AtSpiTextQueries::lines(const TextTarget& t, int untilOffset, int untilLine)
{
    std::vector<std::pair<int, int>> out;
    int offset = 0;
    while (static_cast<int>(out.size()) < kMaxLines) {
        const auto reply = m.bus.call(
            AtSpiMessage::method(t.ref, "org.a11y.atspi.Text", "GetTextAtOffset", { offset, uintArg(kLineStart) }),
            t.timeout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 3) {
            break;
        }
        const int start = reply.arguments()[1].toInt();
        const int end = reply.arguments()[2].toInt();
        out.emplace_back(start, end);
        // With untilOffset 12 and lines [0, 10) and [10, 20), the second line ends after 12 and is
        // the last listed; an offset of exactly 10 also lands on the second line, since the first
        // does not end after it.
        if (end <= offset || end <= start || untilOffset < end || static_cast<int>(out.size()) > untilLine) {
            break;
        }
        offset = end;
    }
    return out;
}

// AXLineForIndex gives the line number of a UTF-16 index; any other name takes the parameter as a
// line number and gives that line's UTF-16 range. The parameter must be a finite, non-negative
// number, and the text is read fresh to convert offsets.
AXResult<AXValue> AtSpiTextQueries::lineQuery(const TextTarget& t, std::string_view name, const AXValue& parameter)
{
    const auto* number = parameter.as<double>();
    if (!number || *number < 0 || !std::isfinite(*number)) {
        return AXError::IllegalArgument;
    }
    const auto textReply = m.bus.call(factMessage(t.ref, Fact::Text), t.timeout);
    if (textReply.type() != QDBusMessage::ReplyMessage) {
        return m.failure(textReply, t.ref.bus);
    }
    const auto text = u16(AtSpiMessage::first(textReply).toString());
    const auto n = static_cast<std::int64_t>(*number);
    // An index at the text's end is allowed; the line number is the count of lines walked to reach
    // it, less one.
    if (name == "AXLineForIndex") {
        if (n > static_cast<std::int64_t>(text.size())) {
            return AXError::IllegalArgument;
        }
        const int target = static_cast<int>(AtSpiText::fromUtf16(text, n, t.unit));
        const auto found = lines(t, target, std::numeric_limits<int>::max());
        if (found.empty()) {
            return AXError::NoValue;
        }
        return AXValue(static_cast<double>(found.size() - 1));
    }
    // Lines are walked until line n is listed; fewer lines than that make n IllegalArgument.
    const auto found = lines(t, std::numeric_limits<int>::max(), static_cast<int>(n));
    if (static_cast<std::int64_t>(found.size()) <= n) {
        return AXError::IllegalArgument;
    }
    const auto [a, b] = found[static_cast<std::size_t>(n)];
    const auto from = AtSpiText::toUtf16(text, a, t.unit);
    const auto to = AtSpiText::toUtf16(text, b, t.unit);
    return AXValue(Utf16Range { from, to - from });
}

} // namespace sayloft::atspi
