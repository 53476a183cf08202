/*
 * Builds one permission row and keeps its mark in step with its state. The constructor lays out
 * the mark, the title over its reason, the state words and the button, then starts the row as not
 * granted with the button showing. setState records the flag, shows either the words or the
 * button, names the mark and repaints it. changeEvent repaints on a palette change.
 */
#include "forms/PermissionRow.h"

#include "forms/SettingsSections.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

// The mark's square side, also the symbol size handed to Symbols::pixmap.
constexpr int kMarkSize = 18;
// The system's green for a granted permission; the theme has no green of its own.
const QColor kGranted(0x34, 0xA8, 0x53);

} // namespace

PermissionRow::PermissionRow(const QString& title, const QString& why, std::function<void()> request, QWidget* parent)
    : QWidget(parent)
    , m_mark(new QLabel)
    , m_why(SettingsParts::caption(why))
    , m_state(SettingsParts::label(QString(), TextStyle::Callout, ThemeColor::TextSecondary))
    , m_grant(new QPushButton(QStringLiteral("Grant…")))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    m_mark->setFixedSize(kMarkSize, kMarkSize);
    layout->addWidget(m_mark, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsParts::label(title, TextStyle::Body, ThemeColor::TextPrimary));
    // Item 0 is the title label just added; it keeps the Body style but takes medium weight.
    texts->itemAt(0)->widget()->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Body), QFont::Medium));
    texts->addWidget(m_why);
    layout->addLayout(texts, 1);
    m_state->setObjectName(QStringLiteral("permissionStateLabel"));
    layout->addWidget(m_state, 0, Qt::AlignTop);
    layout->addWidget(m_grant, 0, Qt::AlignTop);
    // The request is moved into the lambda; an empty function makes the button do nothing.
    connect(m_grant, &QPushButton::clicked, this, [request = std::move(request)] {
        if (request) {
            request();
        }
    });
    // The starting state offers the button, so a row that is never set still shows its action.
    setState(false, QString(), true);
}

void PermissionRow::setState(bool good, const QString& state, bool offerAction)
{
    m_granted = good;
    m_state->setText(state);
    // Exactly one of the state words and the button is visible at a time.
    m_state->setVisible(!offerAction);
    m_grant->setVisible(offerAction);
    m_mark->setAccessibleName(state);
    paintMark();
}

void PermissionRow::setWhy(const QString& why)
{
    m_why->setText(why);
}

void PermissionRow::setActionText(const QString& text)
{
    m_grant->setText(text);
}

QString PermissionRow::stateText() const
{
    return m_state->text();
}

void PermissionRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The non-granted colour comes from the theme, so a palette change would leave a stale pixmap;
    // the green is fixed.
    if (event->type() == QEvent::PaletteChange) {
        paintMark();
    }
}

void PermissionRow::paintMark()
{
    const QColor color = m_granted ? kGranted : Theme::color(ThemeColor::CoralText, this);
    // Drawn at the widget's device pixel ratio so the mark stays sharp on high-density screens.
    m_mark->setPixmap(Symbols::pixmap(m_granted ? "checkmark.circle.fill" : "exclamationmark.circle", kMarkSize, color,
        std::nullopt, devicePixelRatioF()));
}

} // namespace sayloft
