#pragma once

#include "settings/AppVoiceRule.h"
#include "speech/SpeechSynthesizer.h"
#include "ui/DesktopFilePicker.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace sayloft {

class FormSection;
struct DashboardContext;

// "Voice by app", the last section of the Voices page: one row per rule (the application's icon
// and name, its voice menu, a remove button), the add menu of recently read and running
// applications and "Choose an app…", which picks a desktop file. Every change is written to the
// settings at once. Rows follow the rules, the online-voice settings and the key; the add menu is
// made anew each time it opens. Application names are shown as plain text. Main thread; the
// context's objects outlive it.
class AppVoicesSection final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kVoiceMenuWidth = 210;
    static constexpr int kIconSize = 20;

    explicit AppVoicesSection(const DashboardContext& context, QWidget* parent = nullptr);

    // The file dialog of "Choose an app…" (tests put their own in).
    void setFileChooser(DesktopFilePicker::Chooser chooser) { m_chooseFile = std::move(chooser); }
    // Asks for a desktop file and adds a rule for its application.
    void choose();

    // The parts tests and screenshots look at.
    QLabel* emptyLine() const { return m_empty; }
    QPushButton* addButton() const { return m_add; }
    QMenu* addMenu() const { return m_menu; }
    // The voice menus of the rows, in the rules' order.
    std::vector<QComboBox*> voiceMenus() const;
    // The remove buttons of the rows, in the rules' order.
    std::vector<QWidget*> removeButtons() const;

private:
    struct Row
    {
        AppVoiceRule rule; // the row's own copy
        QWidget* widget = nullptr;
        QComboBox* voices = nullptr;
        QWidget* remove = nullptr;
    };

    void rebuildRows();
    void refreshVoices();
    void fillVoiceMenu(Row& row);
    void fillAddMenu();
    std::vector<VoiceInfo> featured(int limit, const std::optional<std::string>& current) const;
    void addRule(const QString& name, const std::string& bundleID);

    const DashboardContext& m_context;
    FormSection* m_section = nullptr;
    QLabel* m_empty = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QPushButton* m_add = nullptr;
    QMenu* m_menu = nullptr;
    std::vector<Row> m_rows;
    DesktopFilePicker::Chooser m_chooseFile;
};

} // namespace sayloft
