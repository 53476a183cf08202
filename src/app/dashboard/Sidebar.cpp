/*
 * Dark left column: shows the program's name at Title2 above a stretch and colours every label
 * with the OnInk colour, again on each palette change.
 */
#include "dashboard/Sidebar.h"

#include "ui/TextStyle.h"
#include "ui/Theme.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kInset = 20;
constexpr int kTopInset = 44;

} // namespace

// The context is not used yet.
Sidebar::Sidebar(const DashboardContext&, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kInset, kTopInset, kInset, kInset);
    auto* name = new QLabel(QStringLiteral("Sayloft"), this);
    name->setObjectName(QStringLiteral("nameLabel"));
    name->setFont(TextStyles::font(TextStyle::Title2));
    layout->addWidget(name);
    layout->addStretch(1);
    applyColors();
}

void Sidebar::changeEvent(QEvent* event)
{
    // The colours are re-applied after each palette change, so labels keep OnInk when the theme
    // changes.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

void Sidebar::applyColors()
{
    // Text on ink: the forced-dark palette's text colour is the paper's, not onInk.
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Theme::color(ThemeColor::OnInk, this));
        label->setPalette(palette);
    }
}

} // namespace sayloft
