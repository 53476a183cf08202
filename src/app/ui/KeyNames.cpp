/*
 * Keeps the names the current keyboard layout gives the stored shortcuts' keys, and decides how a
 * reading starts in this session. Labels and symbols come from the hot-key layer's keyboard. They
 * are read at construction, again each time the keyboard's handler fires, and on refresh(); each
 * reread is followed by changed(). route() picks the grab, the portal's binding, the custom
 * shortcut or a refusal, in that order. presentation() fills a ReadingKeyState for that route and
 * hands it to readingKeyPresentation(). The handler is installed in the constructor and cleared in
 * the destructor, so the keyboard never keeps a callback into a dead object.
 */
#include "ui/KeyNames.h"

#include "desktop/CustomShortcuts.h"
#include "desktop/GnomeAccelerator.h"
#include "hotkeys/GlobalHotkeys.h"
#include "hotkeys/PortalGlobalHotkeys.h"
#include "settings/ReadingSettings.h"

#include <QPointer>

namespace sayloft {
namespace {

// How a shortcut names the key of a stored key code on a US layout ("R" for 15, "`" for 50): the
// key symbol the desktop is asked for where the layout's own cannot be named, shown as a desktop
// shows it. Empty for a code no stored shortcut uses.
QString usKeyLabel(std::uint32_t keyCode)
{
    // The chord carries no modifiers, so only the key's own symbol is asked for.
    const QString symbol = PortalGlobalHotkeys::preferredTrigger(HotkeyChord { keyCode, 0 });
    return QString::fromStdString(GnomeAccelerator::displayText(symbol.toStdString()));
}

} // namespace

KeyNames::KeyNames(GlobalHotkeys& keyboard, ReadingContext context, CustomShortcuts* customShortcuts, QObject* parent)
    : QObject(parent)
    , m_keyboard(keyboard)
    , m_context(context)
    , m_customShortcuts(customShortcuts)
{
    readLabels();
    // The handler holds a guarded pointer rather than this, so a call that comes after destruction
    // does nothing.
    const QPointer<KeyNames> self(this);
    m_keyboard.setKeyboardHandler([self] {
        if (!self)
            return;
        // Labels are reread before changed() fires, so every listener formats with the new layout.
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
    // A portal binding wins; the stored settings' text is used only when the portal gave none.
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
    // The bindings are copied into a local map on each call and looked up by the slot's numeric
    // value.
    const std::map<std::uint32_t, std::string> bindings = m_keyboard.bindings();
    const auto found = bindings.find(static_cast<std::uint32_t>(slot));
    return found == bindings.end() ? QString() : QString::fromStdString(found->second);
}

ReadingKeyRoute KeyNames::route() const
{
    // An X11 session always grabs the key itself.
    if (!m_context.wayland())
        return ReadingKeyRoute::Grab;
    const std::map<std::uint32_t, std::string> bound = m_keyboard.bindings();
    // The portal counts as active when it bound either the hold key or the read shortcut.
    if (bound.contains(static_cast<std::uint32_t>(HotkeySlot::HoldKey))
        || bound.contains(static_cast<std::uint32_t>(HotkeySlot::Read)))
        return ReadingKeyRoute::PortalActive;
    if (!customShortcutKey().isEmpty())
        return ReadingKeyRoute::CustomShortcut;
    const std::optional<HotkeyServiceError> error = m_keyboard.serviceError();
    // A portal that answered but gave no key is as good as a refusal: no key reads.
    if (!error || *error == HotkeyServiceError::Refused || *error == HotkeyServiceError::PortalFailed)
        return ReadingKeyRoute::PortalRefused;
    // NoPortal, or any other error besides Refused and PortalFailed, with no custom shortcut
    // leaves nothing to start a reading.
    return ReadingKeyRoute::None;
}

ReadingKeyPresentation KeyNames::presentation(const ReadingSettings& settings) const
{
    ReadingKeyState state;
    state.context = m_context;
    state.route = route();
    state.instantStart = settings.instantStart();
    state.saveKey = hasSaveKey();
    switch (state.route) {
    case ReadingKeyRoute::Grab:
        state.key = sayloft::keyText(settings, m_labels);
        // The note appears only when the layout gives the hold key both a label and a shifted
        // symbol: label "ä" with shifted "Ä" gives "Shift still types Ä for the ä key".
        if (const auto& hold = settings.holdKey()) {
            const auto symbols = m_symbols.find(hold->keyCode);
            const auto label = m_labels.find(hold->keyCode);
            if (symbols != m_symbols.end() && label != m_labels.end() && !symbols->second.shifted.empty()) {
                const QString key = label->second == QLatin1String("`")
                    ? QStringLiteral("the backtick key")
                    : QStringLiteral("the ") + label->second + QStringLiteral(" key");
                state.shiftNote = QStringLiteral("Shift still types ") + QString::fromStdString(symbols->second.shifted)
                    + QStringLiteral(" for ") + key;
            }
        }
        break;
    case ReadingKeyRoute::PortalActive: {
        state.key = binding(HotkeySlot::HoldKey);
        // With no hold binding from the portal, the read shortcut is shown instead and marked as
        // not held.
        if (state.key.isEmpty()) {
            state.key = binding(HotkeySlot::Read);
            state.held = false;
        }
        break;
    }
    case ReadingKeyRoute::CustomShortcut:
        state.key = customShortcutKey();
        state.held = false;
        break;
    case ReadingKeyRoute::PortalRefused:
        // Only PortalFailed sets this; a refusal, or no error at all, leaves it false.
        state.portalServiceMissing = m_keyboard.serviceError() == HotkeyServiceError::PortalFailed;
        break;
    case ReadingKeyRoute::None:
        break;
    }
    return readingKeyPresentation(state);
}

bool KeyNames::usesStoredKey(HotkeySlot slot) const
{
    if (!m_context.wayland())
        return true;
    const std::optional<HotkeyServiceError> error = m_keyboard.serviceError();
    // With no error, or any error other than these two, the stored key is used.
    if (error != HotkeyServiceError::NoPortal && error != HotkeyServiceError::PortalFailed)
        return true;
    // Under sway the bindings carry only the hold key.
    if (m_context.desktop == DesktopKind::Sway)
        return slot == HotkeySlot::HoldKey;
    // Elsewhere only the read slot is used, and only where the desktop keeps custom shortcuts.
    return slot == HotkeySlot::Read && m_customShortcuts && m_customShortcuts->isAvailable();
}

bool KeyNames::hasSaveKey() const
{
    // On Wayland a save key exists only when the portal bound one.
    return !m_context.wayland() || !binding(HotkeySlot::Save).isEmpty();
}

QString KeyNames::customShortcutKey() const
{
    if (!m_customShortcuts)
        return {};
    // The entry is found by its fixed name, and its binding is turned into the desktop's display
    // text.
    const std::optional<CustomShortcut> entry = m_customShortcuts->find(kCustomShortcutName);
    return entry ? QString::fromStdString(GnomeAccelerator::displayText(entry->binding)) : QString();
}

void KeyNames::setTrayVisible(bool visible)
{
    // An unchanged value emits nothing.
    if (m_context.trayVisible == visible)
        return;
    m_context.trayVisible = visible;
    emit changed();
}

QString KeyNames::swayKey(const ReadingSettings& settings) const
{
    // The backtick key (key code 50) stands in where no hold key is set.
    const std::uint32_t code = settings.holdKey() ? settings.holdKey()->keyCode : 50;
    const auto found = m_symbols.find(code);
    // readLabels() empties the name of a key it relabelled with its US name, so such a key falls
    // back to "grave".
    if (found != m_symbols.end() && !found->second.name.empty())
        return QString::fromStdString(found->second.name);
    return QStringLiteral("grave");
}

void KeyNames::refresh()
{
    readLabels();
    emit changed();
}

void KeyNames::readLabels()
{
    // Symbols are read first because the loop below edits their names.
    m_symbols = m_keyboard.keySymbols();
    m_labels.clear();
    for (const auto& [code, label] : m_keyboard.keyLabels()) {
        const QString shown = QString::fromStdString(label);
        // A key whose symbol here is a letter of another script is named by its Latin name, as
        // the desktops' own settings name shortcuts: the stored text's, and to the desktop its
        // US name.
        const QString latin = usKeyLabel(code);
        // A key showing a letter of another script, such as "К", takes its non-empty US label
        // instead.
        if (!isLatinLabel(shown) && !latin.isEmpty()) {
            if (const auto symbols = m_symbols.find(code); symbols != m_symbols.end())
                symbols->second.name.clear();
            m_labels.emplace(code, latin);
            continue;
        }
        m_labels.emplace(code, shown);
    }
}

} // namespace sayloft
