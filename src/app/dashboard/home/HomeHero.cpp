/*
 * Builds and paints the Home page's dark card. The constructor lays out a fixed-width figures
 * column (a HeroTotal, a stretchable gap, then three HeroFact lines) beside a ListeningChart that
 * takes the remaining width. setFigures then fills those widgets from a HeroFigures, formatting
 * numbers through the shared FormatCache and the page's locale. HeroTotal paints its own text and
 * picks, at each paint, the largest font that fits its current width. HomeHero::paintEvent draws
 * the rounded card behind everything, with a shortcut for small repaints.
 */
#include "dashboard/home/HomeHero.h"

#include "dashboard/home/HomeLabels.h"
#include "dashboard/home/HomeText.h"
#include "dashboard/home/ListeningChart.h"
#include "ui/Format.h"
#include "ui/ThemedLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace sayloft {

namespace {

constexpr int kColumnsSpacing = 36;
constexpr int kFactSpacing = 8;
constexpr int kMinFactsGap = 20;
// Letter spacing of the total at kPixelSize; fittedFont scales it with the size, so at 48 px the
// tracking is -1.5 × 48 / 64 = -1.125.
constexpr double kTotalTracking = -1.5;

// Shared by sizeHint and paintEvent, so the height reserved for the subtitle matches the subtitle
// that is drawn.
QFont subtitleFont()
{
    return TextStyles::withWeight(TextStyles::font(TextStyle::Title3), QFont::Light);
}

} // namespace

// One fact line: a glyph in a 16-wide box and its text, in coral and semibold when accented.
class HeroFact : public QWidget
{
public:
    HeroFact(std::string symbol, QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(kFactSpacing);
        // The glyph is as tall as a Caption line and centred in a box 16 wide, so the texts of all
        // three facts start at the same x.
        const int glyphSize = QFontMetrics(TextStyles::font(TextStyle::Caption)).height();
        m_glyph = new GlyphView(std::move(symbol), glyphSize, ThemeColor::OnInkTertiary, QSize(16, glyphSize), this);
        row->addWidget(m_glyph, 0, Qt::AlignVCenter);
        m_text = themedLabel(QString(), TextStyles::font(TextStyle::Callout), ThemeColor::OnInk, this);
        row->addWidget(m_text, 1, Qt::AlignVCenter);
    }

    // Weight and both colours are set again on every call, so a fact that loses its accent goes
    // back to normal weight and OnInk, with the glyph back to OnInkTertiary.
    void setFact(const QString& text, bool accent)
    {
        m_text->setText(text);
        m_text->setFont(
            TextStyles::withWeight(TextStyles::font(TextStyle::Callout), accent ? QFont::DemiBold : QFont::Normal));
        m_text->setColor(accent ? ThemeColor::Coral : ThemeColor::OnInk);
        m_glyph->setColor(accent ? ThemeColor::Coral : ThemeColor::OnInkTertiary);
    }

    // Exposed so the hero can give each fact's label its own object name.
    ThemedLabel* label() const { return m_text; }

private:
    GlyphView* m_glyph = nullptr;
    ThemedLabel* m_text = nullptr;
};

HomeHero::HomeHero(const QLocale& locale, const QTimeZone& timeZone, FormatCache& formats, QWidget* parent)
    : QWidget(parent)
    , m_locale(locale)
    , m_formats(formats)
{
    setObjectName(QStringLiteral("homeHeroWidget"));
    Theme::forceDark(this);
    setFixedHeight(kHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(kColumnsSpacing);

    auto* figures = new QWidget(this);
    figures->setFixedWidth(kFiguresWidth);
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_total = new HeroTotal(figures);
    column->addWidget(m_total);
    // The expanding spacer pushes the facts to the bottom of the figures column; its 20-pixel
    // minimum keeps them clear of the total when the column is tight.
    column->addSpacerItem(new QSpacerItem(0, kMinFactsGap, QSizePolicy::Minimum, QSizePolicy::Expanding));
    auto* facts = new QVBoxLayout;
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(kFactSpacing);
    m_streak = new HeroFact("flame.fill", figures);
    m_streak->label()->setObjectName(QStringLiteral("heroStreakLabel"));
    m_today = new HeroFact("sun.max.fill", figures);
    m_today->label()->setObjectName(QStringLiteral("heroTodayLabel"));
    m_pace = new HeroFact("speedometer", figures);
    m_pace->label()->setObjectName(QStringLiteral("heroPaceLabel"));
    facts->addWidget(m_streak);
    facts->addWidget(m_today);
    facts->addWidget(m_pace);
    column->addLayout(facts);
    row->addWidget(figures);

    m_chart = new ListeningChart(locale, timeZone, formats, this);
    // Stretch 1 gives the chart all the width left after the insets, the fixed figures column and
    // the 36-pixel spacing.
    row->addWidget(m_chart, 1);
}

void HomeHero::setFigures(const HeroFigures& figures)
{
    m_total->setTotal(
        m_formats.grouped(figures.totalWords, m_locale), HomeText::totalAccessibleName(figures.totalWords));
    m_streak->setFact(HomeText::streakText(figures.streak), HomeText::isStreakAccented(figures.streak));
    // Today's words are never accented, whatever their value.
    m_today->setFact(m_formats.grouped(figures.todayWords, m_locale) + QStringLiteral(" today"), false);
    const std::optional<QString> pace = HomeText::paceText(figures.wordsPerMinute);
    // With no pace text the line is hidden rather than emptied; its previous text stays set but
    // unseen until a later value arrives.
    m_pace->setVisible(pace.has_value());
    if (pace) {
        m_pace->setFact(*pace, false);
    }
}

void HomeHero::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // A fact or the range picker repaints a small area: behind it the card is plain ink, so a dirty
    // area clear of the rounded corners and the edge line is filled flat instead of drawing the whole
    // shape again. (The chart's bars and caption paint that ink themselves.)
    const QRect dirty = event->rect();
    // With kRadius 18, the first rectangle is the widget less 1 pixel at each side and 18 rows at
    // top and bottom, the second less 18 columns and 1 row. A dirty area wholly inside either one
    // touches no corner and no outline, so a flat ink fill gives the same pixels as the full path.
    if (rect().adjusted(1, kRadius, -1, -kRadius).contains(dirty)
        || rect().adjusted(kRadius, 1, -kRadius, -1).contains(dirty)) {
        painter.fillRect(dirty, Theme::color(ThemeColor::Ink, this));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, inside the widget, so
    // antialiasing does not blur it across two pixels.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.fillPath(shape, Theme::color(ThemeColor::Ink, this));
    // White outline at 7 % opacity: qRound(255 × 0.07) gives an alpha of 18.
    painter.setPen(QPen(QColor(255, 255, 255, qRound(255 * 0.07)), 1.0));
    painter.drawPath(shape);
}

HeroTotal::HeroTotal(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("heroTotalWidget"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HeroTotal::setTotal(const QString& shown, const QString& accessibleName)
{
    m_shown = shown;
    setAccessibleName(accessibleName);
    // Only the text and accessible name are stored; the font is worked out again in paintEvent
    // from the width at that time.
    update();
}

QFont HeroTotal::fittedFont(const QString& text, double width)
{
    // smallest = ceil(64 × 0.6) = ceil(38.4) = 39, so sizes 64 down to 39 are tried.
    const int smallest = static_cast<int>(std::ceil(kPixelSize * kMinScale));
    QFont font;
    // Steps down one pixel at a time and stops at the first size that fits. If none fits, the loop
    // ends having built size 39, which is returned anyway.
    for (int size = kPixelSize; size >= smallest; --size) {
        font = TextStyles::font(size, QFont::ExtraBold, kTotalTracking * size / kPixelSize);
        if (QFontMetricsF(font).horizontalAdvance(text) <= width) {
            break;
        }
    }
    return font;
}

QFont HeroTotal::totalFont() const
{
    // Depends on the widget's width, so the same text can come out larger or smaller after a
    // resize.
    return fittedFont(m_shown, width());
}

QSize HeroTotal::sizeHint() const
{
    // Always measured at full size, so the hint does not change with the text or its fitted font.
    const QFontMetrics total(TextStyles::font(kPixelSize, QFont::ExtraBold, kTotalTracking));
    const QFontMetrics subtitle(subtitleFont());
    return QSize(HomeHero::kFiguresWidth, total.height() + subtitle.height());
}

void HeroTotal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont big = totalFont();
    const QFontMetrics bigMetrics(TextStyles::font(kPixelSize, QFont::ExtraBold, kTotalTracking));
    // The line keeps the height of the full-size digits, so the card does not move as they shrink.
    const QRect totalLine(0, 0, width(), bigMetrics.height());
    painter.setFont(big);
    painter.setPen(Theme::color(ThemeColor::OnInk, this));
    painter.drawText(totalLine, Qt::AlignLeft | Qt::AlignVCenter, m_shown);
    painter.setFont(subtitleFont());
    painter.setPen(Theme::color(ThemeColor::OnInkSecondary, this));
    // The subtitle starts on the row just below the full-height total line and fills the rest of
    // the widget.
    painter.drawText(QRect(0, totalLine.bottom() + 1, width(), height() - totalLine.height()),
        Qt::AlignLeft | Qt::AlignTop, QStringLiteral("words listened"));
}

} // namespace sayloft
