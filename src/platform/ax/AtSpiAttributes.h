#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files.

#include "AtSpiFocusTracker.h"
#include "AtSpiRequests.h"

#include <optional>
#include <string_view>
#include <vector>

namespace sayloft::atspi {

// The attributes of objects as the extraction names them, read from the facts of one request:
// role, title, value, children, parent, window, focus, document and DOM attributes; and what the
// synthetic parts (text runs, rows, columns) answer alike. Text, hypertext and table attributes
// are handed to their own parts. Lives for one call of the back end.
class AtSpiAttributes
{
public:
    explicit AtSpiAttributes(Backend& backend)
        : m(backend)
    {
    }

    // Announces the facts that reading `name` will need, so one round trip fetches them all.
    void plan(Request& r, std::string_view name);
    AXResult<AXValue> read(Request& r, AXNodeId id, std::string_view name);
    // What runs, rows and columns answer alike: they belong to their owner and its window, have
    // no subrole or title, and are placed where the part of the owner they stand for is shown.
    // `frame` keeps that place for the other attributes of the same request.
    AXResult<AXValue> readPart(const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame);

    AXResult<AXValue> value(Request& r);
    // The children as the extraction walks them: inline text runs between embedded objects, a
    // cell's name as a static text, a table's rows; the others as the application lists them.
    AXResult<AXValue> children(Request& r, AXNodeId id);
    AXResult<AXValue> parent(Request& r, AXNodeId id);
    // The selected cells' texts of the large table that holds the request's cell, when more than
    // the cell cursor is selected: what the selection of a sheet reads.
    std::optional<std::u16string> selectedCellsAround(Request& r);
    AXResult<AXValue> window(AXNodeId id);
    AXResult<AXValue> windowsOf(Request& r);
    // The focused element of an application: of the objects its focus events name as holding the
    // focus (AtSpiFocusTracker::holders), one that still says so, or, when the focus was lost to
    // nothing a moment ago (a keyboard grab), one that is still shown; else the first element with
    // the focused state, searched from the active windows (AtSpiFocusSearch); else one the events
    // name, while the news of its loss may be on its way. An object with text is taken before one
    // without. When the element has no text but a focused child (a document view and its page),
    // the innermost focused child.
    AXResult<AXValue> focusedElement(const AtSpiRef& app, int timeout);

    // The children of the request's object whose identity `keep` accepts, their identities
    // learnt in one round trip; a child whose identity cannot be read is left out.
    template <typename Keep> AXResult<std::vector<AXNodeId>> childrenWhere(Request& r, Keep keep)
    {
        auto listed = r.children();
        if (!listed.ok()) {
            return listed.error();
        }
        const auto kids = m.objects(listed.value());
        m.ensureIdentities(kids, r.timeout());
        std::vector<AXNodeId> out;
        for (const auto kid : kids) {
            const auto n = m.node(kid);
            if (n && n->identity && keep(*n->identity)) {
                out.push_back(kid);
            }
        }
        return out;
    }

private:
    AXValue element(const AtSpiRef& ref);
    // The first object with the focused state, searched from the application's active windows
    // (AtSpiFocusSearch); nothing when there is none.
    AXResult<std::optional<AtSpiRef>> searchFocused(const AtSpiRef& app, int timeout);
    // Down from a focused object without text to its focused child, for a few levels; `holders`
    // are the objects the application's events name as holding the focus.
    AtSpiRef innermostFocused(AtSpiRef ref, const std::vector<AtSpiFocusTracker::Focus>& holders, int timeout);
    bool hasText(const AtSpiRef& ref);
    // The first of these objects that has text.
    std::optional<AtSpiRef> withText(const std::vector<AtSpiRef>& objects);

    Backend& m;
};

} // namespace sayloft::atspi
