#pragma once

#include "common/ReadingKeyPresentation.h"
#include "hotkeys/GlobalHotkeys.h"
#include "session/SessionKind.h"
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
// in the desktop's settings, or none), which every view's words follow. It is the hot-key layer's
// only keyboard listener while it lives. Main thread; owned by the coordinator.
class KeyNames : public QObject
{
    Q_OBJECT

public:
    // The name of the custom shortcut this program adds to the desktop's settings.
    static constexpr const char* kCustomShortcutName = "Sayloft: read";

    // `keyboard` and `customShortcuts` (absent where the desktop keeps none) must outlive this object.
    explicit KeyNames(GlobalHotkeys& keyboard, SessionKind session = SessionKind::X11,
        CustomShortcuts* customShortcuts = nullptr, QObject* parent = nullptr);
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

    // What starts a reading now, and every place's words for it.
    ReadingKeyRoute route() const;
    ReadingKeyPresentation presentation(const ReadingSettings& settings) const;
    // The key the desktop's custom shortcut for the read command holds, as a shortcut is shown;
    // empty without one.
    QString customShortcutKey() const;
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
    SessionKind m_session;
    CustomShortcuts* m_customShortcuts;
    KeyLabels m_labels;
    std::map<std::uint32_t, KeySymbols> m_symbols;
};

} // namespace sayloft
