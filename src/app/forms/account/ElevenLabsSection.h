#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace sayloft {

class AppCoordinator;
class DesktopSettings;
class ElevenLabsAccountModel;
class FormSection;
class Logger;
class MyVoicesList;
class ReadingSettings;
class SegmentedControl;
class Switch;
class VoiceLibrary;
class WarningLine;

// The ElevenLabs account card of the Voices page. Without a key: the masked key field, "Connect"
// and the link to the service's key page. With a key: the online-voice switch, the status line,
// "Quality", the characters left this month and "Remove key", then a second section with the
// account's voices and the voice library. It comes on screen connected when the coordinator holds
// a key and then loads the account. The key is never shown: the field is masked, empties after
// every save and is not put in any tooltip or accessible text. Main thread; everything passed in
// outlives it.
class ElevenLabsSection final : public QWidget
{
    Q_OBJECT

public:
    // The page of the service where a user makes an API key, and its domain as the link shows it.
    static constexpr const char* kKeysPage = "https://elevenlabs.io/app/settings/api-keys";
    static constexpr const char* kDomain = "elevenlabs.io";
    static constexpr int kUsageBarWidth = 120;

    ElevenLabsSection(AppCoordinator& coordinator, ReadingSettings& settings, Logger& logger,
        const DesktopSettings& desktop, QWidget* parent = nullptr);
    ~ElevenLabsSection() override;

    ElevenLabsAccountModel& model() const { return *m_model; }

    // The parts tests and screenshots look at.
    QLineEdit* keyField() const { return m_keyField; }
    QPushButton* connectButton() const { return m_connect; }
    QWidget* keyEntry() const { return m_keyEntry; }
    Switch* onlineSwitch() const { return m_switch; }
    WarningLine* statusLine() const { return m_status; }
    WarningLine* keyStatusLine() const { return m_keyStatus; }
    SegmentedControl* quality() const { return m_quality; }
    QWidget* usageRow() const { return m_usageRow; }
    QProgressBar* usageBar() const { return m_usageBar; }
    QLabel* charactersLeft() const { return m_charactersLeft; }
    QPushButton* removeButton() const { return m_remove; }
    FormSection* voicesSection() const { return m_voices; }
    SegmentedControl* showControl() const { return m_show; }
    MyVoicesList* myVoices() const { return m_myVoices; }
    VoiceLibrary* library() const { return m_library; }

private:
    void buildKeyEntry(FormSection* section);
    void buildAccountRows(FormSection* section);
    void buildVoiceSection(AppCoordinator& coordinator, ReadingSettings& settings, const DesktopSettings& desktop);
    void refresh();

    ElevenLabsAccountModel* m_model = nullptr;

    QWidget* m_keyEntry = nullptr;
    QLineEdit* m_keyField = nullptr;
    QPushButton* m_connect = nullptr;
    WarningLine* m_keyStatus = nullptr;

    QWidget* m_switchRow = nullptr;
    Switch* m_switch = nullptr;
    QLabel* m_switchSubtitle = nullptr;
    WarningLine* m_status = nullptr;
    QWidget* m_qualityRow = nullptr;
    SegmentedControl* m_quality = nullptr;
    QWidget* m_usageRow = nullptr;
    QProgressBar* m_usageBar = nullptr;
    QLabel* m_charactersLeft = nullptr;
    QWidget* m_removeRow = nullptr;
    QPushButton* m_remove = nullptr;

    FormSection* m_voices = nullptr;
    SegmentedControl* m_show = nullptr;
    QStackedWidget* m_lists = nullptr;
    MyVoicesList* m_myVoices = nullptr;
    VoiceLibrary* m_library = nullptr;
};

} // namespace sayloft
