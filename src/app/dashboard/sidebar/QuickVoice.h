#pragma once

#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace sayloft {

class AppCoordinator;
class ReadingSettings;

// The sidebar's voice and speed control: a button whose face names the voice that will read and
// whose menu switches between a few system voices and the two online voices, and a six-step speed
// slider. It keeps no state: face, menu and slider are made again from the settings and the
// coordinator whenever either announces a change, and every choice writes the settings (a system
// voice and the pace are also applied to the session at once). Main thread; both outlive it.
class QuickVoice final : public QWidget
{
    Q_OBJECT

public:
    // How many system voices the menu offers.
    static constexpr int kFeaturedVoices = 8;

    // What the face shows: the voice's name and where it comes from.
    struct Face
    {
        QString name;
        QString caption;
        bool operator==(const Face&) const = default;
    };
    // One menu entry: its text as shown (not escaped), whether it carries the check mark, and what
    // choosing it picks.
    enum class EntryKind { SystemVoice, RelayVoice, ElevenVoice };
    struct Entry
    {
        EntryKind kind = EntryKind::SystemVoice;
        QString text;
        bool checked = false;
        std::string voiceIdentifier; // system voices only
        bool operator==(const Entry&) const = default;
    };

    // Whether an online voice will read: the relay when ready, else the own-key voice when it is on,
    // a key is held and a voice is chosen. Per-application voices play no part here.
    static bool usingOnlineVoice(const ReadingSettings& settings, const AppCoordinator& coordinator);
    static Face face(const ReadingSettings& settings, const AppCoordinator& coordinator);
    static std::vector<Entry> entries(const ReadingSettings& settings, const AppCoordinator& coordinator);
    // Carries out a menu entry's writes, in their order.
    static void choose(const Entry& entry, ReadingSettings& settings, AppCoordinator& coordinator);

    QuickVoice(AppCoordinator& coordinator, ReadingSettings& settings, QWidget* parent = nullptr);

    QToolButton* voiceButton() const;
    QMenu* voiceMenu() const { return m_menu; }
    QSlider* speedSlider() const { return m_slider; }

private:
    class FaceButton;

    // The face and the menu: what the voice settings, the key and the installed voices decide.
    void refreshVoice();
    // The pace's label and the slider; a pace change touches nothing else.
    void refreshPace();
    void rebuildMenu();

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    FaceButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_paceLabel = nullptr;
    QSlider* m_slider = nullptr;
};

} // namespace sayloft
