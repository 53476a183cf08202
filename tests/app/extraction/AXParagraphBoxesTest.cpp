#include "extraction/AXParagraphBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

// A plain-text view drawn as Qt 5's is, and the character boxes it gives: paragraphs wrapped every
// `wrap` characters, `pitch` points a line, each paragraph as high as its lines and whatever its
// box reaches below the last; 4 of the application's pixels of blank above the text at its top.
// Its boxes are `boxHeight` high and place each paragraph from the view's top, all moved up by the
// scroll position in the application's own pixels (`scale` screen points each), and given in whole
// points; a paragraph never drawn has empty boxes.
struct QtView
{
    std::u16string text;
    double pitch = 15;
    double boxHeight = 17;
    double scale = 1;
    std::int64_t scrolled = 0; // lines
    std::int64_t wrap = 40;
    double charWidth = 7;
    ScreenRect frame { 40, 124, 800, 449 };
    std::int64_t laidOutFrom = 0; // the first paragraph laid out

    struct Line
    {
        std::int64_t start;
        std::int64_t end;
        double drawnTop;
    };

    std::vector<std::pair<std::int64_t, std::int64_t>> paragraphs() const
    {
        std::vector<std::pair<std::int64_t, std::int64_t>> out;
        std::int64_t start = 0;
        for (std::int64_t i = 0; i <= static_cast<std::int64_t>(text.size()); ++i) {
            if (i == static_cast<std::int64_t>(text.size()) || text[static_cast<std::size_t>(i)] == u'\n') {
                if (i < static_cast<std::int64_t>(text.size()) || start < i) {
                    out.emplace_back(start, i);
                }
                start = i + 1;
            }
        }
        return out;
    }

    // Every line of the text, where it is drawn from the text's top.
    std::vector<Line> lines() const
    {
        std::vector<Line> out;
        double y = 0;
        for (const auto& [start, end] : paragraphs()) {
            const auto count = std::max<std::int64_t>(1, (end - start + wrap - 1) / wrap);
            for (std::int64_t k = 0; k < count; ++k) {
                out.push_back({ start + k * wrap, std::min(end, start + (k + 1) * wrap), y });
                y += pitch;
            }
            y += std::max(0.0, boxHeight - pitch);
        }
        return out;
    }

    // Where line `i` is drawn on screen.
    double screenTop(std::size_t i) const
    {
        const auto all = lines();
        const double margin = scrolled == 0 ? 4 * scale : 0;
        return frame.minY() + margin + all[i].drawnTop - all[static_cast<std::size_t>(scrolled)].drawnTop;
    }

    std::optional<ScreenRect> box(std::int64_t offset) const
    {
        const auto all = paragraphs();
        for (std::size_t p = 0; p < all.size(); ++p) {
            const auto [start, end] = all[p];
            if (offset < start || offset > end) {
                continue;
            }
            if (static_cast<std::int64_t>(p) < laidOutFrom) {
                return ScreenRect(0, 0, 0, 0);
            }
            const auto k = (offset - start) / wrap;
            const double x = frame.minX() + 4 + static_cast<double>((offset - start) % wrap) * charWidth;
            const double y = frame.minY() + static_cast<double>(k) * pitch - static_cast<double>(scrolled) * scale;
            return ScreenRect(std::floor(x), std::floor(y), charWidth, boxHeight);
        }
        return std::nullopt;
    }

    AXParagraphBoxes::Pointed at(ScreenPoint point) const
    {
        return AXParagraphBoxes::pointedCharacter(
            text, frame, static_cast<double>(scrolled), point, [this](std::int64_t offset) { return box(offset); });
    }
};

// Paragraphs of one to five lines between empty lines, as a journal's.
std::u16string journal(int paragraphs)
{
    std::u16string out;
    for (int i = 0; i < paragraphs; ++i) {
        const int length = 20 + (i * 37) % 180;
        for (int c = 0; c < length; ++c) {
            out += static_cast<char16_t>(u'a' + (i + c) % 26);
        }
        out += u"\n\n";
    }
    return out;
}

struct ViewCase
{
    const char* what;
    QtView view;
    bool settlesTheTopLine; // the view's first full line is placed beyond doubt
};

void PrintTo(const ViewCase& c, std::ostream* out)
{
    *out << c.what;
}

QtView viewOf(double pitch, double boxHeight, double scale, std::int64_t scrolled)
{
    QtView view;
    view.text = journal(60);
    view.pitch = pitch;
    view.boxHeight = boxHeight;
    view.scale = scale;
    view.scrolled = scrolled;
    view.charWidth = 7 * scale;
    return view;
}

class ParagraphBoxes : public ::testing::TestWithParam<ViewCase>
{
};

// The pointer in the middle of each shown line, at its fourth character: the answer is that
// character, or none with a reason; never a character of another line.
TEST_P(ParagraphBoxes, EveryShownLineIsPlacedRightOrInDoubt)
{
    const auto& view = GetParam().view;
    const auto lines = view.lines();
    int settled = 0;
    bool topSettled = false;
    for (std::size_t i = static_cast<std::size_t>(view.scrolled); i < lines.size(); ++i) {
        const double top = view.screenTop(i);
        if (top + view.pitch > view.frame.maxY()) {
            break;
        }
        const auto& line = lines[i];
        if (line.end - line.start < 4) {
            continue;
        }
        SCOPED_TRACE("line " + std::to_string(i));
        const ScreenPoint point { view.frame.minX() + 4 + 3.5 * view.charWidth, top + view.pitch / 2 };
        const auto pointed = view.at(point);
        if (pointed.offset) {
            EXPECT_EQ(*pointed.offset, line.start + 3);
            ++settled;
            topSettled = topSettled || i == static_cast<std::size_t>(view.scrolled);
        } else {
            EXPECT_FALSE(pointed.doubt.empty());
        }
    }
    if (GetParam().settlesTheTopLine) {
        EXPECT_TRUE(topSettled);
        EXPECT_GT(settled, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ParagraphBoxes,
    ::testing::Values(ViewCase { "unscrolled, boxes a line high", viewOf(21, 21, 1, 0), true },
        ViewCase { "unscrolled, boxes taller than a line", viewOf(15, 17, 1, 0), true },
        ViewCase { "scrolled to the middle, boxes taller than a line", viewOf(15, 17, 1, 120), true },
        ViewCase { "a large font", viewOf(26, 27, 1, 90), true },
        ViewCase { "scaled twice and scrolled", viewOf(30, 34, 2, 100), true },
        ViewCase { "lines of a fractional height", viewOf(15.4, 17, 1, 120), false },
        ViewCase { "boxes shorter than a line", viewOf(19, 17, 1, 60), true }),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return "case" + std::to_string(info.index); });

// Places the boxes cannot settle.
TEST(ParagraphBoxesInDoubt, SaysWhy)
{
    struct Case
    {
        const char* what;
        QtView view;
        std::size_t line; // pointed in its middle
        std::string doubt;
    };
    auto notLaidOut = viewOf(15, 17, 1, 120);
    notLaidOut.laidOutFrom = 10; // paragraphs jumped over, never drawn
    auto oneLineEach = viewOf(15, 17, 1, 0);
    oneLineEach.wrap = 1000;
    const Case cases[] = {
        { "paragraphs above the view never drawn", notLaidOut, 125, "no box" },
        { "no paragraph wraps: the line height is unknown", oneLineEach, 3, "no paragraph wraps" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto top = c.view.screenTop(c.line);
        const auto pointed = c.view.at({ c.view.frame.minX() + 30, top + c.view.pitch / 2 });
        EXPECT_FALSE(pointed.offset.has_value());
        EXPECT_EQ(pointed.doubt, c.doubt);
    }
}

// Numbers no view of a real application gives, as another process could send them: non-finite, or
// beyond any screen. They leave the place in doubt, and reach no conversion to a whole number
// unchecked: a scroll position of 1e300 lines, converted as it came, named a line before the text's
// first and the paragraph before the first.
TEST(ParagraphBoxesInDoubt, NonFiniteOrHugeNumbersLeaveThePlaceInDoubt)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const QtView view = viewOf(15, 17, 1, 0);
    const ScreenPoint pointed { view.frame.minX() + 30, view.screenTop(3) + 7 };
    using Boxes = std::function<std::optional<ScreenRect>(const ScreenRect&)>;
    const Boxes asGiven = [](const ScreenRect& box) { return box; };
    const auto movedDown = [](double by) {
        return Boxes([by](const ScreenRect& box) { return ScreenRect(box.minX(), by, box.width(), box.height()); });
    };
    struct Case
    {
        const char* what;
        ScreenRect frame;
        double scrolled;
        ScreenPoint point;
        Boxes boxes;
        std::string doubt;
    };
    const ScreenRect farDown(view.frame.minX(), 1e300, view.frame.width(), view.frame.height());
    const Case cases[] = {
        { "scrolled by NaN lines", view.frame, nan, pointed, asGiven, "the boxes' top lies 0pt from the view's" },
        { "scrolled without end", view.frame, inf, pointed, asGiven,
            "the boxes' top lies 9223372036854775807pt from the view's" },
        { "scrolled 1e300 lines, the view as far down", farDown, 1e300, pointed, asGiven,
            "the pointer lies below the text" },
        { "the view at NaN", ScreenRect(nan, nan, nan, nan), 0, pointed, asGiven,
            "the boxes' top lies 0pt from the view's" },
        { "the pointer at NaN", view.frame, 0, ScreenPoint { pointed.x, nan }, asGiven,
            "the pointer lies near a line's edge" },
        { "the pointer endlessly far down", view.frame, 0, ScreenPoint { pointed.x, inf }, asGiven,
            "the pointer lies near a line's edge" },
        { "the pointer endlessly far up", view.frame, 0, ScreenPoint { pointed.x, -inf }, asGiven,
            "the pointer lies above the text" },
        { "boxes at NaN", view.frame, 0, pointed, movedDown(nan), "no box" },
        { "boxes endlessly far down", view.frame, 0, pointed, movedDown(inf), "no box" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = AXParagraphBoxes::pointedCharacter(
            view.text, c.frame, c.scrolled, c.point, [&](std::int64_t offset) -> std::optional<ScreenRect> {
                const auto box = view.box(offset);
                return box ? c.boxes(*box) : std::nullopt;
            });
        EXPECT_FALSE(result.offset.has_value()) << *result.offset;
        EXPECT_EQ(result.doubt, c.doubt);
    }
}

} // namespace
