/*
 * Builds the Home page's "Recent" panel: a header with a search box and a kind filter, and below
 * it the day sections of listens. setListens stores the listens and hint texts, then calls
 * rebuild. Each search keystroke and filter choice also calls rebuild. rebuild regroups through
 * groupedByDay, deletes the previous content widget and builds a new one. The new content is an
 * empty-state block, a no-match label, or titled blocks of HistoryRow widgets followed by a
 * footer. Each HistoryRow keeps its texts from construction and paints itself, placing the time
 * and words from the right edge first so the application name gets only the room that is left.
 */
#include "dashboard/home/HistoryList.h"

#include "ReferenceDate.h"
#include "dashboard/home/HistoryGroup.h"
#include "dashboard/home/HomeLabels.h"
#include "dashboard/home/HomeText.h"
#include "dashboard/sidebar/SidebarPaint.h"
#include "ui/AppIcon.h"
#include "ui/Format.h"
#include "ui/Keycap.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemedLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kColumnSpacing = 14;
constexpr int kHeaderSpacing = 12;
constexpr int kSearchWidth = 120;
constexpr int kSearchHeight = 28;
constexpr int kSearchInset = 10;
constexpr int kFilterWidth = 200;
constexpr int kRowSpacing = 10;
constexpr int kRowInset = 8;
constexpr int kIconSize = 20;
constexpr int kTimeWidth = 70;
constexpr int kBadgeInsetX = 5;
constexpr int kBadgeInsetY = 1;

// The base font of a row. It also sets the magnifying glass's size and each row's line height.
QFont rowFont()
{
    return TextStyles::font(TextStyle::Callout);
}
QFont appFont()
{
    return TextStyles::withWeight(rowFont(), QFont::Medium);
}
QFont badgeFont()
{
    return TextStyles::withWeight(TextStyles::font(TextStyle::Caption), QFont::DemiBold);
}

// The rounded search box: the magnifying glass and a frameless field on the surface colour.
class SearchBox final : public QWidget
{
public:
    explicit SearchBox(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(kSearchHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(kSearchInset, 0, kSearchInset, 0);
        row->setSpacing(6);
        // The glyph is as tall as one line of the row font, so it matches the field's text height.
        const int glyph = QFontMetrics(rowFont()).height();
        row->addWidget(new GlyphView("magnifyingglass", glyph, ThemeColor::TextSecondary, QSize(glyph, glyph), this));
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("historySearchLineEdit"));
        field->setPlaceholderText(QStringLiteral("Search apps"));
        field->setAccessibleName(QStringLiteral("Search apps"));
        field->setFrame(false);
        field->setFont(TextStyles::font(TextStyle::Body));
        field->setFixedWidth(kSearchWidth);
        // The box draws the background; the field keeps only its text.
        QPalette clear = field->palette();
        // A transparent base lets the rounded surface painted by paintEvent show through the
        // field.
        clear.setColor(QPalette::Base, Qt::transparent);
        field->setPalette(clear);
        row->addWidget(field);
    }

    QLineEdit* field = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel border on pixel centres, wholly inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(shape, Theme::color(ThemeColor::Surface, this));
        painter.setPen(QPen(Theme::color(ThemeColor::Rule, this), 1.0));
        painter.drawPath(shape);
    }
};

} // namespace

// Parts in order: app, badge only when there is one, kind, words, time. For example, "Mail, ×3,
// highlight, " is followed by the words and time texts.
QString HistoryRowTexts::accessibleName() const
{
    QStringList parts { app };
    if (!badge.isEmpty()) {
        parts << badge;
    }
    parts << kind << words << time;
    return parts.join(QStringLiteral(", "));
}

HistoryRowTexts historyRowTexts(const HistoryGroup& line, const QLocale& locale, QString time)
{
    HistoryRowTexts texts;
    texts.app = QString::fromStdU16String(line.appName);
    // A badge appears only for folded lines. A count of 1 gives none, and a count of 3 gives "×3".
    texts.badge = line.count >= 2 ? QStringLiteral("×") + QString::number(line.count) : QString();
    texts.kind = line.wasSelection ? QStringLiteral("highlight") : QStringLiteral("from mouse");
    texts.words = Format::words(line.words, locale);
    // The time text is formatted by the caller, which formats all rows' times in one batch.
    texts.time = std::move(time);
    return texts;
}

// The icon is looked up by bundle ID, or by an empty ID when the line has none, together with the
// application name.
HistoryRow::HistoryRow(const HistoryGroup& line, HistoryRowTexts texts, bool hairlineAbove, AppIconCache& icons,
    GlyphCache& glyphs, QWidget* parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_hairlineAbove(hairlineAbove)
    , m_icon(icons.icon(QString::fromStdU16String(line.bundleID.value_or(std::u16string())), m_texts.app))
    , m_glyphs(glyphs)
{
    setObjectName(QStringLiteral("historyRowWidget"));
    // Set once. A row never changes its texts, and a new filter or search builds new rows.
    setAccessibleName(m_texts.accessibleName());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HistoryRow::sizeHint() const
{
    // The tallest of icon and text line plus both insets, and one more pixel for the hairline.
    // With a 16-pixel font, max(20, 16) + 16 = 36, or 37 with the hairline. The width is only
    // nominal, since the row expands horizontally.
    const int line = std::max(kIconSize, QFontMetrics(rowFont()).height());
    return QSize(400, line + 2 * kRowInset + (m_hairlineAbove ? 1 : 0));
}

QSize HistoryRow::minimumSizeHint() const
{
    // Narrowest useful row: room for the icon and the time box.
    return QSize(kIconSize + kTimeWidth, sizeHint().height());
}

void HistoryRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_hairlineAbove) {
        painter.fillRect(0, 0, width(), 1, Theme::color(ThemeColor::Rule, this));
        // Everything after the hairline is drawn one pixel lower, and h excludes that pixel, so
        // the content centres in the space below it.
        painter.translate(0, 1);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Theme::color(ThemeColor::TextPrimary, this);
    const QColor secondary = Theme::color(ThemeColor::TextSecondary, this);
    const int h = height() - (m_hairlineAbove ? 1 : 0);
    const QFontMetrics row(rowFont());
    const QFontMetrics app(appFont());
    const QFontMetrics badge(badgeFont());

    const QRect iconBox(0, (h - kIconSize) / 2, kIconSize, kIconSize);
    if (m_icon.isNull()) {
        // No desktop file names this application: the same placeholder as the other icons.
        painter.drawPixmap(iconBox.topLeft(), m_glyphs.get("app.dashed", kIconSize, secondary, devicePixelRatioF()));
    } else {
        painter.drawPixmap(iconBox, m_icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
    }

    // Right to left first: the time in its 70-wide box and the words, so the name gets what is left.
    const QRect timeBox(width() - kTimeWidth, 0, kTimeWidth, h);
    painter.setFont(rowFont());
    painter.setPen(secondary);
    painter.drawText(timeBox, Qt::AlignRight | Qt::AlignVCenter, m_texts.time);
    const int wordsWidth = row.horizontalAdvance(m_texts.words);
    // The words' box ends kRowSpacing left of the time box and is exactly as wide as the text.
    const QRect wordsBox(timeBox.left() - kRowSpacing - wordsWidth, 0, wordsWidth, h);
    painter.setPen(primary);
    painter.drawText(wordsBox, Qt::AlignRight | Qt::AlignVCenter, m_texts.words);

    const int badgeWidth = m_texts.badge.isEmpty() ? 0 : badge.horizontalAdvance(m_texts.badge) + 2 * kBadgeInsetX;
    const int kindWidth = row.horizontalAdvance(m_texts.kind);
    int x = kIconSize + kRowSpacing;
    // Width that must stay free after the name: the badge and its spacing when present, then the
    // kind and its spacing.
    const int fixed = (badgeWidth > 0 ? badgeWidth + kRowSpacing : 0) + kindWidth + kRowSpacing;
    // Example: width 400 puts the time box at 330. Words 60 wide put their box at 260, and x is
    // 30. No badge and a kind 70 wide give fixed 80, so the name gets 260 − 10 − 30 − 80 = 140.
    // The result never drops below 0.
    const int nameRoom = std::max(0, wordsBox.left() - kRowSpacing - x - fixed);
    const QString name = app.elidedText(m_texts.app, Qt::ElideRight, nameRoom);
    painter.setFont(appFont());
    painter.setPen(primary);
    // The elided name's real width, so the badge and kind follow the name directly instead of
    // sitting at the end of its room.
    const int nameWidth = app.horizontalAdvance(name);
    painter.drawText(QRect(x, 0, nameWidth, h), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += nameWidth + kRowSpacing;

    if (badgeWidth > 0) {
        const int badgeHeight = badge.height() + 2 * kBadgeInsetY;
        // Centred vertically. A radius of half the height turns the capsule into a pill.
        const QRectF capsule(x, (h - badgeHeight) / 2.0, badgeWidth, badgeHeight);
        QColor fill = Theme::color(ThemeColor::Rule, this);
        fill.setAlphaF(0.7f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(capsule, badgeHeight / 2.0, badgeHeight / 2.0);
        painter.setFont(badgeFont());
        painter.setPen(secondary);
        painter.drawText(capsule, Qt::AlignCenter, m_texts.badge);
        x += badgeWidth + kRowSpacing;
    }

    painter.setFont(rowFont());
    painter.setPen(secondary);
    // The kind follows the name, or the badge when there is one.
    painter.drawText(QRect(x, 0, kindWidth, h), Qt::AlignLeft | Qt::AlignVCenter, m_texts.kind);
}

// The glyph cache is made here and lent by reference to every row this list builds.
HistoryList::HistoryList(AppIconCache& icons, FormatCache& formats, QLocale locale, QTimeZone timeZone,
    std::function<double()> currentDate, QWidget* parent)
    : QWidget(parent)
    , m_icons(icons)
    , m_formats(formats)
    , m_glyphs(std::make_unique<GlyphCache>())
    , m_locale(std::move(locale))
    , m_timeZone(std::move(timeZone))
    , m_currentDate(std::move(currentDate))
{
    setObjectName(QStringLiteral("historyListWidget"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(kColumnSpacing);

    auto* header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    header->addWidget(themedLabel(QStringLiteral("Recent"),
        TextStyles::withWeight(TextStyles::font(TextStyle::Title2), QFont::Bold), ThemeColor::TextPrimary, this));
    header->addStretch(1);
    auto* search = new SearchBox(this);
    m_search = search->field;
    header->addWidget(search);
    m_filter
        = new SegmentedControl({ QStringLiteral("All"), QStringLiteral("Mouse"), QStringLiteral("Highlight") }, this);
    m_filter->setObjectName(QStringLiteral("historyFilterSegmentedControl"));
    m_filter->setAccessibleName(QStringLiteral("Show"));
    // At least the designed width; our pinned font is wider than the design's, so it may grow to fit.
    m_filter->setMinimumWidth(kFilterWidth);
    // Starts on All, the value 0 that rebuild also falls back to.
    m_filter->setCurrentIndex(HistoryDays::All);
    header->addWidget(m_filter);
    m_column->addLayout(header);

    // Every edit of the search text regroups and rebuilds the whole list.
    connect(m_search, &QLineEdit::textChanged, this, &HistoryList::rebuild);
    connect(m_filter, &SegmentedControl::activated, this, [this](int index) {
        // rebuild reads the current index, so the choice is applied before rebuilding.
        m_filter->setCurrentIndex(index);
        rebuild();
    });
}

HistoryList::~HistoryList() = default;

void HistoryList::setListens(std::vector<ListenEntry> recent, QString startHint, QString keyText)
{
    m_recent = std::move(recent);
    m_startHint = std::move(startHint);
    m_keyText = std::move(keyText);
    // Rebuilds at once so the new listens and hints show immediately.
    rebuild();
}

void HistoryList::rebuild()
{
    // A current index of −1 (nothing selected) is read as 0, All.
    const int filter = std::max(m_filter->currentIndex(), 0);
    // The clock is read on every rebuild, so "Today" and "Yesterday" follow the time of the latest
    // rebuild.
    m_sections = groupedByDay(m_recent, m_search->text(), filter, m_currentDate(), m_timeZone, m_locale);

    // The previous content and all its rows are thrown away, and everything below is built afresh
    // on each call.
    delete m_content;
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("historyContentWidget"));
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(kColumnSpacing);

    // No listens stored at all: the welcome block with its start hint, as opposed to a search or
    // filter that matched nothing.
    if (m_recent.empty()) {
        auto* empty = new QWidget(m_content);
        empty->setObjectName(QStringLiteral("historyEmptyWidget"));
        auto* column = new QVBoxLayout(empty);
        column->setContentsMargins(0, 24, 0, 24);
        column->setSpacing(8);
        const int glyph = QFontMetrics(TextStyles::font(TextStyle::Title)).height();
        column->addWidget(new GlyphView("text.bubble", glyph, ThemeColor::CoralText, QSize(glyph, glyph), empty));
        column->addWidget(themedLabel(QStringLiteral("Nothing heard yet"), TextStyles::font(TextStyle::Headline),
            ThemeColor::TextPrimary, empty));
        auto* hint = new QHBoxLayout;
        hint->setSpacing(6);
        hint->addWidget(
            themedLabel(m_startHint, TextStyles::font(TextStyle::Callout), ThemeColor::TextSecondary, empty));
        // No keycap where no key starts a reading: the hint names what does.
        if (!m_keyText.isEmpty())
            hint->addWidget(new Keycap(m_keyText, false, empty));
        hint->addStretch(1);
        column->addLayout(hint);
        content->addWidget(empty);
    } else if (m_sections.empty()) {
        auto* none = themedLabel(QStringLiteral("No readings match."), TextStyles::font(TextStyle::Body),
            ThemeColor::TextSecondary, m_content);
        none->setObjectName(QStringLiteral("historyNoMatchLabel"));
        none->setContentsMargins(0, 20, 0, 20);
        content->addWidget(none);
    } else {
        // Moments are gathered in exactly the order the rows are built below, so times[next]
        // belongs to the row being made.
        std::vector<double> moments;
        for (const HistoryDay& section : m_sections) {
            for (const HistoryGroup& line : section.lines) {
                moments.push_back(ReferenceDate::toUnix(line.date));
            }
        }
        // All times are formatted in one call rather than one per row.
        const QStringList times = m_formats.shortTimes(moments, m_locale, m_timeZone);
        qsizetype next = 0;
        for (const HistoryDay& section : m_sections) {
            auto* block = new QWidget(m_content);
            auto* lines = new QVBoxLayout(block);
            lines->setContentsMargins(0, 0, 0, 0);
            lines->setSpacing(0);
            auto* title = themedLabel(section.title,
                TextStyles::withWeight(TextStyles::font(TextStyle::Subheadline), QFont::DemiBold),
                ThemeColor::TextSecondary, block);
            title->setObjectName(QStringLiteral("historySectionLabel"));
            title->setContentsMargins(0, 0, 0, 4);
            lines->addWidget(title);
            for (std::size_t i = 0; i < section.lines.size(); ++i) {
                const HistoryGroup& line = section.lines[i];
                // Only rows after a section's first get a hairline above them. times.value gives
                // an empty text if the list ran short.
                lines->addWidget(new HistoryRow(
                    line, historyRowTexts(line, m_locale, times.value(next++)), i > 0, m_icons, *m_glyphs, block));
            }
            content->addWidget(block);
        }
        auto* footer = themedLabel(QStringLiteral("History keeps the app, time and word count only. Never the text."),
            TextStyles::font(TextStyle::Caption), ThemeColor::TextSecondary, m_content);
        footer->setObjectName(QStringLiteral("historyFooterLabel"));
        content->addWidget(footer);
    }
    // The new content is appended to the column, after the header.
    m_column->addWidget(m_content);
    // Shown now rather than at the layout's next turn, so no frame is painted without it.
    m_content->show();
}

} // namespace sayloft
