#pragma once

#include "common/ReadingKeyPresentation.h"
#include "hotkeys/GlobalHotkeys.h"
#include "ui/KeyText.h"

#include <QObject>

#include <cstdint>
#include <map>

namespace sayloft {

class CustomShortcuts;
class GlobalHotkeys;

// How this computer's keyboard names the stored shortcuts right now: the symbols the current layout
// gives their keys, read once and again after each layout or keymap change, which it announces; and
// what starts a reading in this session (the grabbed key, the desktop's shortcut, a custom shortcut
// in the desktop's settings, or none) and how readings find their start (the route, and whether a
// tray shows its icon), which every view's words follow. It is the hot-key layer's
// only keyboard listener while it lives. Main thread; owned by the coordinator.
class KeyNames : public QObject
{
    Q_OBJECT

public:
    // The name of the custom shortcut this program adds to the desktop's settings.
    static constexpr const char* kCustomShortcutName = "Sayloft: read";

    // `keyboard` and `customShortcuts` (absent where the desktop keeps none) must outlive this object.
    // `context` holds the reading route of the session (an X11 session's by default).
    explicit KeyNames(GlobalHotkeys& keyboard, ReadingContext context = {}, CustomShortcuts* customShortcuts = nullptr,
        QObject* parent = nullptr);
    ~KeyNames() override;

    const KeyLabels& labels() const { return m_labels; }
    // What the current layout puts on the stored key codes' keys.
    const std::map<std::uint32_t, KeySymbols>& symbols() const { return m_symbols; }
    // shortcutText(), keyText() and saveKeyText() with the current labels. Where the desktop rather
    // than this program chose what triggers the reading key or the save shortcut (the shortcuts
    // portal), keyText() and saveKeyText() give the desktop's own words for it.
    QString text(const HotkeyCombo& combo) const;
    QString keyText(const ReadingSettings& settings) const;
    QString saveKeyText(const ReadingSettings& settings) const;

    // How readings find their start here, and whether a tray shows the icon.
    const ReadingContext& context() const { return m_context; }
    // Whether the user sees a tray icon now; announced as a change, as the words follow it.
    void setTrayVisible(bool visible);
    // What starts a reading now, and every place's words for it.
    ReadingKeyRoute route() const;
    ReadingKeyPresentation presentation(const ReadingSettings& settings) const;
    // Whether the shortcut of `slot` that the user picks in the settings does anything here: the grab
    // takes every one; a desktop with a shortcuts portal is asked for each; without one, sway's
    // bindings name the reading key and a desktop's custom shortcut holds the read shortcut's key,
    // and nothing takes the others.
    bool usesStoredKey(HotkeySlot slot) const;
    // Whether a key saves the highlight to the queue here: the grab's (a dash where none is chosen),
    // or the one the desktop's shortcuts portal gave.
    bool hasSaveKey() const;
    // The key the desktop's custom shortcut for the read command holds, as a shortcut is shown;
    // empty without one.
    QString customShortcutKey() const;
    // The reading key as sway's bindings name it: the hold key's symbol on the current layout
    // ("grave"), else the backtick key's.
    QString swayKey(const ReadingSettings& settings) const;
    // Reads everything again and announces it, after this program changed the desktop's shortcuts.
    void refresh();

signals:
    // The layout or keymap changed; the labels are already new.
    void changed();

private:
    void readLabels();
    // The desktop's words for what triggers `slot`; empty where the stored combination does.
    QString binding(HotkeySlot slot) const;

    GlobalHotkeys& m_keyboard;
    ReadingContext m_context;
    CustomShortcuts* m_customShortcuts;
    KeyLabels m_labels;
    std::map<std::uint32_t, KeySymbols> m_symbols;
};

} // namespace sayloft
