#include "voices/VoiceRow.h"

#include "desktop/DesktopSettings.h"
#include "ui/PlayingBars.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace sayloft {

namespace {

constexpr int kVerticalPadding = 2;
constexpr int kMarkSize = 15; // the body text's size
constexpr int kSampleIconSize = 18; // the title-3 text's size
constexpr int kLineGap = 1;

// The row as one accessible button: its texts combined, checked while selected, and a press action
// that does what a click does. The sample button stays a separate element inside it.
class VoiceRowAccessible final : public QAccessibleWidget
{
public:
    explicit VoiceRowAccessible(VoiceRow* row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) {
            return row()->accessibleText();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->values().selected;
        state.disabled = !row()->values().enabled;
        return state;
    }

    QStringList actionNames() const override { return { pressAction() }; }

    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            row()->activate();
        }
    }

private:
    VoiceRow* row() const { return static_cast<VoiceRow*>(widget()); }
};

QAccessibleInterface* voiceRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("sayloft::VoiceRow") && object && object->isWidgetType()) {
        return new VoiceRowAccessible(static_cast<VoiceRow*>(object));
    }
    return nullptr;
}

} // namespace

VoiceRow::VoiceRow(Values values, const DesktopSettings& desktop, QWidget* parent)
    : QWidget(parent)
    , m_values(std::move(values))
    , m_desktop(desktop)
    , m_previousSelected(m_values.selected)
{
    // Qt keeps a list of accessibility factories; ours is added once for the process.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(voiceRowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("voiceRow"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_markFade.setDuration(kMarkMilliseconds);
    m_markFade.setEasingCurve(QEasingCurve::OutCubic);
    m_markFade.setStartValue(0.0);
    m_markFade.setEndValue(1.0);
    connect(&m_markFade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    updateTrailing();
}

void VoiceRow::setValues(Values values)
{
    const bool selectionChanged = values.selected != m_values.selected;
    m_previousSelected = m_values.selected;
    const bool textChanged
        = values.name != m_values.name || values.detail != m_values.detail || values.badge != m_values.badge;
    m_values = std::move(values);
    if (selectionChanged) {
        m_markFade.stop();
        // With reduce motion on, the new mark appears at once.
        if (isVisible() && !m_desktop.reduceMotion()) {
            m_markFade.start();
        }
    }
    updateTrailing();
    if (textChanged) {
        updateGeometry();
    }
    update();
}

void VoiceRow::activate()
{
    if (m_values.enabled && m_values.select) {
        // A copy: selecting makes the host hand this row new values, the action among them.
        const auto select = m_values.select;
        select();
    }
}

QString VoiceRow::accessibleText() const
{
    QStringList parts { m_values.name };
    if (!m_values.detail.isEmpty()) {
        parts << m_values.detail;
    }
    if (m_values.badge) {
        parts << *m_values.badge;
    }
    return parts.join(QStringLiteral(", "));
}

QSize VoiceRow::sizeHint() const
{
    const QFontMetrics name(TextStyles::font(TextStyle::Body));
    int text = name.height();
    if (!m_values.detail.isEmpty()) {
        text += kLineGap + QFontMetrics(TextStyles::font(TextStyle::Caption)).height();
    }
    const int height = std::max({ text, kMarkSize, kTrailingWidth }) + 2 * kVerticalPadding;
    return { kMarkSize + kSpacing + name.horizontalAdvance(m_values.name) + kSpacing + kMinimumGap
            + trailingSlotWidth(),
        height };
}

QSize VoiceRow::minimumSizeHint() const
{
    return { kMarkSize + kSpacing + 40 + kSpacing + kMinimumGap + trailingSlotWidth(), sizeHint().height() };
}

int VoiceRow::trailingSlotWidth() const
{
    return (m_values.playing || m_values.preview) ? kSpacing + kTrailingWidth : 0;
}

void VoiceRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect();
    const int midY = area.center().y();

    // The mark: the new one fades in over the old.
    const double fade = m_markFade.state() == QAbstractAnimation::Running
        ? std::clamp(m_markFade.currentValue().toDouble(), 0.0, 1.0)
        : 1.0;
    const QRect markRect(0, midY - kMarkSize / 2, kMarkSize, kMarkSize);
    const auto drawMark = [&](bool selected, double opacity) {
        if (opacity <= 0.0) {
            return;
        }
        painter.setOpacity(opacity);
        const QColor color = Theme::color(selected ? ThemeColor::Coral : ThemeColor::TextSecondary, this);
        painter.drawPixmap(markRect,
            Symbols::pixmap(
                selected ? "largecircle.fill.circle" : "circle", kMarkSize, color, {}, devicePixelRatioF()));
    };
    if (fade < 1.0 && m_previousSelected != m_values.selected) {
        drawMark(m_previousSelected, 1.0 - fade);
    }
    drawMark(m_values.selected, fade);
    painter.setOpacity(1.0);

    // The badge sits before the trailing slot (or at the edge without one).
    int right = area.width() - trailingSlotWidth();
    const QFont caption = TextStyles::font(TextStyle::Caption);
    if (m_values.badge) {
        const QFont badgeFont = TextStyles::withWeight(caption, QFont::Medium);
        const QFontMetrics metrics(badgeFont);
        const int width = metrics.horizontalAdvance(*m_values.badge);
        painter.setFont(badgeFont);
        painter.setPen(Theme::color(m_values.enabled ? ThemeColor::CoralText : ThemeColor::TextSecondary, this));
        painter.drawText(
            QRect(right - width, area.top(), width, area.height()), Qt::AlignVCenter | Qt::AlignLeft, *m_values.badge);
        right -= width + kSpacing;
    }
    right -= kMinimumGap + kSpacing;

    // The name over the detail, each cut to one line.
    const int left = kMarkSize + kSpacing;
    const int textWidth = std::max(0, right - left);
    const QFont body = TextStyles::font(TextStyle::Body);
    const QFontMetrics nameMetrics(body);
    const QFontMetrics detailMetrics(caption);
    const bool hasDetail = !m_values.detail.isEmpty();
    const int blockHeight = nameMetrics.height() + (hasDetail ? kLineGap + detailMetrics.height() : 0);
    const int top = midY - blockHeight / 2;
    painter.setFont(body);
    painter.setPen(Theme::color(m_values.enabled ? ThemeColor::TextPrimary : ThemeColor::TextSecondary, this));
    painter.drawText(QRect(left, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        nameMetrics.elidedText(m_values.name, Qt::ElideRight, textWidth));
    if (hasDetail) {
        painter.setFont(caption);
        painter.setPen(Theme::color(ThemeColor::TextSecondary, this));
        painter.drawText(QRect(left, top + nameMetrics.height() + kLineGap, textWidth, detailMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(m_values.detail, Qt::ElideRight, textWidth));
    }
}

void VoiceRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTrailing();
}

void VoiceRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void VoiceRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (click) {
        activate();
    }
}

void VoiceRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

void VoiceRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        updateSampleIcon();
    }
}

void VoiceRow::updateTrailing()
{
    if (m_values.playing) {
        delete m_sample;
        m_sample = nullptr;
        if (!m_bars) {
            m_bars = new PlayingBars(ThemeColor::Coral, m_desktop, this);
            m_bars->setFont(TextStyles::font(TextStyle::Title3));
            m_bars->setFixedSize(kTrailingWidth, kTrailingWidth);
            m_bars->show();
        }
    } else {
        delete m_bars;
        m_bars = nullptr;
        if (m_values.preview && !m_sample) {
            m_sample = new QToolButton(this);
            m_sample->setObjectName(QStringLiteral("previewToolButton"));
            m_sample->setAutoRaise(true);
            m_sample->setCursor(Qt::PointingHandCursor);
            m_sample->setFixedSize(kTrailingWidth, kTrailingWidth);
            m_sample->setIconSize(QSize(kSampleIconSize, kSampleIconSize));
            connect(m_sample, &QToolButton::clicked, this, [this] {
                // A copy: the sample makes the host hand this row new values (and may remove
                // this button) while it runs.
                if (const auto preview = m_values.preview) {
                    preview();
                }
            });
            m_sample->show();
        } else if (!m_values.preview) {
            delete m_sample;
            m_sample = nullptr;
        }
    }
    if (m_sample) {
        const QString label = QStringLiteral("Preview ") + m_values.name;
        m_sample->setToolTip(label);
        m_sample->setAccessibleName(label);
        updateSampleIcon();
    }
    placeTrailing();
}

void VoiceRow::placeTrailing()
{
    QWidget* trailing = m_bars ? static_cast<QWidget*>(m_bars) : m_sample;
    if (trailing) {
        trailing->move(width() - kTrailingWidth, (height() - trailing->height()) / 2);
    }
}

void VoiceRow::updateSampleIcon()
{
    if (m_sample) {
        m_sample->setIcon(Symbols::icon("play.circle", Theme::color(ThemeColor::CoralText, this)));
    }
}

} // namespace sayloft
