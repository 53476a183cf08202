#pragma once

#include "ui/KeyText.h"

#include <QObject>

namespace sayloft {

class GlobalHotkeys;

// How this computer's keyboard names the stored shortcuts right now: the symbols the current layout
// gives their keys, read once and again after each layout or keymap change, which it announces. It
// is the hot-key layer's only keyboard listener while it lives. Main thread; owned by the coordinator.
class KeyNames : public QObject
{
    Q_OBJECT

public:
    // `keyboard` must outlive this object.
    explicit KeyNames(GlobalHotkeys& keyboard, QObject* parent = nullptr);
    ~KeyNames() override;

    const KeyLabels& labels() const { return m_labels; }
    // shortcutText(), keyText() and saveKeyText() with the current labels. Where the desktop rather
    // than this program chose what triggers the reading key or the save shortcut (the shortcuts
    // portal), keyText() and saveKeyText() give the desktop's own words for it.
    QString text(const HotkeyCombo& combo) const;
    QString keyText(const ReadingSettings& settings) const;
    QString saveKeyText(const ReadingSettings& settings) const;

signals:
    // The layout or keymap changed; the labels are already new.
    void changed();

private:
    void readLabels();
    // The desktop's words for what triggers `slot`; empty where the stored combination does.
    QString binding(HotkeySlot slot) const;

    GlobalHotkeys& m_keyboard;
    KeyLabels m_labels;
};

} // namespace sayloft
