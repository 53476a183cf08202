#include "ui/KeyText.h"

#include "settings/ReadingSettings.h"

#include <QStringList>

namespace sayloft {

QString keyText(const ReadingSettings& settings)
{
    if (const auto& hold = settings.holdKey()) {
        const QString display = QString::fromStdString(hold->display);
        // Empty pieces are skipped, so leading spaces do not blank the label; a display of
        // spaces alone is shown whole.
        const QStringList pieces = display.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!pieces.isEmpty()) {
            return pieces.first();
        }
        return display;
    }
    return QString::fromStdString(settings.readHotkey().display);
}

QString saveKeyText(const ReadingSettings& settings)
{
    const auto& save = settings.saveHotkey();
    return save ? QString::fromStdString(save->display) : QStringLiteral("—");
}

} // namespace sayloft
