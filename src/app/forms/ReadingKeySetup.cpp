/*
 * Drives one button that either adds or removes the desktop custom shortcut named by
 * KeyNames::kCustomShortcutName. Each click looks that shortcut up afresh: present means remove(),
 * absent means setUp() with a binding built by bindingFor() from the read hotkey. After a success,
 * neither method redraws the widget; the line changes only through the KeyNames::changed
 * connection. A failure is written straight into the status line through showState(problem).
 * showState() re-derives the button text and the line from the desktop's current list each time,
 * so the widget keeps no record of its own about the shortcut.
 */
#include "forms/ReadingKeySetup.h"

#include "HotkeyCombo.h"
#include "desktop/CustomShortcuts.h"
#include "desktop/GnomeAccelerator.h"
#include "hotkeys/PortalGlobalHotkeys.h"
#include "settings/ReadingSettings.h"
#include "ui/KeyNames.h"
#include "ui/TextStyle.h"
#include "ui/ThemedLabel.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

ReadingKeySetup::ReadingKeySetup(CustomShortcuts& shortcuts, KeyNames& keyNames, ReadingSettings& settings,
    QString readCommand, ThemeColor textColor, QWidget* parent)
    : QWidget(parent)
    , m_shortcuts(shortcuts)
    , m_keyNames(keyNames)
    , m_settings(settings)
    , m_readCommand(std::move(readCommand))
    , m_status(new ThemedLabel(QString(), TextStyle::Caption, textColor, this))
    , m_button(new QPushButton(this))
{
    setObjectName(QStringLiteral("readingKeySetupWidget"));
    m_status->setObjectName(QStringLiteral("readingKeySetupLabel"));
    m_status->setWordWrap(true);
    // Plain text, so a desktop error message or a command path is shown literally and never read
    // as markup.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_button->setObjectName(QStringLiteral("readingKeySetupButton"));
    // The line above its button: the guide's narrow column has no room beside it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_status);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    // The action is chosen from the desktop's list at click time, not from the button's label, so
    // a shortcut added or removed elsewhere still gets the matching action.
    connect(m_button, &QPushButton::clicked, this, [this] {
        if (m_shortcuts.find(KeyNames::kCustomShortcutName))
            remove();
        else
            setUp();
    });
    // Redraws with no problem text, so an earlier error line is replaced once the key names
    // change.
    connect(&m_keyNames, &KeyNames::changed, this, [this] { showState(); });
    showState();
}

QString ReadingKeySetup::bindingFor(const HotkeyCombo& combo, const KeyNames& keyNames)
{
    // The chord is first worded as the portal's preferred trigger using the current keyboard
    // symbols. That trigger is then converted to GNOME's accelerator syntax, where an empty result
    // means the combination cannot be said.
    const QString trigger
        = PortalGlobalHotkeys::preferredTrigger(HotkeyChord { combo.keyCode, combo.modifiers }, keyNames.symbols());
    return QString::fromStdString(GnomeAccelerator::fromTrigger(trigger.toStdString()));
}

void ReadingKeySetup::setUp()
{
    const QString binding = bindingFor(m_settings.readHotkey(), m_keyNames);
    // With an empty binding nothing is written to the desktop, and the user is sent to choose
    // another read shortcut.
    if (binding.isEmpty()) {
        showState(QStringLiteral("The read shortcut cannot be given to the desktop: choose another under Shortcuts."));
        return;
    }
    // add() reports failure as a message and success as no value; the shortcut runs the full
    // command line this widget was given.
    const std::optional<std::string> error = m_shortcuts.add(
        CustomShortcut { KeyNames::kCustomShortcutName, m_readCommand.toStdString(), binding.toStdString() });
    if (error) {
        showState(QStringLiteral("The key could not be set up: ") + QString::fromStdString(*error) + QLatin1Char('.'));
        return;
    }
    // Every view's words follow the new key.
    m_keyNames.refresh();
}

void ReadingKeySetup::remove()
{
    const std::optional<std::string> error = m_shortcuts.remove(KeyNames::kCustomShortcutName);
    if (error) {
        showState(QStringLiteral("The key could not be removed: ") + QString::fromStdString(*error) + QLatin1Char('.'));
        return;
    }
    // Refreshed after removal too, so views stop naming the removed key.
    m_keyNames.refresh();
}

void ReadingKeySetup::showState(const QString& problem)
{
    // Looked up on every redraw, so the line follows the desktop's current list.
    const std::optional<CustomShortcut> entry = m_shortcuts.find(KeyNames::kCustomShortcutName);
    QString text;
    if (entry) {
        const QString key = QString::fromStdString(GnomeAccelerator::displayText(entry->binding));
        // A shortcut whose binding displays as empty gets its own sentence, rather than "holds"
        // followed by nothing.
        text = (key.isEmpty() ? QStringLiteral("A desktop shortcut \u201CSayloft: read\u201D is set up, without a key.")
                              : QStringLiteral("The desktop's shortcut \u201CSayloft: read\u201D holds ") + key
                    + QStringLiteral(": press it to read, and again to stop."));
        m_button->setText(QStringLiteral("Remove the key"));
    } else {
        // Before setup, the line previews the key a click would assign, computed the same way
        // setUp() computes it.
        const QString key = QString::fromStdString(
            GnomeAccelerator::displayText(bindingFor(m_settings.readHotkey(), m_keyNames).toStdString()));
        text = QStringLiteral("Adds a desktop shortcut, ") + (key.isEmpty() ? QStringLiteral("without a key") : key)
            + QStringLiteral(", that runs \u201C") + m_readCommand + QStringLiteral("\u201D.");
        m_button->setText(QStringLiteral("Set up the key"));
    }
    // A problem replaces the description, but the button text above is still set from the current
    // state.
    m_status->setText(problem.isEmpty() ? text : problem);
}

} // namespace sayloft
