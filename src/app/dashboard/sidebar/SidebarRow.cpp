/*
 * Paints one navigation row and holds its selected, hovered and count states, each setter
 * repainting only when the value changes. The constructor names the row after its page and makes
 * it checkable so its selection is exposed to assistive technology. paintEvent draws back to
 * front: the fill, the glyph, then a badge or shortcut on the right that moves the edge the title
 * is elided against. enterEvent and leaveEvent only report the row's page; the navigation list
 * decides which row is hovered.
 */
#include "dashboard/sidebar/SidebarRow.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>

namespace sayloft {

namespace {

constexpr int kPadding = 10;
constexpr int kSpacing = 10;
// Width reserved for the glyph; the 13-pixel glyph is centred inside it.
constexpr int kSymbolFrame = 20;
constexpr int kSymbolSize = 13;
constexpr qreal kRadius = 7;
constexpr qreal kTitleSize = 13.5;
constexpr int kBadgePaddingX = 6;
constexpr int kBadgePaddingY = 1;

QFont titleFont(bool selected)
{
    // The selected row's title is set in DemiBold, the others in Normal.
    return TextStyles::font(kTitleSize, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

SidebarRow::SidebarRow(DashboardNav::Page page, QWidget* parent)
    : QAbstractButton(parent)
    , m_page(page)
{
    setObjectName(DashboardNav::name(page).toLower() + QStringLiteral("RowButton"));
    setText(DashboardNav::name(page));
    setCursor(Qt::PointingHandCursor);
    // Focus comes only from Tab, not from a click.
    setFocusPolicy(Qt::TabFocus);
    // Checked is how a button tells assistive technology that it is the selected one.
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(kHeight);
    updateAccessibleName();
}

std::string SidebarRow::symbolName(DashboardNav::Page page)
{
    switch (page) {
    case DashboardNav::Page::Home:
        return "waveform.path";
    case DashboardNav::Page::Queue:
        return "text.line.first.and.arrowtriangle.forward";
    case DashboardNav::Page::Voices:
        return "person.wave.2";
    case DashboardNav::Page::Pronunciation:
        return "character.bubble";
    case DashboardNav::Page::Settings:
        return "gearshape";
    }
    // Reached only for a value outside the enum; the empty name then goes to the glyph cache like
    // any other name.
    return {};
}

QString SidebarRow::shortcutText(DashboardNav::Page page)
{
    // Home at 0 gives Ctrl+1 and Queue at 1 gives Ctrl+2, written in the platform's own form.
    const auto position = static_cast<int>(page); // the pages are numbered in their order, from 0
    return QKeySequence(QKeyCombination(Qt::ControlModifier, static_cast<Qt::Key>(Qt::Key_1 + position)))
        .toString(QKeySequence::NativeText);
}

void SidebarRow::setSelected(bool selected)
{
    setChecked(selected); // also undoes the toggle of a click, which the page decides
    // Checked is set on every call; this comparison only avoids needless repaints.
    if (m_selected != selected) {
        m_selected = selected;
        update();
    }
}

void SidebarRow::setCount(int count)
{
    if (m_count != count) {
        // The accessible name includes the count, so it is rebuilt with it.
        m_count = count;
        updateAccessibleName();
        update();
    }
}

void SidebarRow::setHovered(bool hovered)
{
    if (m_hovered != hovered) {
        m_hovered = hovered;
        update();
    }
}

QSize SidebarRow::sizeHint() const
{
    // 224 is the 244-wide column less the navigation holder's 10-pixel margins on each side.
    return QSize(224, kHeight);
}

void SidebarRow::updateAccessibleName()
{
    // Plain digits: a count read aloud needs no grouping.
    setAccessibleName(
        m_count >= 1 ? text() + QStringLiteral(", ") + QString::number(m_count) + QStringLiteral(" waiting") : text());
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_selected || m_hovered) {
        QPainterPath path;
        path.addRoundedRect(bounds, kRadius, kRadius);
        // A selected row takes the raised fill even while hovered; hover alone gets a faint 4
        // percent white.
        painter.fillPath(path, m_selected ? Theme::color(ThemeColor::InkRaised, this) : whiteAt(0.04));
    }

    const QColor symbolColor = Theme::color(m_selected ? ThemeColor::Coral : ThemeColor::OnInkSecondary, this);
    const QPixmap& glyph = m_glyphs.get(symbolName(m_page), kSymbolSize, symbolColor, devicePixelRatioF());
    const int centreY = height() / 2;
    if (!glyph.isNull()) {
        // Centred in the frame: x is 10 + (20 - 13) / 2 = 13.5, and y is half a glyph above the
        // row's middle.
        painter.drawPixmap(QPointF(kPadding + (kSymbolFrame - kSymbolSize) / 2.0, centreY - kSymbolSize / 2.0), glyph);
    }

    // The title's right limit, moved left by whichever right-hand item is drawn.
    int right = width() - kPadding;
    if (m_count >= 1) {
        const QFont badgeFont = TextStyles::withWeight(TextStyles::font(TextStyle::Caption2), QFont::Bold);
        const QString digits = QString::number(m_count);
        const QFontMetrics metrics(badgeFont);
        const int badgeWidth = metrics.horizontalAdvance(digits) + 2 * kBadgePaddingX;
        const int badgeHeight = metrics.height() + 2 * kBadgePaddingY;
        // The badge is the digits plus 6 pixels on each side and one text line plus 1 above and
        // below; a radius of half the height makes it a capsule.
        const QRectF badge(right - badgeWidth, centreY - badgeHeight / 2.0, badgeWidth, badgeHeight);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badgeHeight / 2.0, badgeHeight / 2.0);
        painter.fillPath(capsule, Theme::color(ThemeColor::Coral, this));
        painter.setFont(badgeFont);
        painter.setPen(Theme::color(ThemeColor::Ink, this));
        painter.drawText(badge, Qt::AlignCenter, digits);
        right = static_cast<int>(badge.left());
    } else if (m_hovered) {
        const QFont shortcutFont = TextStyles::font(TextStyle::Caption2);
        const QString shortcut = shortcutText(m_page);
        const int shortcutWidth = QFontMetrics(shortcutFont).horizontalAdvance(shortcut);
        painter.setFont(shortcutFont);
        painter.setPen(Theme::color(ThemeColor::OnInkTertiary, this));
        painter.drawText(
            QRect(right - shortcutWidth, 0, shortcutWidth, height()), Qt::AlignVCenter | Qt::AlignRight, shortcut);
        right -= shortcutWidth;
    }

    const int titleLeft = kPadding + kSymbolFrame + kSpacing;
    const QFont font = titleFont(m_selected);
    painter.setFont(font);
    painter.setPen(Theme::color(m_selected ? ThemeColor::OnInk : ThemeColor::OnInkSecondary, this));
    // Keeps a 4-pixel gap before the right-hand item. At width 224 with nothing on the right,
    // right is 214 and titleLeft is 40, giving 170.
    const int titleWidth = std::max(0, right - 4 - titleLeft);
    painter.drawText(QRect(titleLeft, 0, titleWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
        QFontMetrics(font).elidedText(text(), Qt::ElideRight, titleWidth));
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // The signal carries this row's page so the list can tell a late leave from the row now
    // hovered.
    emit pointerEntered(m_page);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    emit pointerLeft(m_page);
}

} // namespace sayloft
