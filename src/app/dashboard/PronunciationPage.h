#pragma once

#include "dashboard/FormPage.h"

#include <memory>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace sayloft {

struct DashboardContext;
class Feedback;
class FormSection;
class Switch;
class ThemedLabel;

// The dashboard's Pronunciation page: "Add a word" (a word, how to say it, "Hear it" and "Add"),
// the user's own words with "Hear it" and "Remove" on each, and, while the web service is
// configured or shared fixes are stored, the fixes shared by other listeners. The page edits the
// settings' rule lists and flags, which store them and hand the active rules to the speech path;
// with sharing on, each added word is sent once. Its only state is the two fields' text. Main
// thread; built by the dashboard each time the page is shown.
class PronunciationPage final : public FormPage
{
    Q_OBJECT

public:
    // The shared section lists this many of the shared fixes.
    static constexpr int kSharedShown = 200;

    explicit PronunciationPage(const DashboardContext& context, QWidget* parent = nullptr);
    ~PronunciationPage() override;

    // Takes the two fields as a new rule (nothing when either is blank), then empties them.
    void add();

private:
    QWidget* makeAddSection(QWidget* parent);
    QWidget* makeSharedSection(QWidget* parent);
    void updateButtons();
    void rebuildWords();
    void updateShared();
    void showSharedWords(bool open);

    const DashboardContext& m_context;
    std::unique_ptr<Feedback> m_feedback;
    QLineEdit* m_word = nullptr;
    QLineEdit* m_sayAs = nullptr;
    QPushButton* m_hear = nullptr;
    QPushButton* m_add = nullptr;
    QCheckBox* m_share = nullptr;
    FormSection* m_words = nullptr;
    std::vector<QWidget*> m_wordRows; // remade on every change of the list
    Switch* m_useShared = nullptr;
    ThemedLabel* m_sharedCount = nullptr;
    QWidget* m_disclosure = nullptr;
    QToolButton* m_disclosureButton = nullptr;
    QWidget* m_sharedList = nullptr; // made when first opened
};

} // namespace sayloft
