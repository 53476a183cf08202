#include "dashboard/home/ChartBars.h"

#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <unordered_map>

namespace sayloft {

namespace {

// One day's column for assistive technology: a named, childless element over the column.
class ChartColumnAccessible final : public QAccessibleInterface
{
public:
    ChartColumnAccessible(ChartBars* bars, int index)
        : m_bars(bars)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_bars && m_index < static_cast<int>(m_bars->days().size()); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_bars ? m_bars->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_bars.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && m_bars ? m_bars->columnName(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.invisible = !m_bars || !m_bars->isVisible();
        return state;
    }
    QRect rect() const override
    {
        if (!isValid()) {
            return {};
        }
        const ChartGeometry geometry = m_bars->geometry();
        const QRect local = geometry.columns[static_cast<std::size_t>(m_index)].column.toAlignedRect();
        return QRect(m_bars->mapToGlobal(local.topLeft()), local.size());
    }

private:
    QPointer<ChartBars> m_bars;
    int m_index;
};

// The bar area for assistive technology: its children are the day columns, made on first request
// and registered with Qt's accessibility cache until the bar area goes away.
class ChartBarsAccessible final : public QAccessibleWidget
{
public:
    explicit ChartBarsAccessible(ChartBars* bars)
        : QAccessibleWidget(bars, QAccessible::Chart)
    {
    }
    ~ChartBarsAccessible() override
    {
        for (const auto& [index, id] : m_ids) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return static_cast<int>(bars()->days().size()); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        auto found = m_ids.find(index);
        if (found == m_ids.end()) {
            auto* column = new ChartColumnAccessible(bars(), index);
            found = m_ids.emplace(index, QAccessible::registerAccessibleInterface(column)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (const auto& [index, id] : m_ids) {
            if (QAccessible::accessibleInterface(id) == child) {
                return index;
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        const std::optional<int> column = bars()->geometry().columnAt(bars()->mapFromGlobal(QPoint(x, y)));
        return column ? child(*column) : nullptr;
    }

private:
    ChartBars* bars() const { return static_cast<ChartBars*>(widget()); }

    mutable std::unordered_map<int, QAccessible::Id> m_ids;
};

// The pixels that differ between two layouts of the same days at the same size: the columns whose
// bar changed opacity (moving from bar to bar changes two; entering or leaving the chart, all).
QRegion changedArea(const ChartGeometry& before, const ChartGeometry& after)
{
    QRegion area;
    const std::size_t n = std::min(before.columns.size(), after.columns.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (before.columns[i].opacity != after.columns[i].opacity) {
            area += before.columns[i].column.toAlignedRect();
        }
    }
    return area;
}

QAccessibleInterface* chartBarsAccessible(const QString&, QObject* object)
{
    if (auto* bars = qobject_cast<ChartBars*>(object)) {
        return new ChartBarsAccessible(bars);
    }
    return nullptr;
}

} // namespace

ChartBars::ChartBars(QWidget* parent)
    : QWidget(parent)
{
    // Qt keeps one list of accessibility factories for the process; ours is added once.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(chartBarsAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("chartBarsWidget"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The bars stand on the hero card's flat ink, well inside its rounded corners: painting that ink
    // here lets a hover repaint the bars alone, without the card, the page and the window under them.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartBars::setDays(std::vector<ListeningStats::Day> days, int range, std::vector<QString> names)
{
    m_days = std::move(days);
    m_range = range;
    m_names = std::move(names);
    const std::optional<int> hovered = m_hover.hovered();
    if (hovered && *hovered >= static_cast<int>(m_days.size())) {
        m_hover.clear();
        m_pointerColumn.reset();
        emit hoveredChanged();
    }
    update();
}

ChartGeometry ChartBars::geometry() const
{
    return chartGeometry(m_days, m_range, width(), height(), m_hover.hovered());
}

QString ChartBars::columnName(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_names.size())) {
        return {};
    }
    return m_names[static_cast<std::size_t>(index)];
}

void ChartBars::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::color(ThemeColor::Ink, this));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setClipRect(rect());
    // One path per fill (the dots, and the bars of each opacity): a handful of fills instead of one
    // per day keeps a hover's repaint cheap.
    QPainterPath dots;
    std::map<double, QPainterPath> bars;
    for (const ChartColumn& column : geometry().columns) {
        if (column.isDot) {
            dots.addEllipse(column.mark);
        } else {
            bars[column.opacity].addRoundedRect(column.mark, column.radius, column.radius);
        }
    }
    painter.fillPath(dots, QColor(255, 255, 255, qRound(255 * ChartGeometry::kDotOpacity)));
    const QColor coral = Theme::color(ThemeColor::Coral, this);
    for (const auto& [opacity, path] : bars) {
        QColor fill = coral;
        fill.setAlphaF(static_cast<float>(opacity));
        painter.fillPath(path, fill);
    }
}

void ChartBars::mouseMoveEvent(QMouseEvent* event)
{
    pointerAt(geometry().columnAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void ChartBars::leaveEvent(QEvent* event)
{
    pointerAt(std::nullopt);
    QWidget::leaveEvent(event);
}

void ChartBars::pointerAt(std::optional<int> column)
{
    if (column == m_pointerColumn) {
        return;
    }
    const ChartGeometry before = geometry();
    bool changed = false;
    // The new column is entered before the old one's exit is reported, as a fast pointer would.
    if (column) {
        changed = m_hover.enter(*column) || changed;
    }
    if (m_pointerColumn) {
        changed = m_hover.leave(*m_pointerColumn) || changed;
    }
    m_pointerColumn = column;
    if (changed) {
        update(changedArea(before, geometry()));
        emit hoveredChanged();
    }
}

} // namespace sayloft
