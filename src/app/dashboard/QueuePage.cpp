#include "dashboard/QueuePage.h"

#include "dashboard/PageHeader.h"

#include <QVBoxLayout>

namespace sayloft {

QueuePage::QueuePage(const DashboardContext&, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("queuePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeader(QStringLiteral("Queue"),
        QStringLiteral("Saved highlights, read back like a playlist. The text stays on this computer."), false, this));
    layout->addStretch(1);
}

} // namespace sayloft
