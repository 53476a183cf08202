#include "ui/KeyText.h"

#include "settings/ReadingSettings.h"

namespace sayloft {

QString keyText(const ReadingSettings& settings)
{
    if (const auto& hold = settings.holdKey()) {
        // What comes before the first space, which is empty for a text that begins with one;
        // the whole text when it has none.
        return QString::fromStdString(hold->display).section(QLatin1Char(' '), 0, 0);
    }
    return QString::fromStdString(settings.readHotkey().display);
}

QString saveKeyText(const ReadingSettings& settings)
{
    const auto& save = settings.saveHotkey();
    return save ? QString::fromStdString(save->display) : QStringLiteral("—");
}

} // namespace sayloft
