#include "AtSpiTables.h"

#include "AtSpiAttributes.h"

#include <algorithm>

namespace sayloft::atspi {

namespace {

constexpr std::int64_t kMaxSyntheticRows = 2000;

} // namespace

AXResult<AXValue> AtSpiTables::table(Request& r, AXNodeId id, std::string_view name)
{
    if (name == "AXRowCount" || name == "AXColumnCount") {
        auto v = r.value(name == "AXRowCount" ? Fact::RowCount : Fact::ColumnCount);
        if (!v.ok()) {
            return v.error();
        }
        return AXValue(static_cast<double>(v.value().toInt()));
    }
    if (name == "AXRows") {
        auto rows
            = AtSpiAttributes(m).childrenWhere(r, [](const Identity& kid) { return kid.role == AtSpiRoles::TableRow; });
        if (!rows.ok()) {
            return rows.error();
        }
        if (!rows.value().empty()) {
            return elementList(m.self, rows.value());
        }
        return rowsOf(r, id, false);
    }
    if (name == "AXColumns") {
        return rowsOf(r, id, true);
    }
    // Column headers.
    auto columns = r.value(Fact::ColumnCount);
    if (!columns.ok()) {
        return columns.error();
    }
    std::vector<QDBusMessage> asks;
    for (int c = 0; c < std::min<int>(columns.value().toInt(), static_cast<int>(kMaxSyntheticRows)); ++c) {
        asks.push_back(AtSpiMessage::method(r.ref(), "org.a11y.atspi.Table", "GetColumnHeader", { c }));
    }
    const auto headers = refsIn(m.bus.callAll(asks, r.timeout()));
    if (headers.empty()) {
        return AXError::NoValue;
    }
    const auto out = m.objects(headers);
    m.ensureIdentities(out, r.timeout());
    return elementList(m.self, out);
}

AXResult<AXValue> AtSpiTables::rowsOf(Request& r, AXNodeId tableId, bool columns)
{
    auto count = r.value(columns ? Fact::ColumnCount : Fact::RowCount);
    if (!count.ok()) {
        return count.error();
    }
    const std::int64_t n = std::min<std::int64_t>(std::max(0, count.value().toInt()), kMaxSyntheticRows);
    std::vector<AXNodeId> out;
    for (std::int64_t i = 0; i < n; ++i) {
        Node line;
        line.kind = columns ? Kind::Column : Kind::Row;
        line.ref = r.ref();
        line.owner = tableId;
        line.index = i;
        out.push_back(m.intern(std::move(line)));
    }
    return elementList(m.self, out);
}

std::optional<AXNodeId> AtSpiTables::rowOfCell(Request& r, const AtSpiRef& table, AXNodeId tableId)
{
    const auto index
        = m.bus.call(AtSpiMessage::method(r.ref(), "org.a11y.atspi.Accessible", "GetIndexInParent"), r.timeout());
    if (index.type() != QDBusMessage::ReplyMessage) {
        return std::nullopt;
    }
    const int i = AtSpiMessage::first(index).toInt();
    const auto where
        = m.bus.callAll({ AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetRowAtIndex", { i }),
                            AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetColumnAtIndex", { i }) },
            r.timeout());
    const int row = AtSpiMessage::first(where[0]).toInt();
    const int column = AtSpiMessage::first(where[1]).toInt();
    if (where[0].type() != QDBusMessage::ReplyMessage || row < 0 || column < 0) {
        return std::nullopt;
    }
    // Check the answer: some toolkits count their headers among the indexes.
    const auto cell = m.bus.call(
        AtSpiMessage::method(table, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }), r.timeout());
    const auto found = AtSpiMessage::ref(AtSpiMessage::first(cell));
    if (!found || !(*found == r.ref())) {
        return std::nullopt;
    }
    Node n;
    n.kind = Kind::Row;
    n.ref = table;
    n.owner = tableId;
    n.index = row;
    return m.intern(std::move(n));
}

AXResult<AXValue> AtSpiTables::readLine(
    const Node& n, std::string_view name, std::optional<AXResult<ScreenRect>>& frame)
{
    const bool isRow = n.kind == Kind::Row;
    if (name == "AXRole") {
        return AXValue(std::u16string(isRow ? u"AXRow" : u"AXColumn"));
    }
    if (name == "AXIndex") {
        return AXValue(static_cast<double>(n.index));
    }
    if (name == "AXChildren") {
        auto cells = cellsOf(n);
        if (!cells.ok()) {
            return cells.error();
        }
        m.ensureIdentities(cells.value(), m.timeoutMs(n.owner));
        return elementList(m.self, cells.value());
    }
    return AtSpiAttributes(m).readPart(n, name, frame);
}

AXResult<ScreenRect> AtSpiTables::lineFrame(const Node& n)
{
    auto cells = cellsOf(n);
    if (!cells.ok()) {
        return cells.error();
    }
    const auto place = m.placement(n.owner);
    if (!place) {
        return AXError::NoValue;
    }
    std::vector<QDBusMessage> asks;
    for (const auto cell : cells.value()) {
        if (const auto c = m.node(cell)) {
            asks.push_back(factMessage(c->ref, Fact::Extents, place->coordType));
        }
    }
    std::optional<ScreenRect> united;
    for (const auto& answer : m.bus.callAll(asks, m.timeoutMs(n.owner))) {
        const auto e = AtSpiMessage::rect(AtSpiMessage::first(answer));
        if (const auto r = e ? extentsRect(*e) : std::nullopt; r && r->width() > 0 && r->height() > 0) {
            const auto onScreen = place->toScreen(*r);
            united = united ? united->united(onScreen) : onScreen;
        }
    }
    if (!united) {
        return AXError::NoValue;
    }
    return *united;
}

AXResult<std::vector<AXNodeId>> AtSpiTables::cellsOf(const Node& n)
{
    const int timeout = m.timeoutMs(n.owner);
    const bool isRow = n.kind == Kind::Row;
    const auto count = m.bus.call(factMessage(n.ref, isRow ? Fact::ColumnCount : Fact::RowCount), timeout);
    if (count.type() != QDBusMessage::ReplyMessage) {
        return m.failure(count, n.ref.bus);
    }
    const int total = std::min<int>(AtSpiMessage::first(count).toInt(), static_cast<int>(kMaxSyntheticRows));
    std::vector<QDBusMessage> asks;
    for (int i = 0; i < total; ++i) {
        const int row = isRow ? static_cast<int>(n.index) : i;
        const int column = isRow ? i : static_cast<int>(n.index);
        asks.push_back(AtSpiMessage::method(n.ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }));
    }
    return m.objects(refsIn(m.bus.callAll(asks, timeout)));
}

AXResult<AXValue> AtSpiTables::cellAt(const Node& n, AXNodeId node, const AXValue& parameter)
{
    const auto* list = parameter.as<AXValue::List>();
    if (!list || list->size() != 2 || !(*list)[0].as<double>() || !(*list)[1].as<double>()) {
        return AXError::IllegalArgument;
    }
    const int column = static_cast<int>(*(*list)[0].as<double>());
    const int row = static_cast<int>(*(*list)[1].as<double>());
    const auto reply = m.bus.call(
        AtSpiMessage::method(n.ref, "org.a11y.atspi.Table", "GetAccessibleAt", { row, column }), m.timeoutMs(node));
    const auto ref = AtSpiMessage::ref(AtSpiMessage::first(reply));
    if (!ref) {
        return reply.type() == QDBusMessage::ReplyMessage ? AXError::NoValue : m.failure(reply, n.ref.bus);
    }
    if (ref->isNull()) {
        return AXError::NoValue;
    }
    return AXValue(AXElement(m.self, m.object(*ref)));
}

} // namespace sayloft::atspi
