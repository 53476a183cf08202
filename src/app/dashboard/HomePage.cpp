/*
 * Builds the Home page: a page header titled "Home" with no subtitle, held at the top by a stretch
 * below it.
 */
#include "dashboard/HomePage.h"

#include "dashboard/PageHeader.h"

#include <QVBoxLayout>

namespace sayloft {

HomePage::HomePage(const DashboardContext&, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageHeader(QStringLiteral("Home"), QString(), false, this));
    layout->addStretch(1);
}

} // namespace sayloft
