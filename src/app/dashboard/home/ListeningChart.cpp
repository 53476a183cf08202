/*
 * Builds the hero card's chart from a caption, a 7/30-day picker, the bars and a painted label
 * row, and keeps the caption in step with the bar under the pointer. setDays is the one entry for
 * data: it derives each bar's spoken name and the label texts, syncs the picker, hands the days to
 * the bars and rewrites the caption. Hover changes from the bars and clicks on the picker come
 * back as signals; a click only emits rangeChosen and leaves the redraw to the next setDays. Dates
 * go through the shared format cache in the chart's locale and time zone.
 */
#include "dashboard/home/ListeningChart.h"

#include "NumberConversion.h"
#include "ReferenceDate.h"
#include "dashboard/home/ChartBars.h"
#include "dashboard/home/ChartRange.h"
#include "ui/Format.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kRowSpacing = 10;
constexpr int kPickerWidth = 150;
constexpr int kLabelSpacing = 8;

// Converts the stored reference date to Unix time before formatting it with the given skeleton, so
// every date on the chart goes through the one cache.
QString dateText(
    FormatCache& formats, double referenceDate, const char* skeleton, const QLocale& locale, const QTimeZone& zone)
{
    return formats.skeleton(ReferenceDate::toUnix(referenceDate), skeleton, locale, zone);
}

// The day labels under the bars, painted: equal shares for a week, else the first date on the left
// and "Today" on the right. Hidden from assistive technology (the columns carry the dates).
class ChartLabelRow final : public QWidget
{
public:
    explicit ChartLabelRow(QWidget* parent)
        : QWidget(parent)
    {
        setFont(TextStyles::font(TextStyle::Caption));
        setFixedHeight(QFontMetrics(font()).height());
    }

    void setLabels(QStringList labels, bool perDay)
    {
        m_labels = std::move(labels);
        m_perDay = perDay;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(Theme::color(ThemeColor::OnInkTertiary, this));
        if (m_perDay) {
            const qsizetype n = m_labels.size();
            if (n == 0) {
                return;
            }
            // Cells split what is left after the gaps: 300 px and seven labels give (300 − 48) ÷ 7
            // = 36 px each, cell i starting at i × 44.
            const double share = (width() - kLabelSpacing * (n - 1)) / static_cast<double>(n);
            for (qsizetype i = 0; i < n; ++i) {
                const QRectF cell(i * (share + kLabelSpacing), 0.0, share, height());
                painter.drawText(cell, Qt::AlignCenter, m_labels[i]);
            }
            return;
        }
        // Outside per-day mode only a two-label list is drawn, the first date flush left and the
        // second flush right; any other count paints nothing.
        if (m_labels.size() == 2) {
            painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_labels[0]);
            painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, m_labels[1]);
        }
    }

private:
    QStringList m_labels;
    bool m_perDay = true;
};

// The caption over the bars, painted: its text changes as the pointer moves from bar to bar, and
// a label would lay the whole card out again each time.
class ChartCaption final : public QWidget
{
public:
    explicit ChartCaption(QWidget* parent)
        : QWidget(parent)
    {
        setFont(TextStyles::font(TextStyle::Callout));
        setFixedHeight(QFontMetrics(font()).height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Like the bars, it lies on the card's flat ink and paints it, so a new text repaints the
        // caption alone.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    const QString& text() const { return m_text; }
    void setText(const QString& text)
    {
        // An unchanged text returns early, so moving within one bar neither resets the accessible
        // name nor schedules a repaint.
        if (text == m_text) {
            return;
        }
        m_text = text;
        setAccessibleName(text);
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        // With opaque painting Qt draws no background, so the dirty rectangle is filled with the
        // ink first; the text is then elided to the widget's width.
        painter.fillRect(event->rect(), Theme::color(ThemeColor::Ink, this));
        painter.setPen(Theme::color(ThemeColor::OnInkSecondary, this));
        painter.drawText(
            rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

} // namespace

ListeningChart::ListeningChart(QLocale locale, QTimeZone timeZone, FormatCache& formats, QWidget* parent)
    : QWidget(parent)
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
    , m_formats(formats)
{
    setObjectName(QStringLiteral("listeningChartWidget"));
    setAccessibleName(QStringLiteral("Words listened per day"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kRowSpacing);

    auto* captionRow = new QHBoxLayout;
    captionRow->setContentsMargins(0, 0, 0, 0);
    m_caption = new ChartCaption(this);
    m_caption->setObjectName(QStringLiteral("chartCaptionLabel"));
    captionRow->addWidget(m_caption, 1);
    m_picker = new SegmentedControl({ QStringLiteral("7 days"), QStringLiteral("30 days") }, this);
    m_picker->setObjectName(QStringLiteral("chartRangeSegmentedControl"));
    m_picker->setAccessibleName(QStringLiteral("Range"));
    // At least the designed width; our pinned font is wider than the design's, so it may grow to fit.
    m_picker->setMinimumWidth(kPickerWidth);
    captionRow->addWidget(m_picker);
    column->addLayout(captionRow);

    m_bars = new ChartBars(this);
    column->addWidget(m_bars, 1);

    m_labelRow = new ChartLabelRow(this);
    column->addWidget(m_labelRow);

    connect(m_bars, &ChartBars::hoveredChanged, this, &ListeningChart::updateCaption);
    // The segment index becomes a day count before it leaves the chart; m_range itself is not
    // touched here.
    connect(m_picker, &SegmentedControl::activated, this,
        [this](int segment) { emit rangeChosen(ChartRange::daysOfSegment(segment)); });
}

void ListeningChart::setDays(std::vector<ListeningStats::Day> days, int range)
{
    m_range = range;
    std::vector<QString> names;
    names.reserve(days.size());
    for (const auto& day : days) {
        names.push_back(dateText(m_formats, day.date, "yMMMd", m_locale, m_timeZone) + QStringLiteral(", ")
            + QString::number(day.words) + QStringLiteral(" words"));
    }

    // The range, not the number of days given, picks per-day labels: only the default range gets
    // one label per day.
    const bool perDay = range == ChartRange::kDefaultDays;
    m_labels.clear();
    if (perDay) {
        for (std::size_t i = 0; i < days.size(); ++i) {
            // The last day is labelled Today and the others get short weekday names.
            m_labels.push_back(i + 1 == days.size() ? QStringLiteral("Today")
                                                    : dateText(m_formats, days[i].date, "EEE", m_locale, m_timeZone));
        }
    } else {
        // With no days the left label is an empty string, so the row still holds two labels and
        // draws Today on the right.
        m_labels.push_back(
            days.empty() ? QString() : dateText(m_formats, days.front().date, "MMMd", m_locale, m_timeZone));
        m_labels.push_back(QStringLiteral("Today"));
    }
    // m_labelRow is only ever the ChartLabelRow made in the constructor, which is what makes this
    // cast hold.
    static_cast<ChartLabelRow*>(m_labelRow)->setLabels(m_labels, perDay);

    m_picker->setCurrentIndex(ChartRange::segmentOf(range));
    // The days are moved into the bars only after the loops above have read them, and the caption
    // is rebuilt last because it reads the bars' new days and the new range.
    m_bars->setDays(std::move(days), range, std::move(names));
    updateCaption();
}

QString ListeningChart::caption() const
{
    return static_cast<ChartCaption*>(m_caption)->text();
}

std::optional<int> ListeningChart::hovered() const
{
    return m_bars->hovered();
}

void ListeningChart::updateCaption()
{
    const auto& days = m_bars->days();
    const std::optional<int> hovered = m_bars->hovered();
    // A hover index outside the bars' current days, as after a shorter list, falls through to the
    // total.
    if (hovered && *hovered >= 0 && *hovered < static_cast<int>(days.size())) {
        const auto& day = days[static_cast<std::size_t>(*hovered)];
        static_cast<ChartCaption*>(m_caption)->setText(dateText(m_formats, day.date, "EEEEMMMd", m_locale, m_timeZone)
            + QStringLiteral(": ") + m_formats.grouped(day.words, m_locale) + QStringLiteral(" words"));
        return;
    }
    std::int64_t total = 0;
    for (const auto& day : days) {
        // Saturating addition caps the sum instead of letting it wrap; days of 120, 0 and 300
        // words at range 7 read "420 words in the last 7 days", the total grouped for the locale.
        total = saturatingAdd(total, day.words);
    }
    static_cast<ChartCaption*>(m_caption)->setText(m_formats.grouped(total, m_locale)
        + QStringLiteral(" words in the last ") + QString::number(m_range) + QStringLiteral(" days"));
}

} // namespace sayloft
