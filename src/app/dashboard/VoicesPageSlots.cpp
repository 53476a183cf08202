#include "dashboard/VoicesPageSlots.h"

#include <QWidget>

namespace sayloft {

namespace {

// Stand-ins that take no room until the online-voice views take their places.
class ElevenLabsSectionPlaceholder final : public QWidget
{
public:
    explicit ElevenLabsSectionPlaceholder(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("elevenLabsSectionPlaceholder"));
        hide();
    }
};

class AppVoicesPlaceholder final : public QWidget
{
public:
    explicit AppVoicesPlaceholder(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("appVoicesPlaceholder"));
        hide();
    }
};

} // namespace

QWidget* VoicesPageSlots::makeElevenLabsSection(const DashboardContext&, QWidget* parent)
{
    return new ElevenLabsSectionPlaceholder(parent);
}

QWidget* VoicesPageSlots::makeAppVoicesSection(const DashboardContext&, QWidget* parent)
{
    return new AppVoicesPlaceholder(parent);
}

} // namespace sayloft
