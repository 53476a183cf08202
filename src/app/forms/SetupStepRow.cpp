/*
 * Draws the setup guide's step badge and builds a permission step row, which assistive technology
 * sees as one grouping element. A process-wide accessibility factory, installed the first time a
 * row is built, gives each SetupStepRow a SetupStepAccessible that reads the row's title, detail,
 * state and offered action. setGranted and setState both go through the private show(). It updates
 * the badge, swaps the state label and the button, and announces a value change only when the
 * state text differs.
 */
#include "forms/SetupStepRow.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// The row as one element: its children are folded into it, its value tells the state and its
// press action asks for the permission.
class SetupStepAccessible : public QAccessibleWidget
{
public:
    explicit SetupStepAccessible(SetupStepRow* row)
        : QAccessibleWidget(row, QAccessible::Grouping)
    {
    }

    SetupStepRow* row() const { return static_cast<SetupStepRow*>(widget()); }

    // Reporting no children folds the labels and the button into the row, so a screen reader meets
    // one element instead of its parts.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    // Name, Description and Value are read from the row's accessors on each call, so they follow
    // setDetail and every state change. Other kinds fall back to the widget defaults.
    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return row()->title();
        case QAccessible::Description:
            return row()->detail();
        case QAccessible::Value:
            return row()->stateText();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    // The press action is listed only while the button is offered. A granted row, or one set
    // through setState, has no actions.
    QStringList actionNames() const override
    {
        return !row()->offersAction() ? QStringList() : QStringList { pressAction() };
    }
    void doAction(const QString& name) override
    {
        // The offered check is repeated here, so a press sent while no button is shown does
        // nothing.
        if (name == pressAction() && row()->offersAction()) {
            row()->request();
        }
    }
};

// Qt asks the factory for each object that needs an interface. Returning null for anything that is
// not a SetupStepRow leaves that object to the other factories and the defaults.
QAccessibleInterface* stepAccessibleFactory(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<SetupStepRow*>(object)) {
        return new SetupStepAccessible(row);
    }
    return nullptr;
}

// Qt looks accessible interfaces up through process-wide factories; ours is installed once.
void installAccessibleFactory()
{
    // The initializer of a function-local static runs once, so building many rows installs the
    // factory only the first time.
    static const bool installed = [] {
        QAccessible::installFactory(stepAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// The points are fractions of the box, so the check scales with the badge. For the 24-pixel
// badge's disc (from 0.5, width 23) the stroke runs from about (7.4, 12.5) down to (10.6, 15.7)
// and up to (16.6, 8.8).
QPainterPath checkmark(const QRectF& box)
{
    QPainterPath path;
    path.moveTo(box.left() + box.width() * 0.30, box.top() + box.height() * 0.52);
    path.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.66);
    path.lineTo(box.left() + box.width() * 0.70, box.top() + box.height() * 0.36);
    return path;
}

} // namespace

StepBadge::StepBadge(int number, QWidget* parent)
    : QWidget(parent)
    , m_number(number)
{
    setFixedSize(kSize, kSize);
}

void StepBadge::setDone(bool done)
{
    // A repaint is requested only on a real change, so repeated calls with the same value cost
    // nothing.
    if (m_done != done) {
        m_done = done;
        update();
    }
}

void StepBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel antialiased ring falls on pixel centres and is not
    // clipped at the widget's edge.
    const QRectF disc = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_done) {
        const QColor coral = Theme::color(ThemeColor::Coral, this);
        painter.setPen(QPen(coral, 1));
        painter.setBrush(coral);
        painter.drawEllipse(disc);
        QPen mark(Theme::color(ThemeColor::Ink, this), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(mark);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(checkmark(disc));
        return;
    }
    painter.setPen(QPen(Theme::color(ThemeColor::Rule, this), 1));
    painter.setBrush(Theme::color(ThemeColor::Surface, this));
    painter.drawEllipse(disc);
    painter.setPen(Theme::color(ThemeColor::TextPrimary, this));
    painter.setFont(TextStyles::font(12, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

SetupStepRow::SetupStepRow(
    int number, const QString& title, const QString& detail, std::function<void()> request, QWidget* parent)
    : SetupStepRow(number, title, detail, std::move(request), Words {}, parent)
{
}

SetupStepRow::SetupStepRow(int number, const QString& title, const QString& detail, std::function<void()> request,
    Words words, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_detail(detail)
    , m_request(std::move(request))
    , m_words(std::move(words))
{
    installAccessibleFactory();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    m_badge = new StepBadge(number, this);
    row->addWidget(m_badge, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(wrappingLabel(title, TextStyles::font(TextStyle::Headline), ThemeColor::TextPrimary, this));
    m_detailLabel = wrappingLabel(detail, TextStyles::font(TextStyle::Callout), ThemeColor::TextSecondary, this);
    texts->addWidget(m_detailLabel);
    row->addLayout(texts, 1);
    row->addSpacing(12);

    // The granted words are only a starting text; setGranted(false) below replaces them with the
    // not-granted state.
    m_allowed = wrappingLabel(m_words.granted,
        TextStyles::withWeight(TextStyles::font(TextStyle::Callout), QFont::DemiBold), ThemeColor::CoralText, this);
    m_allowed->setObjectName(QStringLiteral("allowedLabel"));
    m_allowed->setWordWrap(false);
    row->addWidget(m_allowed, 0, Qt::AlignTop);
    m_allow = new QPushButton(m_words.action, this);
    m_allow->setObjectName(QStringLiteral("allowButton"));
    m_allow->setFont(TextStyles::font(TextStyle::Body));
    connect(m_allow, &QPushButton::clicked, this, &SetupStepRow::request);
    row->addWidget(m_allow, 0, Qt::AlignTop);
    // show() compares against m_state, so seeding it with the same words that setGranted(false)
    // passes means the comparison finds nothing changed.
    m_state = m_words.notGranted; // no change to announce while the row is being made
    setGranted(false);
}

void SetupStepRow::setGranted(bool granted)
{
    // Offered is the inverse of granted: a granted row shows its words and hides the button, an
    // ungranted one hides the label and shows the button.
    show(granted, granted ? m_words.granted : m_words.notGranted, !granted);
}

void SetupStepRow::setState(bool done, const QString& state)
{
    show(done, state, false);
}

void SetupStepRow::show(bool done, const QString& state, bool offered)
{
    // The change test looks only at the state text. A call that flips done but keeps the same
    // words updates the badge, yet announces nothing.
    const bool changed = m_state != state;
    m_granted = done;
    m_offered = offered;
    m_state = state;
    m_badge->setDone(done);
    m_allowed->setText(state);
    m_allowed->setVisible(!offered);
    m_allow->setVisible(offered);
    if (changed) {
        // The event carries the same string the interface reports as Value.
        QAccessibleValueChangeEvent event(this, stateText());
        QAccessible::updateAccessibility(&event);
    }
}

void SetupStepRow::setDetail(const QString& detail)
{
    // No accessibility event is sent here; the interface picks up the new detail the next time it
    // is asked for its Description.
    m_detail = detail;
    m_detailLabel->setText(detail);
}

// A row built with an empty request function does nothing when pressed.
void SetupStepRow::request()
{
    if (m_request) {
        m_request();
    }
}

} // namespace sayloft
