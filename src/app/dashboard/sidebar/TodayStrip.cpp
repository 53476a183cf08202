/*
 * Shows today's word count with its caption and a small bar chart of the last kDays days. refresh
 * reads the stats at the date given by m_currentDate, sets the count, caption and accessible name,
 * and turns recentDays into bars through bars(). The bars go to BarsView, which stores and paints
 * them. refresh runs at construction, on statsChanged and on each show. barRects maps the view's
 * bar rectangles into the strip's own coordinates.
 */
#include "dashboard/sidebar/TodayStrip.h"

#include "dashboard/sidebar/SidebarPaint.h"
#include "settings/StatsStore.h"
#include "ui/Format.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sayloft {

namespace {

// A day with no words gets a 3-high stub; other days run from 4 up to 4 + 22 = 26.
constexpr qreal kEmptyHeight = 3;
constexpr qreal kMinHeight = 4;
constexpr qreal kScaleHeight = 22;
constexpr qreal kBarRadius = 1.5;
constexpr qreal kCountSize = 20;

} // namespace

// The seven bars, painted bottom-aligned in a 26-high frame; hidden from assistive technology.
class TodayStrip::BarsView final : public QWidget
{
public:
    explicit BarsView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("todayBarsWidget"));
        // The bars plus the gaps between them, rounded up so a fractional width is not cut off.
        const qreal width = kDays * kBarWidth + (kDays - 1) * kBarSpacing;
        setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(kBarsHeight));
    }

    void setBars(std::vector<Bar> bars)
    {
        m_bars = std::move(bars);
        update();
    }

    std::vector<QRectF> rects() const
    {
        std::vector<QRectF> result;
        for (std::size_t i = 0; i < m_bars.size(); ++i) {
            const qreal x = i * (kBarWidth + kBarSpacing);
            // The top is kBarsHeight less the bar's height, so every bar stands on the bottom
            // edge.
            result.emplace_back(x, kBarsHeight - m_bars[i].height, kBarWidth, m_bars[i].height);
        }
        return result;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const std::vector<QRectF> places = rects();
        QColor earlier = Theme::color(ThemeColor::Coral, this);
        // Earlier days use the coral at 70 percent of its own alpha.
        earlier.setAlphaF(earlier.alphaF() * 0.7f);
        for (std::size_t i = 0; i < m_bars.size(); ++i) {
            QPainterPath path;
            path.addRoundedRect(places[i], kBarRadius, kBarRadius);
            switch (m_bars[i].fill) {
            case BarFill::Today:
                painter.fillPath(path, Theme::color(ThemeColor::Coral, this));
                break;
            case BarFill::Earlier:
                painter.fillPath(path, earlier);
                break;
            case BarFill::Empty:
                painter.fillPath(path, whiteAt(0.14));
                break;
            }
        }
    }

private:
    std::vector<Bar> m_bars;
};

std::vector<TodayStrip::Bar> TodayStrip::bars(const std::vector<ListeningStats::Day>& days)
{
    // Starting the peak at 1 keeps the division below from using zero when no day has any words.
    std::int64_t peak = 1;
    for (const auto& day : days) {
        peak = std::max(peak, day.words);
    }
    std::vector<Bar> result;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const std::int64_t words = days[i].words;
        // Zero or negative counts get the empty stub rather than a scaled bar.
        if (words <= 0) {
            result.push_back(Bar { kEmptyHeight, BarFill::Empty });
            continue;
        }
        // A square root scale keeps small days visible. With peak 100, a 25-word day is sqrt(0.25)
        // * 22 + 4 = 15 high, and the peak day is 26.
        const qreal height
            = std::sqrt(static_cast<double>(words) / static_cast<double>(peak)) * kScaleHeight + kMinHeight;
        // Only the last day in the list is filled as today.
        result.push_back(Bar { height, i + 1 == days.size() ? BarFill::Today : BarFill::Earlier });
    }
    return result;
}

TodayStrip::TodayStrip(
    const StatsStore& stats, const Calendar& calendar, std::function<double()> currentDate, QWidget* parent)
    : QWidget(parent)
    , m_stats(stats)
    , m_calendar(calendar)
    , m_currentDate(std::move(currentDate))
{
    setObjectName(QStringLiteral("todayStripWidget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    text->setContentsMargins(0, 0, 0, 0);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("todayCountLabel"));
    m_count->setFont(TextStyles::font(kCountSize, QFont::Bold));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("todayCaptionLabel"));
    m_caption->setFont(TextStyles::font(TextStyle::Caption));
    text->addWidget(m_count);
    text->addWidget(m_caption);
    layout->addLayout(text);
    layout->addStretch(1);
    m_bars = new BarsView(this);
    layout->addWidget(m_bars, 0, Qt::AlignBottom);

    connect(&m_stats, &StatsStore::statsChanged, this, &TodayStrip::refresh);
    refresh();
}

void TodayStrip::refresh()
{
    const double now = m_currentDate();
    const ListeningStats& stats = m_stats.stats();
    const std::int64_t today = stats.words(now, m_calendar);
    // Grouped for the widget's locale, while the accessible name below uses plain digits.
    m_count->setText(Format::grouped(today, locale()));
    // The singular is used only for exactly 1; 0 takes the plural.
    const QString caption = today == 1 ? QStringLiteral("word today") : QStringLiteral("words today");
    m_caption->setText(caption);
    // The colours are set again on every refresh, so they follow the theme in force at that
    // moment.
    setTextColor(m_count, ThemeColor::OnInk);
    setTextColor(m_caption, ThemeColor::OnInkSecondary);
    // One element for assistive technology, in plain digits.
    setAccessibleName(QString::number(today) + QLatin1Char(' ') + caption);
    m_bars->setBars(bars(stats.recentDays(kDays, now, m_calendar)));
}

std::vector<QRectF> TodayStrip::barRects() const
{
    std::vector<QRectF> result;
    // The bar view's position inside the strip moves each rectangle from the view's coordinates to
    // the strip's.
    const QPointF offset = m_bars->pos();
    for (const QRectF& rect : m_bars->rects()) {
        result.push_back(rect.translated(offset));
    }
    return result;
}

void TodayStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh(); // the day may have turned while it was hidden
}

} // namespace sayloft
