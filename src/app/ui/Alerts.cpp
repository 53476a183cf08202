#include "ui/Alerts.h"

#include <QMessageBox>
#include <QPushButton>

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
}

} // namespace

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
