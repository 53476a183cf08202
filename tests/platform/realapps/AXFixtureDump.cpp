// Records the accessibility tree of a running program, as the AT-SPI back end answers it, as a
// fixture for FakeAccessibilityBackend (tests/fixtures/ax/README.md):
//
//   ax_fixture_dump --pid 1234 --point 300,240 [--point x,y ...] [--window-at x,y] [--keep-role AXWebArea]
//                   [--max-nodes 4000] [--fixture-pid 500] > tests/fixtures/ax/name.json
//
// What the extraction reads is kept: roles, subroles, values, frames, children, the parameterised
// attributes each element offers, the text of elements that offer ranges of it, table rows and
// headers. For each point, every element under it that offers "AXRangeForPosition" also records
// its answer there and the bounds of the character it names, and every other static text the bounds
// of its first character; a request that took longer than
// 0.1 s records its time as a delay, so a program that never answers stays slow in the fixture.
// Only the window at --window-at (else at the first point) is kept, and the subtrees of menus,
// tool bars and buttons are cut, since no walk reads them. With --keep-role, only the innermost
// element of that role that the program's hit test names at the first point is kept whole; above
// it, only its ancestors. What the program's own hit test
// answered at each point goes to standard error.
#include "AXTestValues.h"
#include "UnicodeText.h"
#include "ax/AXValue.h"
#include "ax/AtSpiAccessibilityBackend.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace sayloft;
using nlohmann::json;

namespace {

constexpr double kMessagingTimeout = 0.5;
constexpr double kSlowRequest = 0.1; // seconds: slower requests are recorded as delays
constexpr std::size_t kMaxText = 20000; // UTF-16 units of text kept per element

struct Options
{
    std::int32_t pid = 0;
    std::int32_t fixturePid = 0;
    std::vector<ScreenPoint> points;
    std::optional<ScreenPoint> windowAt;
    std::u16string keepRole; // keep only the innermost element of this role under the first point, and its ancestors
    int maxNodes = 4000;
};

std::optional<ScreenPoint> parsePoint(const std::string& text)
{
    const auto comma = text.find(',');
    if (comma == std::string::npos) {
        return std::nullopt;
    }
    try {
        return ScreenPoint { std::stod(text.substr(0, comma)), std::stod(text.substr(comma + 1)) };
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--pid") {
            o.pid = std::stoi(value);
        } else if (key == "--fixture-pid") {
            o.fixturePid = std::stoi(value);
        } else if (key == "--keep-role") {
            o.keepRole = Unicode::fromUtf8(value);
        } else if (key == "--max-nodes") {
            o.maxNodes = std::stoi(value);
        } else if (key == "--point" || key == "--window-at") {
            const auto p = parsePoint(value);
            if (!p) {
                return std::nullopt;
            }
            (key == "--point" ? (void)o.points.push_back(*p) : (void)(o.windowAt = *p));
        } else {
            return std::nullopt;
        }
    }
    if (o.pid <= 0 || o.points.empty()) {
        return std::nullopt;
    }
    if (o.fixturePid == 0) {
        o.fixturePid = o.pid;
    }
    return o;
}

std::string utf8(const std::u16string& s)
{
    return Unicode::toUtf8(s);
}

std::optional<std::u16string> text(const AXResult<AXValue>& v)
{
    return test::textIn(v);
}

std::vector<AXElement> elements(const AXElement& e)
{
    return test::childrenOf(e);
}

std::optional<ScreenRect> frameOf(const AXElement& e)
{
    const auto position = e.attribute("AXPosition");
    const auto size = e.attribute("AXSize");
    if (!position.ok() || !size.ok() || !position.value().as<ScreenPoint>() || !size.value().as<AXSize>()) {
        return std::nullopt;
    }
    const auto p = *position.value().as<ScreenPoint>();
    const auto s = *size.value().as<AXSize>();
    return ScreenRect(p.x, p.y, s.width, s.height);
}

json rectJson(const ScreenRect& r)
{
    return json::array({ r.minX(), r.minY(), r.width(), r.height() });
}

// A fixture value for an answer: the value itself, or {"error": name}.
json valueJson(const AXResult<AXValue>& v, const std::map<AXNodeId, std::string>& ids)
{
    if (!v.ok()) {
        return json { { "error", std::string(toString(v.error())) } };
    }
    const auto& value = v.value();
    if (const auto* s = value.as<std::u16string>()) {
        return utf8(*s);
    }
    if (const auto* r = value.as<Utf16Range>()) {
        return json { { "range",
            json::array({ r->location == kNotFound ? json("notFound") : json(r->location), r->length }) } };
    }
    if (const auto* r = value.as<ScreenRect>()) {
        return json { { "rect", rectJson(*r) } };
    }
    if (const auto* d = value.as<double>()) {
        return *d;
    }
    if (const auto* list = value.as<AXValue::List>()) {
        auto out = json::array();
        for (const auto& item : *list) {
            if (const auto* e = item.as<AXElement>(); e && ids.contains(e->node())) {
                out.push_back(json { { "element", ids.at(e->node()) } });
            }
        }
        return json { { "list", out } };
    }
    return nullptr;
}

std::string idBase(const std::u16string& role)
{
    std::string base = utf8(role.starts_with(u"AX") ? role.substr(2) : role);
    for (auto& c : base) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return base.empty() ? "node" : base;
}

bool isCut(const std::u16string& role)
{
    static const std::set<std::u16string> cut { u"AXMenuBar", u"AXMenu", u"AXMenuItem", u"AXToolbar", u"AXButton",
        u"AXMenuButton", u"AXPopUpButton", u"AXScrollBar", u"AXImage", u"AXComboBox", u"AXSlider" };
    return cut.contains(role);
}

// A text of several lines (a PDF viewer's page) as a grid of its lines for the fake back end: where
// each line begins, as the program tells the bounds of the whole line, one line's height and the
// mean width of a character; absent for a text of one line or when a line's bounds are not told.
std::optional<json> lineGrid(const AXElement& e, const std::u16string& content)
{
    json lines = json::array();
    double height = 0;
    double width = 0;
    std::int64_t characters = 0;
    std::size_t start = 0;
    while (start <= content.size()) {
        const auto end = std::min(content.find(u'\n', start), content.size());
        if (end > start) {
            const auto bounds = e.parameterizedAttribute("AXBoundsForRange",
                AXValue(Utf16Range { static_cast<std::int64_t>(start), static_cast<std::int64_t>(end - start) }));
            const auto* r = bounds.ok() ? bounds.value().as<ScreenRect>() : nullptr;
            if (!r || !(r->height() > 0)) {
                return std::nullopt;
            }
            lines.push_back(json::array({ r->minX(), r->minY() }));
            height = std::max(height, r->height());
            width += r->width();
            characters += static_cast<std::int64_t>(end - start);
        } else {
            // An empty line keeps its place a line below the last.
            const double below = lines.empty() ? 0 : lines.back()[1].get<double>() + height;
            lines.push_back(json::array({ lines.empty() ? 0.0 : lines.back()[0].get<double>(), below }));
        }
        start = end + 1;
    }
    if (lines.size() < 2 || characters == 0) {
        return std::nullopt;
    }
    return json { { "charWidth", width / static_cast<double>(characters) }, { "lineHeight", height },
        { "lines", lines } };
}

bool hasGrid(const json& node)
{
    return node.contains("text") && node["text"].contains("grid");
}

class Recorder
{
public:
    Recorder(const Options& options)
        : m_options(options)
    {
    }

    json record(const AXElement& app)
    {
        if (!m_options.keepRole.empty()) {
            const auto chain = hitChain(app, m_options.points.front());
            for (std::size_t i = 0; i < chain.size(); ++i) {
                if (text(chain[i].attribute("AXRole")) == m_options.keepRole) {
                    m_kept = chain[i].node();
                    for (std::size_t up = i + 1; up < chain.size(); ++up) {
                        m_path.insert(chain[up].node());
                    }
                    break;
                }
            }
        }
        const auto windowPoint = m_options.windowAt.value_or(m_options.points.front());
        std::vector<AXElement> windows;
        for (const auto& w : elements(app)) {
            const auto f = frameOf(w);
            if (f && f->contains(windowPoint)) {
                windows.push_back(w);
            }
        }
        // Names first (document order), so that element references can be written.
        for (const auto& w : windows) {
            name(w);
        }
        json out { { "pid", m_options.fixturePid } };
        auto children = json::array();
        for (const auto& w : windows) {
            children.push_back(node(w));
        }
        out["children"] = children;
        return out;
    }

private:
    // Whether a child is kept: everything, unless only one element and its ancestors are.
    bool keeps(const AXElement& parent, const AXElement& child) const
    {
        if (m_kept == 0 || !m_path.contains(parent.node())) {
            return true;
        }
        return child.node() == m_kept || m_path.contains(child.node());
    }

    void name(const AXElement& e)
    {
        if (static_cast<int>(m_ids.size()) >= m_options.maxNodes || m_ids.contains(e.node())) {
            return;
        }
        const auto role = text(e.attribute("AXRole"));
        const std::string base = idBase(role ? *role : u"");
        m_ids[e.node()] = base + std::to_string(++m_counts[base]);
        if (role && isCut(*role)) {
            return;
        }
        for (const auto& kid : elements(e)) {
            if (keeps(e, kid)) {
                name(kid);
            }
        }
    }

    // Times one request and notes it as a delay of the element when it was slow.
    template <typename Ask> auto timed(json& delays, const std::string& request, Ask ask)
    {
        const auto start = std::chrono::steady_clock::now();
        auto answer = ask();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds > kSlowRequest) {
            delays[request] = std::round(seconds * 100) / 100;
        }
        return answer;
    }

    json node(const AXElement& e)
    {
        json out { { "id", m_ids.at(e.node()) } };
        json delays = json::object();
        const auto role = text(e.attribute("AXRole"));
        if (role) {
            out["role"] = utf8(*role);
        }
        if (const auto subrole = text(e.attribute("AXSubrole"))) {
            out["subrole"] = utf8(*subrole);
        }
        if (const auto value = text(e.attribute("AXValue"))) {
            out["value"] = utf8(value->substr(0, kMaxText));
        }
        const auto frame = frameOf(e);
        if (frame) {
            out["frame"] = rectJson(*frame);
        }
        std::vector<std::string> offered;
        if (const auto names = e.parameterizedAttributeNames(); names.ok()) {
            offered = names.value();
        }
        out["parameterizedNames"] = offered;
        const auto offers
            = [&](const char* name) { return std::find(offered.begin(), offered.end(), name) != offered.end(); };
        json parameterized = json::object();
        if (offers("AXStringForRange")) {
            const auto count = e.attribute("AXNumberOfCharacters");
            const auto* n = count.ok() ? count.value().as<double>() : nullptr;
            const auto length = n ? static_cast<std::int64_t>(std::min<double>(*n, kMaxText)) : 0;
            const auto whole = e.parameterizedAttribute("AXStringForRange", AXValue(Utf16Range { 0, length }));
            if (const auto t = text(whole)) {
                out["text"] = json { { "content", utf8(*t) } };
                if (offers("AXBoundsForRange")) {
                    if (auto grid = lineGrid(e, *t)) {
                        out["text"]["grid"] = std::move(*grid);
                    }
                }
            }
        }
        if (offers("AXRangeForPosition")) {
            for (const auto& point : m_options.points) {
                if (frame && !frame->contains(point)) {
                    continue;
                }
                const auto range = timed(delays, "AXRangeForPosition",
                    [&] { return e.parameterizedAttribute("AXRangeForPosition", AXValue(point)); });
                parameterized["AXRangeForPosition"] = valueJson(range, m_ids);
                const auto* r = range.ok() ? range.value().as<Utf16Range>() : nullptr;
                if (r && r->isFound() && offers("AXBoundsForRange") && !hasGrid(out)) {
                    const auto bounds = timed(delays, "AXBoundsForRange", [&] {
                        return e.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { r->location, 1 }));
                    });
                    parameterized["AXBoundsForRange"] = valueJson(bounds, m_ids);
                }
                break; // a fixed answer serves one point only
            }
        }
        // A leaf's first character: the height of one of its lines, which the clean-up measures
        // where a leaf holds a paragraph of several lines. A text with a grid of its lines answers
        // from the grid instead.
        if (role && *role == u"AXStaticText" && offers("AXBoundsForRange")
            && !parameterized.contains("AXBoundsForRange") && !hasGrid(out)) {
            const auto bounds = timed(delays, "AXBoundsForRange", [&] {
                return e.parameterizedAttribute("AXBoundsForRange", AXValue(Utf16Range { 0, 1 }));
            });
            if (bounds.ok()) {
                parameterized["AXBoundsForRange"] = valueJson(bounds, m_ids);
            }
        }
        if (!parameterized.empty()) {
            out["parameterized"] = parameterized;
        }
        if (role && (*role == u"AXTable" || *role == u"AXGrid")) {
            json attributes = json::object();
            for (const char* name : { "AXRows", "AXColumnHeaderUIElements" }) {
                const auto v = e.attribute(name);
                if (v.ok() && v.value().as<AXValue::List>()) {
                    attributes[name] = valueJson(v, m_ids);
                }
            }
            if (!attributes.empty()) {
                out["attributes"] = attributes;
            }
        }
        if (!delays.empty()) {
            out["delay"] = delays;
        }
        auto children = json::array();
        if (!role || !isCut(*role)) {
            for (const auto& kid : elements(e)) {
                if (m_ids.contains(kid.node()) && keeps(e, kid)) {
                    children.push_back(node(kid));
                }
            }
        }
        if (!children.empty()) {
            out["children"] = children;
        }
        return out;
    }

public:
    // The element the program's own hit test names at a point, and its ancestors.
    static std::vector<AXElement> hitChain(const AXElement& app, ScreenPoint point)
    {
        std::vector<AXElement> chain;
        const auto hit = app.elementAtPosition(point);
        if (!hit.ok() || hit.value().isNull()) {
            return chain;
        }
        chain.push_back(hit.value());
        while (chain.size() < 60) {
            const auto parent = chain.back().attribute("AXParent");
            if (!parent.ok() || !parent.value().as<AXElement>()) {
                break;
            }
            chain.push_back(*parent.value().as<AXElement>());
        }
        return chain;
    }

    // What the program's own hit test answers at a point, as recorded ids where it can.
    std::string hitReport(const AXElement& app, ScreenPoint point) const
    {
        std::string line = "point " + std::to_string(point.x) + "," + std::to_string(point.y) + ":";
        const auto chain = hitChain(app, point);
        if (chain.empty()) {
            return line + " no element";
        }
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const auto it = m_ids.find(chain[i].node());
            const auto role = text(chain[i].attribute("AXRole"));
            line += (i ? " < " : " ") + (it != m_ids.end() ? it->second : utf8(role ? *role : u"?"));
        }
        return line;
    }

private:
    const Options& m_options;
    std::map<AXNodeId, std::string> m_ids;
    std::map<std::string, int> m_counts;
    AXNodeId m_kept = 0;
    std::set<AXNodeId> m_path; // the kept element's ancestors
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
            "usage: ax_fixture_dump --pid N --point x,y [--point x,y ...] [--window-at x,y] [--max-nodes N] "
            "[--fixture-pid N]\n");
        return 2;
    }
    AtSpiAccessibilityBackend backend;
    if (!backend.isAvailable()) {
        std::fprintf(stderr, "ax_fixture_dump: no accessibility bus\n");
        return 1;
    }
    const auto application = backend.applicationElement(options->pid);
    application.setMessagingTimeout(kMessagingTimeout);
    Recorder recorder(*options);
    const auto tree = recorder.record(application);
    for (const auto& point : options->points) {
        std::cerr << recorder.hitReport(application, point) << "\n";
    }
    std::cout << json { { "applications", json::array({ tree }) } }.dump(1) << "\n";
    return 0;
}
