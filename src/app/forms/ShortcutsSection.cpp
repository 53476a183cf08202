/*
 * Builds the Shortcuts section: hotkey pickers tied to ReadingSettings, the instant-start switch,
 * captions on how the reading key works on this desktop, and the hotkey problem line. A picker
 * writes a setting only when its pick differs from the stored value. Each settings change signal
 * puts the value back into its picker and, when the stored value really moved, asks the
 * coordinator to register the hotkeys again. showReadingKey rebuilds the captions and the
 * per-picker "not on this desktop" notes, plus on Wayland the list of bound shortcuts. It reruns
 * whenever the key names, hold key, read hotkey or instant-start setting change.
 */
#include "forms/ShortcutsSection.h"

#include "common/ReadingKeyPresentation.h"
#include "common/WaylandGuide.h"
#include "coordinator/AppCoordinator.h"
#include "desktop/CustomShortcuts.h"
#include "forms/HotkeyPicker.h"
#include "forms/ReadingKeySetup.h"
#include "forms/SwayBindings.h"
#include "hotkeys/PortalGlobalHotkeys.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "ui/KeyNames.h"
#include "ui/Switch.h"
#include "ui/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sayloft {

namespace {

using Getter = const std::optional<HotkeyCombo>& (ReadingSettings::*)() const;
using Setter = void (ReadingSettings::*)(std::optional<HotkeyCombo>);
using Signal = void (ReadingSettings::*)();

// The clash line's glyph, drawn again when the appearance changes.
class WarningMark final : public QLabel
{
public:
    // A fixed size keeps the problem row's layout steady when the pixmap is replaced.
    WarningMark()
    {
        setFixedSize(14, 14);
        paint();
    }

protected:
    // The glyph's colour is fixed into the pixmap when it is drawn. The colour is looked up
    // through this widget, so a new palette or a new parent needs a fresh pixmap.
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
            paint();
        }
    }

private:
    void paint()
    {
        // The widget's device pixel ratio is passed so the pixmap is drawn at the screen's real
        // resolution.
        setPixmap(Symbols::pixmap("exclamationmark.triangle", 14, Theme::color(ThemeColor::CoralText, this),
            std::nullopt, devicePixelRatioF()));
    }
};

} // namespace

ShortcutsSection::ShortcutsSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_instant(new Switch(QStringLiteral("Start speaking instantly")))
    , m_instantStart(services.settings.instantStart())
    , m_problemRow(new QWidget)
    , m_problemText(SettingsParts::warning(QString()))
{
    auto* section = new FormSection(QStringLiteral("Shortcuts"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    // Pointers, not references, in the handlers below: both objects outlive the form.
    ReadingSettings* settings = &services.settings;
    AppCoordinator* coordinator = &services.coordinator;

    // One picker over an optional shortcut: shows the stored value, writes only a different one,
    // and registers the hot keys again when the stored value really changed.
    const auto addPicker = [&](const QString& title, const char* name, HotkeySlot slot,
                               const std::vector<HotkeyCombo>& presets, HotkeyPicker::NoneRow none, auto get, auto set,
                               Signal changed) {
        auto* picker = new HotkeyPicker(presets, none, coordinator->keyNames());
        picker->setObjectName(QString::fromLatin1(name));
        // Each picker is kept with its slot, so showReadingKey can mark the ones this desktop does
        // not use.
        m_pickers.emplace_back(slot, picker);
        section->addRow(
            SettingsParts::row(SettingsParts::label(title, TextStyle::Body, ThemeColor::TextPrimary), picker));
        // stored reads the setting again on every call, so the handlers below compare against the
        // current value, not the one seen at construction.
        const auto stored = [settings, get]() -> std::optional<HotkeyCombo> { return (settings->*get)(); };
        picker->setCombo(stored());
        // A pick equal to the stored value never reaches the setter.
        connect(picker, &HotkeyPicker::picked, this, [settings, stored, set](std::optional<HotkeyCombo> combo) {
            if (combo != stored()) {
                set(*settings, std::move(combo));
            }
        });
        // last starts at the value shown now and is kept per connection. A changed signal that
        // leaves the value as it was still refreshes the picker but skips registerHotkeys.
        // Example: the hold key goes from none to a combo, stored() now differs from last, last
        // takes the combo, and registration runs once. The picker is the receiver context, so the
        // connection ends with the picker.
        connect(settings, changed, picker, [picker, stored, coordinator, last = stored()]() mutable {
            picker->setCombo(stored());
            if (stored() != last) {
                last = stored();
                coordinator->registerHotkeys();
            }
        });
    };

    // Turns a member-function setter into the callable addPicker expects, which takes the settings
    // object and the new combo.
    const auto optionalSetter = [](Setter setter) {
        return [setter](ReadingSettings& s, std::optional<HotkeyCombo> combo) { (s.*setter)(std::move(combo)); };
    };
    using None = HotkeyPicker::NoneRow;
    addPicker(QStringLiteral("Reading key"), "readingKeyPicker", HotkeySlot::HoldKey, HotkeyCombo::holdKeyPresets(), None::Offered,
        static_cast<Getter>(&ReadingSettings::holdKey), optionalSetter(&ReadingSettings::setHoldKey),
        &ReadingSettings::holdKeyChanged);

    // What the key does here, in the words every place uses: a grabbed key, the desktop's shortcut, a
    // custom shortcut, or none at all.
    m_keyCaption = SettingsParts::caption(QString());
    m_keyCaption->setObjectName(QStringLiteral("readingKeyCaptionLabel"));
    section->addRow(m_keyCaption);
    // The desktop-shortcut list and the setup row exist only on Wayland. Elsewhere
    // m_shortcutStates stays null, and showReadingKey stops before touching either row.
    if (services.ports.session == SessionKind::Wayland) {
        m_shortcutStates = SettingsParts::caption(QString());
        m_shortcutStates->setObjectName(QStringLiteral("desktopShortcutsLabel"));
        m_shortcutStates->setTextInteractionFlags(Qt::TextSelectableByMouse);
        section->addRow(m_shortcutStates);
        m_setupRow = new QWidget;
        auto* setupLayout = new QVBoxLayout(m_setupRow);
        setupLayout->setContentsMargins(0, 0, 0, 0);
        const QString programPath = QString::fromStdString(services.ports.programPath);
        const QString command = WaylandGuide::readCommand(programPath);
        const DesktopKind desktop = coordinator->keyNames().context().desktop;
        // Outside sway, with a custom-shortcut service available, the user gets a setup widget for
        // that service. Otherwise the user gets written advice on binding the read command, and on
        // sway also sway's own binding lines.
        if (desktop != DesktopKind::Sway && services.ports.customShortcuts
            && services.ports.customShortcuts->isAvailable()) {
            setupLayout->addWidget(
                new ReadingKeySetup(*services.ports.customShortcuts, coordinator->keyNames(), *settings, command));
        } else {
            auto* advice = SettingsParts::caption(WaylandGuide::bindingAdvice(desktop, command));
            advice->setObjectName(QStringLiteral("bindingAdviceLabel"));
            advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setupLayout->addWidget(advice);
            if (desktop == DesktopKind::Sway) {
                // sway's lines name the reading key, which follows the picker above.
                setupLayout->addWidget(new SwayBindings(coordinator->keyNames(), *settings, programPath));
            }
        }
        section->addRow(m_setupRow);
    }
    m_instant->setObjectName(QStringLiteral("instantStartSwitch"));
    // The switch shows the value read at construction; m_instantStart keeps that value, so the
    // handler below can pass only real changes to the gesture.
    m_instant->setChecked(m_instantStart);
    // What a quick tap does with the switch on and off follows the route, as the caption above does.
    m_instantCaption = SettingsParts::caption(QString());
    m_instantCaption->setObjectName(QStringLiteral("instantStartCaptionLabel"));
    section->addRow(m_instant);
    section->addRow(m_instantCaption);

    // The read shortcut is never off: its picker has no "None" row and never writes none.
    auto* read = new HotkeyPicker(HotkeyCombo::readPresets(), None::Absent, coordinator->keyNames());
    read->setObjectName(QStringLiteral("readShortcutPicker"));
    section->addRow(SettingsParts::row(
        SettingsParts::label(QStringLiteral("Start reading (toggle)"), TextStyle::Body, ThemeColor::TextPrimary),
        read));
    // The read picker is wired by hand because its setter takes a plain combo rather than an
    // optional.
    read->setCombo(settings->readHotkey());
    auto* toggle = SettingsParts::caption(
        QStringLiteral("Press it to read; press it again while a reading is going to stop it."));
    toggle->setObjectName(QStringLiteral("readShortcutCaptionLabel"));
    section->addRow(toggle);
    connect(read, &HotkeyPicker::picked, this, [settings](std::optional<HotkeyCombo> combo) {
        // A pick of none is ignored, so the stored read shortcut stays as it was.
        if (combo && *combo != settings->readHotkey()) {
            settings->setReadHotkey(*combo);
        }
    });
    // This follows the same pattern as addPicker: the picker is refreshed on every signal, and
    // registration runs again only when the value differs from the last one seen.
    connect(settings, &ReadingSettings::readHotkeyChanged, read,
        [read, settings, coordinator, last = settings->readHotkey()]() mutable {
            read->setCombo(settings->readHotkey());
            if (settings->readHotkey() != last) {
                last = settings->readHotkey();
                coordinator->registerHotkeys();
            }
        });

    // Recorded after its row is built, so showReadingKey marks it like the other pickers.
    m_pickers.emplace_back(HotkeySlot::Read, read);

    addPicker(QStringLiteral("Save highlight to queue"), "saveShortcutPicker", HotkeySlot::Save,
        HotkeyCombo::savePresets(),
        None::Offered, static_cast<Getter>(&ReadingSettings::saveHotkey),
        optionalSetter(&ReadingSettings::setSaveHotkey), &ReadingSettings::saveHotkeyChanged);
    addPicker(QStringLiteral("Pause / Resume"), "pauseShortcutPicker", HotkeySlot::PauseResume,
        HotkeyCombo::pausePresets(), None::Offered,
        static_cast<Getter>(&ReadingSettings::pauseHotkey), optionalSetter(&ReadingSettings::setPauseHotkey),
        &ReadingSettings::pauseHotkeyChanged);
    addPicker(QStringLiteral("Stop"), "stopShortcutPicker", HotkeySlot::Stop, HotkeyCombo::stopPresets(),
        None::Offered,
        static_cast<Getter>(&ReadingSettings::stopHotkey), optionalSetter(&ReadingSettings::setStopHotkey),
        &ReadingSettings::stopHotkeyChanged);

    auto* problemLayout = new QHBoxLayout(m_problemRow);
    problemLayout->setContentsMargins(0, 0, 0, 0);
    problemLayout->addWidget(new WarningMark, 0, Qt::AlignTop);
    m_problemText->setObjectName(QStringLiteral("hotkeyProblemLabel"));
    m_problemText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    problemLayout->addWidget(m_problemText, 1);
    section->addRow(m_problemRow);
    section->addRow(
        SettingsParts::caption(QStringLiteral("If an app uses the same shortcut for its own command, it may not reach "
                                              "Sayloft in that app. Pick another one here.")));
    // Both displays are filled once now; the connections below keep them current.
    showProblem();
    showReadingKey();
    // The reading-key caption depends on several sources: the desktop's key names, the hold key,
    // the read hotkey and the instant-start setting. Each of them reruns showReadingKey.
    connect(&coordinator->keyNames(), &KeyNames::changed, this, &ShortcutsSection::showReadingKey);
    connect(settings, &ReadingSettings::holdKeyChanged, this, &ShortcutsSection::showReadingKey);
    connect(settings, &ReadingSettings::readHotkeyChanged, this, &ShortcutsSection::showReadingKey);
    // What a single quick tap does follows the instant-start switch.
    connect(settings, &ReadingSettings::instantStartChanged, this, &ShortcutsSection::showReadingKey);

    // The switch writes only a value different from the stored one.
    connect(m_instant, &Switch::toggled, this, [settings](bool on) {
        if (on != settings->instantStart()) {
            settings->setInstantStart(on);
        }
    });
    connect(settings, &ReadingSettings::instantStartChanged, this, [this, settings, coordinator] {
        {
            // Blocking signals keeps setChecked from emitting toggled, so syncing the switch from
            // the settings does not loop back into setInstantStart.
            const QSignalBlocker blocker(m_instant);
            m_instant->setChecked(settings->instantStart());
        }
        // Only a value different from the last one passed on reaches the gesture; repeated signals
        // with the same value stop here.
        if (settings->instantStart() != m_instantStart) {
            m_instantStart = settings->instantStart();
            coordinator->gesture().setInstantStart(coordinator->settings().instantStart());
        }
    });
    connect(coordinator, &AppCoordinator::hotkeyProblemChanged, this, &ShortcutsSection::showProblem);
}

void ShortcutsSection::showReadingKey()
{
    const KeyNames& names = m_services.coordinator.keyNames();
    const ReadingKeyPresentation shown = names.presentation(m_services.settings);
    m_keyCaption->setText(shown.caption);
    m_instantCaption->setText(shown.instantStartCaption);
    // A picker whose slot the desktop does not use gets the note; an empty string clears it.
    for (const auto& [slot, picker] : m_pickers)
        picker->setUnused(names.usesStoredKey(slot) ? QString() : QStringLiteral("Not on this desktop"));
    if (!m_shortcutStates)
        return;
    const ReadingKeyRoute route = names.route();
    // Whether each shortcut the desktop was asked for is active, and on what, as the desktop lists them.
    QStringList lines;
    const GlobalHotkeys& hotkeys = m_services.ports.hotkeys;
    // The bound-shortcut list is built while the portal route is active, or while it is refused
    // but the hotkey service reports no error. In any other route the list stays empty.
    if (route == ReadingKeyRoute::PortalActive
        || (route == ReadingKeyRoute::PortalRefused && !hotkeys.serviceError())) {
        const std::map<std::uint32_t, std::string> bound = hotkeys.bindings();
        // The slots are listed in a fixed order, and shortcuts set to none are skipped, so they
        // get no line. Each slot's enum value serves as its id in the bindings map. Example: if
        // Read is set but its id is missing from bindings, its line ends "not active (the desktop
        // gave it no key)".
        const std::pair<HotkeySlot, std::optional<HotkeyCombo>> asked[] = {
            { HotkeySlot::HoldKey, m_services.settings.holdKey() },
            { HotkeySlot::Read, m_services.settings.readHotkey() },
            { HotkeySlot::Save, m_services.settings.saveHotkey() },
            { HotkeySlot::PauseResume, m_services.settings.pauseHotkey() },
            { HotkeySlot::Stop, m_services.settings.stopHotkey() },
        };
        for (const auto& [slot, combo] : asked) {
            if (!combo)
                continue;
            const std::uint32_t id = static_cast<std::uint32_t>(slot);
            const auto found = bound.find(id);
            lines.append(PortalGlobalHotkeys::shortcutDescription(id) + QStringLiteral(": ")
                + (found == bound.end() ? QStringLiteral("not active (the desktop gave it no key)")
                                        : QStringLiteral("active on ") + QString::fromStdString(found->second)));
        }
    }
    // An empty list hides the label. The setup row is hidden only while the portal route is
    // active.
    m_shortcutStates->setText(lines.join(QLatin1Char('\n')));
    m_shortcutStates->setVisible(!lines.isEmpty());
    m_setupRow->setVisible(route != ReadingKeyRoute::PortalActive);
}

void ShortcutsSection::showProblem()
{
    // A problem shows its text and the row; no problem clears the text and hides the row.
    const auto& problem = m_services.coordinator.hotkeyProblem();
    m_problemText->setText(problem.value_or(QString()));
    m_problemRow->setVisible(problem.has_value());
}

} // namespace sayloft
