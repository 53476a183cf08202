#include "ui/KeyText.h"

#include "settings/ReadingSettings.h"

namespace sayloft {
namespace {

// The stored texts' modifier glyphs and the names Linux desktops give those keys.
constexpr std::pair<char16_t, const char*> kModifierNames[] = {
    { u'\u2303', "Ctrl" }, // control
    { u'\u2325', "Alt" }, // option
    { u'\u21E7', "Shift" }, // shift
    { u'\u2318', "Super" }, // command
};

const char* modifierName(QChar glyph)
{
    for (const auto& [stored, name] : kModifierNames) {
        if (glyph.unicode() == stored)
            return name;
    }
    return nullptr;
}

} // namespace

bool isLatinLabel(const QString& label)
{
    for (const QChar c : label) {
        if (c.isLetter() && c.script() != QChar::Script_Latin)
            return false;
    }
    return true;
}

QString shortcutText(const HotkeyCombo& combo, const KeyLabels& labels)
{
    const QString stored = QString::fromStdString(combo.display);
    QString text;
    qsizetype at = 0;
    for (; at < stored.size(); ++at) {
        const char* name = modifierName(stored.at(at));
        if (!name)
            break;
        text += QLatin1String(name) + QLatin1Char('+');
    }
    const qsizetype space = stored.indexOf(QLatin1Char(' '), at);
    const qsizetype keyEnd = space < 0 ? stored.size() : space;
    const auto label = labels.find(combo.keyCode);
    text += (label != labels.end() && keyEnd > at) ? label->second : stored.mid(at, keyEnd - at);
    return text + stored.mid(keyEnd);
}

QString keyText(const ReadingSettings& settings, const KeyLabels& labels)
{
    if (const auto& hold = settings.holdKey()) {
        // What comes before the first space, which is empty for a text that begins with one;
        // the whole text when it has none.
        return shortcutText(*hold, labels).section(QLatin1Char(' '), 0, 0);
    }
    return shortcutText(settings.readHotkey(), labels);
}

QString saveKeyText(const ReadingSettings& settings, const KeyLabels& labels)
{
    const auto& save = settings.saveHotkey();
    return save ? shortcutText(*save, labels) : QStringLiteral("—");
}

} // namespace sayloft
