#pragma once

#include "HotkeyCombo.h"
#include "PacePreset.h"
#include "SessionState.h"
#include "common/WaylandGuide.h"
#include "speech/SpeechSynthesizer.h"
#include "ui/KeyText.h"
#include "ui/LoginItemStatus.h"

#include <QKeySequence>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// What a row of the tray menu does when chosen.
enum class MenuCommand {
    None,
    ShowDashboard,
    ShowSettings,
    ShowVoices,
    ShowQueue,
    ShowSetup,
    ShowReport,
    DismissTip,
    ReadFromMenu,
    TogglePause,
    SkipBack,
    SkipForward,
    StopReading,
    PlayQueue,
    PickVoice, // payload: the voice id, nothing for the system default
    PickPace, // payload: the preset's stored name
    GrantAccessibility,
    GrantScreenCapture,
    ToggleLogin,
    ShowHelp,
    Quit,
};

// How a row looks: a command, a disabled status line, a small grey note, a separator or a submenu.
enum class MenuRowStyle { Action, Status, Note, Separator, Submenu };

enum class MenuCheck { None, Off, On, Mixed };

// One row of the tray menu as a plain value. Titles and tooltips are plain text exactly as shown;
// the widget that draws them escapes what outside text may hold.
struct MenuRow
{
    MenuRowStyle style = MenuRowStyle::Action;
    QString title;
    QString tooltip;
    bool enabled = false;
    MenuCheck check = MenuCheck::None;
    QKeySequence shortcut; // a window shortcut, active while the menu has the keyboard
    // A global hot key's text ("Shift+Super+R"), shown in the shortcut column as the hot key is shown
    // everywhere else; the hot key itself works wherever the keyboard is.
    QString keyText;
    MenuCommand command = MenuCommand::None;
    std::optional<std::string> payload;
    std::vector<MenuRow> children; // Submenu only

    bool operator==(const MenuRow&) const = default;
};

// Everything the tray menu shows, read at the moment it opens.
struct StatusMenuInputs
{
    SessionState state;
    std::optional<QString> hint;
    std::optional<QString> appTip;
    QString detail;
    std::optional<QString> hotkeyProblem;
    std::optional<QString> premiumStatus;
    bool hasLastReading = false;
    int unlistened = 0;

    HotkeyCombo readHotkey;
    std::optional<HotkeyCombo> holdKey;
    std::optional<HotkeyCombo> saveHotkey;
    KeyLabels keyLabels; // what the current keyboard layout shows on the shortcuts' keys
    bool diagnosticsEnabled = false;
    std::optional<std::string> voiceIdentifier;
    PacePreset pace = PacePreset::Normal;
    std::map<PacePreset, int> measuredWPM;
    // The installed voices, preferred language first, then by language and name.
    std::vector<VoiceInfo> voices;
    std::vector<std::string> preferredLanguages;

    bool canReport = false; // a service base URL is configured
    bool accessibilityTrusted = false;
    bool screenCaptureAllowed = true;
    bool screenCaptureConsentKept = false; // the desktop keeps the user's yes to sharing the screen
    bool screenCaptureRefused = false; // the user refused to share the screen in this run
    LoginItemStatus loginStatus = LoginItemStatus::NotRegistered;
    bool installed = false;
    // How readings find their start, which the read row and the session note follow.
    ReadingContext context;
};

// At most this many voices of the user's language in the Voice submenu.
inline constexpr std::size_t kMenuVoiceLimit = 20;

// The tray menu's rows, top to bottom. Pure.
std::vector<MenuRow> buildStatusMenu(const StatusMenuInputs& inputs);

// The "How to Use…" text, with the shortcuts named by `labels`. `hasService` says whether a service
// base URL is set, which decides what the last line promises about uploads. Where the shortcuts do
// not start a reading (a session without them), `keylessStart` is the line that says what does,
// and no line names a shortcut.
QString helpText(const HotkeyCombo& readHotkey, const std::optional<HotkeyCombo>& holdKey,
    const std::optional<HotkeyCombo>& pauseHotkey, const std::optional<HotkeyCombo>& saveHotkey, bool hasService,
    const KeyLabels& labels, const QString& keylessStart = {});

} // namespace sayloft
