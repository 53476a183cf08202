#include "ui/KeyNames.h"

#include "hotkeys/GlobalHotkeys.h"

#include <QPointer>

namespace sayloft {

KeyNames::KeyNames(GlobalHotkeys& keyboard, QObject* parent)
    : QObject(parent)
    , m_keyboard(keyboard)
{
    readLabels();
    const QPointer<KeyNames> self(this);
    m_keyboard.setKeyboardHandler([self] {
        if (!self)
            return;
        self->readLabels();
        emit self->changed();
    });
}

KeyNames::~KeyNames()
{
    m_keyboard.setKeyboardHandler({});
}

QString KeyNames::text(const HotkeyCombo& combo) const
{
    return shortcutText(combo, m_labels);
}

QString KeyNames::keyText(const ReadingSettings& settings) const
{
    const QString bound = binding(HotkeySlot::HoldKey);
    return bound.isEmpty() ? sayloft::keyText(settings, m_labels) : bound;
}

QString KeyNames::saveKeyText(const ReadingSettings& settings) const
{
    const QString bound = binding(HotkeySlot::Save);
    return bound.isEmpty() ? sayloft::saveKeyText(settings, m_labels) : bound;
}

QString KeyNames::binding(HotkeySlot slot) const
{
    const std::map<std::uint32_t, std::string> bindings = m_keyboard.bindings();
    const auto found = bindings.find(static_cast<std::uint32_t>(slot));
    return found == bindings.end() ? QString() : QString::fromStdString(found->second);
}

void KeyNames::readLabels()
{
    m_labels.clear();
    for (const auto& [code, label] : m_keyboard.keyLabels())
        m_labels.emplace(code, QString::fromStdString(label));
}

} // namespace sayloft
