#include "AtSpiAttributes.h"

#include "AtSpiFocusSearch.h"
#include "AtSpiHypertext.h"
#include "AtSpiTables.h"
#include "AtSpiTextQueries.h"
#include "Clock.h"

#include <algorithm>

namespace sayloft::atspi {

namespace {

constexpr int kMaxWindowClimb = 64;
// How long after an object lost the focus to nothing it still counts as focused (seconds): longer
// than a lookup waits behind the work before it on its queue.
constexpr double kFocusGraceSeconds = 3.0;
// A focused object without text whose child is focused too (a PDF viewer's document and its page):
// how deep and among how many children the focus is followed.
constexpr int kMaxFocusDescent = 3;
constexpr std::size_t kMaxFocusedChildren = 1000;

bool isCellRole(std::uint32_t role)
{
    using namespace AtSpiRoles;
    return role == TableCell || role == ColumnHeader || role == RowHeader || role == TableColumnHeader
        || role == TableRowHeader;
}

// AXPosition, AXSize or AXFrame of an element shown at `frame`.
AXValue frameAttribute(std::string_view name, const ScreenRect& frame)
{
    if (name == "AXPosition") {
        return AXValue(ScreenPoint { frame.minX(), frame.minY() });
    }
    if (name == "AXSize") {
        return AXValue(AXSize { frame.width(), frame.height() });
    }
    return AXValue(frame);
}

// The words of a class attribute, as a list of strings.
AXValue classList(const QString& words)
{
    AXValue::List classes;
    for (const auto& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        classes.push_back(AXValue(u16(word)));
    }
    return AXValue(std::move(classes));
}

bool isStateFlag(std::uint64_t states, AtSpiRoles::State s)
{
    return ((states >> static_cast<std::uint32_t>(s)) & 1U) != 0;
}

} // namespace

void AtSpiAttributes::plan(Request& r, std::string_view name)
{
    const auto& id = r.identity();
    const auto shape = r.shape();
    if (name == "AXTitle") {
        r.need(Fact::Name);
    } else if (name == "AXDescription") {
        r.need(Fact::Description);
    } else if (name == "AXValue") {
        if (shape == Shape::StaticText) {
            r.need(id.has(IText) ? Fact::Text : Fact::Name);
        } else if (shape == Shape::TextField && !r.isSecure()) {
            r.need(Fact::Text);
        } else if (isCheckable(id.role)) {
            r.need(Fact::States);
        } else if (id.has(IValue)) {
            r.need(Fact::CurrentValue);
        }
    } else if (name == "AXChildren" && shape == Shape::Table && id.has(ITable)) {
        // Its size first: a large table is never asked for its children.
        r.need(Fact::RowCount);
        r.need(Fact::ColumnCount);
    } else if ((name == "AXChildren" && shape != Shape::StaticText) || name == "AXWindows") {
        r.need(Fact::Children);
        if ((shape == Shape::TextContainer || shape == Shape::NamedItem) && id.has(IText)) {
            r.need(Fact::Text);
        } else if (shape == Shape::NamedItem) {
            r.need(Fact::Name);
        }
    } else if (name == "AXParent" && !m.recentParent(r.id())) {
        r.need(Fact::Parent);
    } else if ((name == "AXPosition" || name == "AXSize" || name == "AXFrame") && id.has(IComponent)) {
        r.need(Fact::Extents);
    } else if (name == "AXNumberOfCharacters" && id.has(IText) && !r.isSecure()) {
        r.need(Fact::Text);
    } else if (name == "AXSelectedText" && !id.has(IText) && id.has(ITable)) {
        // Its size first: only a large table (a sheet) answers its selected cells.
        r.need(Fact::RowCount);
        r.need(Fact::ColumnCount);
    } else if ((name == "AXSelectedText" || name == "AXSelectedTextRange") && id.has(IText) && !r.isSecure()) {
        r.need(Fact::Text);
        r.need(Fact::NSelections);
        r.need(Fact::Selection);
        r.need(Fact::Caret);
    } else if (name == "AXFocused" || name == "AXEnabled" || name == "AXElementBusy") {
        r.need(Fact::States);
    } else if ((name == "AXURL" || name == "AXDocument") && id.has(IDocument)) {
        r.need(Fact::DocumentAttributes);
    } else if (name == "AXDOMIdentifier" || name == "AXDOMClassList") {
        r.need(Fact::Attributes);
    } else if ((name == "AXRowCount" || name == "AXColumnCount" || name == "AXRows" || name == "AXColumns"
                   || name == "AXColumnHeaderUIElements")
        && id.has(ITable)) {
        r.need(Fact::RowCount);
        r.need(Fact::ColumnCount);
    } else if (name == "AXVisibleCharacterRange" && id.has(IText)) {
        r.need(Fact::Extents);
        r.need(Fact::Text);
    }
}

AXResult<AXValue> AtSpiAttributes::read(Request& r, AXNodeId id, std::string_view name)
{
    const auto& ident = r.identity();
    const auto shape = r.shape();
    if (name == "AXRole") {
        return AXValue(std::u16string(ident.mapping.role));
    }
    if (name == "AXSubrole") {
        if (ident.mapping.subrole.empty()) {
            return AXError::NoValue;
        }
        return AXValue(std::u16string(ident.mapping.subrole));
    }
    if (name == "AXTitle" || name == "AXDescription") {
        auto v = r.value(name == "AXTitle" ? Fact::Name : Fact::Description);
        if (!v.ok()) {
            return v.error();
        }
        if (v.value().toString().isEmpty()) {
            return AXError::NoValue;
        }
        return AXValue(u16(v.value().toString()));
    }
    if (name == "AXValue") {
        return value(r);
    }
    if (name == "AXChildren") {
        return children(r, id);
    }
    if (name == "AXParent") {
        return parent(r, id);
    }
    if (name == "AXPosition" || name == "AXSize" || name == "AXFrame") {
        auto e = r.extents();
        if (!e.ok()) {
            return e.error();
        }
        return frameAttribute(name, e.value());
    }
    if (name == "AXFocused" || name == "AXEnabled" || name == "AXElementBusy") {
        auto s = r.states();
        if (!s.ok()) {
            return s.error();
        }
        const auto flag = name == "AXFocused" ? AtSpiRoles::Focused
            : name == "AXEnabled"             ? AtSpiRoles::Enabled
                                              : AtSpiRoles::Busy;
        return AXValue(isStateFlag(s.value(), flag));
    }
    if (name == "AXSelectedText" && !ident.has(IText) && ident.has(ITable)) {
        // A sheet's selection is its selected cells: what a user selects in a spreadsheet whose
        // focus stays on the pane around it.
        if (!AtSpiTables(m).isLarge(r)) {
            return AXError::AttributeUnsupported;
        }
        if (auto cells = AtSpiTables(m).selectedCells(r.ref(), r.timeout())) {
            return AXValue(std::move(*cells));
        }
        return AXError::NoValue;
    }
    if (name == "AXNumberOfCharacters" || name == "AXSelectedText" || name == "AXSelectedTextRange"
        || name == "AXVisibleCharacterRange") {
        if (!ident.has(IText)) {
            return AXError::AttributeUnsupported;
        }
        if (r.isSecure()) {
            return AXError::NoValue;
        }
        if (name == "AXNumberOfCharacters") {
            auto t = r.text();
            if (!t.ok()) {
                return t.error();
            }
            return AXValue(static_cast<double>(t.value().size()));
        }
        if (name == "AXVisibleCharacterRange") {
            return AtSpiTextQueries(m).visibleRange(r);
        }
        if (ident.mapping.role == u"AXWebArea" && name == "AXSelectedText") {
            return AtSpiHypertext(m).webSelection(r, id);
        }
        if (name == "AXSelectedText" && isCellRole(ident.role)) {
            if (auto cells = selectedCellsAround(r)) {
                return AXValue(std::move(*cells));
            }
        }
        return AtSpiTextQueries(m).selection(r, name == "AXSelectedText");
    }
    if (name == "AXWindow" || name == "AXTopLevelUIElement") {
        return window(id);
    }
    if (name == "AXWindows") {
        if (shape != Shape::Application) {
            return AXError::AttributeUnsupported;
        }
        return windowsOf(r);
    }
    if (name == "AXFocusedUIElement") {
        if (shape != Shape::Application) {
            return AXError::AttributeUnsupported;
        }
        return focusedElement(r.ref(), r.timeout());
    }
    if (name == "AXURL" || name == "AXDocument") {
        if (!ident.has(IDocument)) {
            return AXError::AttributeUnsupported;
        }
        auto v = r.value(Fact::DocumentAttributes);
        if (!v.ok()) {
            return v.error();
        }
        const auto attributes = AtSpiMessage::stringMap(v.value());
        for (const char* key : { "DocURL", "URI", "URL", "url" }) {
            const auto it = attributes.find(QString::fromLatin1(key));
            if (it != attributes.end() && !it->second.isEmpty()) {
                if (name == "AXURL") {
                    return AXValue(AXUrl { it->second.toStdString() });
                }
                return AXValue(u16(it->second));
            }
        }
        return AXError::NoValue;
    }
    if (name == "AXDOMIdentifier" || name == "AXDOMClassList") {
        const auto attributes = r.objectAttributes();
        const auto it = attributes.find(name == "AXDOMIdentifier" ? QStringLiteral("id") : QStringLiteral("class"));
        if (it == attributes.end()) {
            return AXError::NoValue;
        }
        if (name == "AXDOMIdentifier") {
            return AXValue(u16(it->second));
        }
        return classList(it->second);
    }
    if (name == "AXRowCount" || name == "AXColumnCount" || name == "AXRows" || name == "AXColumns"
        || name == "AXColumnHeaderUIElements") {
        if (!ident.has(ITable)) {
            return AXError::AttributeUnsupported;
        }
        return AtSpiTables(m).table(r, id, name);
    }
    if (name == "AXStartTextMarker" || name == "AXEndTextMarker" || name == "AXSelectedTextMarkerRange"
        || name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") {
        return AXError::NotImplemented;
    }
    return AXError::AttributeUnsupported;
}

AXResult<AXValue> AtSpiAttributes::readPart(
    const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
{
    if (name == "AXParent") {
        return AXValue(AXElement(m.self, n.owner));
    }
    if (name == "AXPosition" || name == "AXSize" || name == "AXFrame") {
        if (!frame) {
            frame = n.kind == Kind::Run ? AtSpiHypertext(m).runFrame(n) : AtSpiTables(m).lineFrame(n);
        }
        if (!frame->ok()) {
            return frame->error();
        }
        return frameAttribute(name, frame->value());
    }
    if (name == "AXWindow" || name == "AXTopLevelUIElement") {
        return window(n.owner);
    }
    if (name == "AXSubrole" || name == "AXTitle") {
        return AXError::NoValue;
    }
    return AXError::AttributeUnsupported;
}

AXResult<AXValue> AtSpiAttributes::value(Request& r)
{
    const auto& ident = r.identity();
    const auto shape = r.shape();
    if (shape == Shape::StaticText) {
        auto v = r.value(ident.has(IText) ? Fact::Text : Fact::Name);
        if (!v.ok()) {
            return v.error();
        }
        std::u16string text = u16(v.value().toString());
        std::erase(text, AtSpiText::kEmbeddedObject);
        return AXValue(std::move(text));
    }
    if (shape == Shape::TextField) {
        if (r.isSecure()) {
            // A password never leaves the application through us, whatever it answers.
            return AXError::NoValue;
        }
        auto t = r.text();
        if (!t.ok()) {
            return t.error();
        }
        return AXValue(std::move(t).value());
    }
    if (isCheckable(ident.role)) {
        auto s = r.states();
        if (!s.ok()) {
            return s.error();
        }
        return AXValue(isStateFlag(s.value(), AtSpiRoles::Checked) ? 1 : 0);
    }
    if (ident.has(IValue)) {
        auto v = r.value(Fact::CurrentValue);
        if (!v.ok()) {
            return v.error();
        }
        return AXValue(v.value().toDouble());
    }
    if (ident.role == 11) { // combo box: the chosen item is its name
        auto v = r.value(Fact::Name);
        if (!v.ok()) {
            return v.error();
        }
        return AXValue(u16(v.value().toString()));
    }
    return AXError::AttributeUnsupported;
}

AXResult<AXValue> AtSpiAttributes::children(Request& r, AXNodeId id)
{
    if (r.shape() == Shape::StaticText) {
        // A static text is a leaf: its text is its value, with any inline objects left out.
        return AXValue(AXValue::List {});
    }
    const auto& ident = r.identity();
    const auto shape = r.shape();
    if (shape == Shape::Table && AtSpiTables(m).isLarge(r)) {
        return AtSpiTables(m).rowsOf(r, id, false);
    }
    auto listed = r.children();
    if (!listed.ok()) {
        return listed.error();
    }
    const auto kids = m.objects(listed.value());
    m.rememberParentOf(kids, r.ref());
    std::vector<AXNodeId> out;
    if (shape == Shape::Table && ident.has(ITable)) {
        m.ensureIdentities(kids, r.timeout());
        bool realRows = false;
        for (const auto kid : kids) {
            const auto n = m.node(kid);
            realRows = realRows || (n && n->identity && n->identity->role == AtSpiRoles::TableRow);
        }
        if (!realRows) {
            return AtSpiTables(m).rowsOf(r, id, false);
        }
        out = kids;
    } else if ((shape == Shape::TextContainer || shape == Shape::NamedItem) && ident.has(IText)) {
        auto t = r.text();
        m.ensureIdentities(kids, r.timeout());
        const auto textKids = std::count_if(kids.begin(), kids.end(), [this](AXNodeId kid) {
            const auto n = m.node(kid);
            return n && n->identity && n->identity->mapping.shape == Shape::StaticText;
        });
        if (!t.ok()
            || AtSpiText::childrenHoldInlineText(
                t.value(), static_cast<int>(kids.size()), static_cast<int>(textKids))) {
            out = kids;
        } else {
            out = AtSpiHypertext(m).interleave(r, id, t.value(), kids);
        }
    } else if (shape == Shape::NamedItem && kids.empty()) {
        auto v = r.value(Fact::Name);
        const std::u16string name = v.ok() ? u16(v.value().toString()) : std::u16string();
        if (!name.empty()) {
            Node run;
            run.kind = Kind::Run;
            run.ref = r.ref();
            run.owner = id;
            run.fromName = true;
            run.end = static_cast<std::int64_t>(name.size());
            run.text = name;
            out.push_back(m.intern(std::move(run)));
        }
    } else {
        out = kids;
    }
    // The walk reads the children's roles next: learn them in one round trip for all.
    m.ensureIdentities(out, r.timeout());
    return elementList(m.self, out);
}

std::optional<std::u16string> AtSpiAttributes::selectedCellsAround(Request& r)
{
    auto v = r.value(Fact::Parent);
    const auto table = v.ok() ? AtSpiMessage::ref(v.value()) : std::nullopt;
    if (!table || table->isNull() || !AtSpiTables(m).isLarge(m.object(*table), r.timeout())) {
        return std::nullopt;
    }
    return AtSpiTables(m).selectedCells(*table, r.timeout());
}

AXResult<AXValue> AtSpiAttributes::parent(Request& r, AXNodeId id)
{
    if (r.shape() == Shape::Application) {
        return AXError::NoValue;
    }
    std::optional<AtSpiRef> ref;
    if (!r.has(Fact::Parent)) {
        ref = m.recentParent(id);
    }
    if (!ref) {
        auto v = r.value(Fact::Parent);
        if (!v.ok()) {
            return v.error();
        }
        ref = AtSpiMessage::ref(v.value());
        if (!ref || ref->isNull()) {
            return AXError::NoValue;
        }
        m.rememberParentOf({ id }, *ref);
    }
    const AXNodeId parentId = m.object(*ref);
    if (isCellRole(r.identity().role)) {
        // A table that lists only cells: the cell's row stands between them.
        m.ensureIdentities({ parentId }, r.timeout());
        const auto p = m.node(parentId);
        if (p && p->identity && p->identity->mapping.shape == Shape::Table && p->identity->has(ITable)) {
            if (const auto row = AtSpiTables(m).rowOfCell(r, *ref, parentId)) {
                return AXValue(AXElement(m.self, *row));
            }
        }
    }
    return AXValue(AXElement(m.self, parentId));
}

AXResult<AXValue> AtSpiAttributes::window(AXNodeId id)
{
    AXNodeId current = id;
    for (int step = 0; step < kMaxWindowClimb; ++step) {
        const auto n = m.node(current);
        if (!n) {
            return AXError::InvalidElement;
        }
        if (n->kind != Kind::Object) {
            current = n->owner;
            continue;
        }
        auto ident = m.identity(current);
        if (!ident.ok()) {
            return ident.error();
        }
        if (ident.value().mapping.shape == Shape::Window) {
            return AXValue(AXElement(m.self, current));
        }
        if (ident.value().mapping.shape == Shape::Application) {
            return AXError::NoValue;
        }
        const auto reply = m.bus.call(factMessage(n->ref, Fact::Parent), m.timeoutMs(current));
        const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
        if (!ref || ref->isNull()) {
            return reply.type() == QDBusMessage::ReplyMessage ? AXResult<AXValue>(AXError::NoValue)
                                                              : AXResult<AXValue>(m.failure(reply, n->ref.bus));
        }
        current = m.object(*ref);
    }
    return AXError::NoValue;
}

AXResult<AXValue> AtSpiAttributes::windowsOf(Request& r)
{
    auto windows = childrenWhere(r, [](const Identity& kid) { return kid.mapping.shape == Shape::Window; });
    if (!windows.ok()) {
        return windows.error();
    }
    return elementList(m.self, windows.value());
}

AXResult<AXValue> AtSpiAttributes::focusedElement(const AtSpiRef& app, int timeout)
{
    const auto recent = m.focus ? m.focus->recentFocus(app.bus) : std::vector<AtSpiFocusTracker::Focus> {};
    const auto holders = AtSpiFocusTracker::holders(recent, SteadyClock().now(), kFocusGraceSeconds);
    const auto changesTold = m.focus ? m.focus->changesTold(app.bus) : 0;
    const auto searched = m.focus ? m.focus->searched(app.bus) : std::nullopt;
    // What the objects the events name, and the one an earlier search found, say of themselves
    // now, in one round trip.
    std::vector<AtSpiRef> focusedNow;
    std::vector<AtSpiRef> shown;
    bool searchedStillFocused = false;
    {
        std::vector<QDBusMessage> asks;
        for (const auto& f : holders) {
            asks.push_back(factMessage({ app.bus, f.path }, Fact::States));
        }
        if (searched) {
            asks.push_back(factMessage({ app.bus, *searched }, Fact::States));
        }
        const auto answers = m.bus.callAll(asks, timeout);
        if (searched) {
            searchedStillFocused = stateIn(AtSpiMessage::first(answers.back()), AtSpiRoles::Focused).value_or(false);
        }
        for (std::size_t i = 0; i < holders.size(); ++i) {
            const auto states = statesIn(AtSpiMessage::first(answers[i]));
            const AtSpiRef ref { app.bus, holders[i].path };
            if (states && isStateFlag(*states, AtSpiRoles::Focused)) {
                focusedNow.push_back(ref);
            } else if (states
                && (isStateFlag(*states, AtSpiRoles::Showing) || isStateFlag(*states, AtSpiRoles::Visible))) {
                shown.push_back(ref);
            }
        }
    }
    // Lost to nothing a moment ago: a keyboard grab of ours (the reading shortcut held) took the
    // focused state, not another object of the application. Under a grab LibreOffice's document
    // panel keeps saying it is focused while its paragraph, which had the focus with it, does not.
    const bool grabbed
        = std::any_of(holders.begin(), holders.end(), [](const AtSpiFocusTracker::Focus& f) { return !f.held; });
    for (const auto* candidates : { &focusedNow, grabbed ? &shown : nullptr }) {
        if (const auto ref = candidates ? withText(*candidates) : std::nullopt) {
            return element(innermostFocused(*ref, holders, timeout));
        }
    }
    // Only objects without text: the search below may find a focused one with text (Qt 5 also
    // calls its current tab focused, and says nothing of its text edit's focus).
    std::optional<AtSpiRef> withoutText;
    for (const auto* candidates : { &focusedNow, grabbed ? &shown : nullptr }) {
        if (candidates && !candidates->empty() && !withoutText) {
            withoutText = candidates->front();
        }
    }
    // No focus change told since an earlier search, and what it found still says it has the focus:
    // the search would find it again.
    std::optional<AtSpiRef> found;
    if (searchedStillFocused) {
        found = AtSpiRef { app.bus, *searched };
    } else {
        auto searchedNow = searchFocused(app, timeout);
        if (!searchedNow.ok()) {
            return searchedNow.error();
        }
        found = searchedNow.value();
        if (found && m.focus) {
            m.focus->rememberSearched(app.bus, found->path, changesTold);
        }
    }
    if (found && hasText(*found)) {
        return element(innermostFocused(*found, holders, timeout));
    }
    // The events say a shown object with text still holds the focus, though it no longer says so:
    // a keyboard grab (the reading shortcut held) makes Qt 5 deactivate its window and take the
    // focused state from its text view without an event, and then call only its current tab focused.
    if (const auto told = withText(shown)) {
        return element(innermostFocused(*told, holders, timeout));
    }
    if (found && !withoutText) {
        return element(innermostFocused(*found, holders, timeout));
    }
    if (withoutText) {
        return element(innermostFocused(*withoutText, holders, timeout));
    }
    // The objects the focus events name keep the focus while the news of its loss is on its way.
    if (!shown.empty()) {
        return element(innermostFocused(withText(shown).value_or(shown.front()), holders, timeout));
    }
    return AXError::NoValue;
}

AXResult<std::optional<AtSpiRef>> AtSpiAttributes::searchFocused(const AtSpiRef& app, int timeout)
{
    const auto top = m.bus.call(factMessage(app, Fact::Children), timeout);
    if (top.type() != QDBusMessage::ReplyMessage) {
        return m.failure(top, app.bus);
    }
    std::vector<AtSpiRef> windows = AtSpiMessage::refs(AtSpiMessage::first(top));
    // Active windows first.
    {
        std::vector<QDBusMessage> asks;
        for (const auto& w : windows) {
            asks.push_back(factMessage(w, Fact::States));
        }
        const auto answers = m.bus.callAll(asks, timeout);
        std::stable_partition(windows.begin(), windows.end(), [&](const AtSpiRef& w) {
            const auto i = static_cast<std::size_t>(&w - windows.data());
            return stateIn(AtSpiMessage::first(answers[i]), AtSpiRoles::Active).value_or(false);
        });
    }
    return AtSpiFocusSearch::find(
        std::move(windows),
        [&](const std::vector<AtSpiRef>& level) {
            // A table is asked for its size rather than its children: a large one is not searched
            // (it tells which cell has the focus by its events), a small one is listed after.
            const auto ids = m.objects(level);
            m.ensureIdentities(ids, timeout);
            std::vector<QDBusMessage> asks;
            std::vector<bool> isTable;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const auto n = m.node(ids[i]);
                isTable.push_back(n && n->identity && n->identity->has(ITable));
                asks.push_back(factMessage(level[i], Fact::States));
                if (isTable.back()) {
                    asks.push_back(factMessage(level[i], Fact::RowCount));
                    asks.push_back(factMessage(level[i], Fact::ColumnCount));
                } else {
                    asks.push_back(factMessage(level[i], Fact::Children));
                }
            }
            const auto answers = m.bus.callAll(asks, timeout);
            std::vector<AtSpiFocusSearch::Answer> out;
            std::vector<QDBusMessage> smallTables;
            std::vector<std::size_t> smallTableAt;
            for (std::size_t i = 0, a = 0; i < level.size(); ++i) {
                AtSpiFocusSearch::Answer answer { statesIn(AtSpiMessage::first(answers[a])), {} };
                if (!isTable[i]) {
                    answer.children = AtSpiMessage::refs(AtSpiMessage::first(answers[a + 1]));
                    a += 2;
                } else {
                    if (!AccessibilityBackend::isLargeTable(AtSpiMessage::first(answers[a + 1]).toLongLong(),
                            AtSpiMessage::first(answers[a + 2]).toLongLong())) {
                        smallTables.push_back(factMessage(level[i], Fact::Children));
                        smallTableAt.push_back(i);
                    }
                    a += 3;
                }
                out.push_back(std::move(answer));
            }
            const auto listed = m.bus.callAll(smallTables, timeout);
            for (std::size_t t = 0; t < listed.size(); ++t) {
                out[smallTableAt[t]].children = AtSpiMessage::refs(AtSpiMessage::first(listed[t]));
            }
            return out;
        },
        [this](const AtSpiRef& ref) { return hasText(ref); });
}

AXValue AtSpiAttributes::element(const AtSpiRef& ref)
{
    return AXValue(AXElement(m.self, m.object(ref)));
}

AtSpiRef AtSpiAttributes::innermostFocused(
    AtSpiRef ref, const std::vector<AtSpiFocusTracker::Focus>& holders, int timeout)
{
    for (int level = 0; level < kMaxFocusDescent; ++level) {
        if (!m.identity(m.object(ref)).ok() || hasText(ref) || AtSpiTables(m).isLarge(m.object(ref), timeout)) {
            break;
        }
        const auto listed = m.bus.call(factMessage(ref, Fact::Children), timeout);
        auto kids = AtSpiMessage::refs(AtSpiMessage::first(listed));
        if (kids.size() > kMaxFocusedChildren) {
            kids.resize(kMaxFocusedChildren);
        }
        std::vector<QDBusMessage> asks;
        for (const auto& kid : kids) {
            asks.push_back(factMessage(kid, Fact::States));
        }
        const auto answers = m.bus.callAll(asks, timeout);
        std::optional<std::size_t> focused;
        for (std::size_t i = 0; i < kids.size() && !focused; ++i) {
            if (stateIn(AtSpiMessage::first(answers[i]), AtSpiRoles::Focused).value_or(false)) {
                focused = i;
            }
        }
        // Under a keyboard grab neither says so any more; the events told which child had it.
        for (std::size_t i = 0; i < kids.size() && !focused; ++i) {
            const auto told = std::find_if(holders.begin(), holders.end(),
                [&](const AtSpiFocusTracker::Focus& f) { return kids[i].bus == ref.bus && f.path == kids[i].path; });
            if (told != holders.end()) {
                focused = i;
            }
        }
        if (!focused) {
            break;
        }
        ref = kids[*focused];
    }
    return ref;
}

bool AtSpiAttributes::hasText(const AtSpiRef& ref)
{
    const auto ident = m.identity(m.object(ref));
    return ident.ok() && ident.value().has(IText);
}

std::optional<AtSpiRef> AtSpiAttributes::withText(const std::vector<AtSpiRef>& objects)
{
    const auto it = std::find_if(objects.begin(), objects.end(), [this](const AtSpiRef& ref) { return hasText(ref); });
    return it != objects.end() ? std::optional<AtSpiRef>(*it) : std::nullopt;
}

} // namespace sayloft::atspi
