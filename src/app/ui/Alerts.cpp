#include "ui/Alerts.h"

#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace sayloft {

namespace {

void prepare(QMessageBox& box, const QString& title, const QString& text)
{
    box.setWindowTitle(title);
    box.setText(title);
    // Outside text may hold anything that looks like markup; show it as typed.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(text);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // The box takes its size when it is shown: fitted to the screen once it has it.
    QTimer::singleShot(0, &box, [&box] { WindowPlacement::fitToScreen(box, WindowPlacement::Anchor::Keep); });
    // The window manager writes the title in a bar as wide as the box, beside its buttons, and cuts
    // what does not fit; a box no wider than its short text would show "Turn o…bility?".
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(MessageBoxAlerts::widthForTitle(title), 0, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
}

} // namespace

int MessageBoxAlerts::widthForTitle(const QString& title)
{
    // Title bars write in a bold face of about the application's size.
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarAllowance;
}

bool MessageBoxAlerts::confirm(const QString& title, const QString& text, const QString& acceptLabel)
{
    QMessageBox box;
    prepare(box, title, text);
    QPushButton* accept = box.addButton(acceptLabel, QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(accept);
    box.exec();
    return box.clickedButton() == accept;
}

void MessageBoxAlerts::inform(const QString& title, const QString& text)
{
    QMessageBox box;
    prepare(box, title, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace sayloft
