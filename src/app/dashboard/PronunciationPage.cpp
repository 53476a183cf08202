/*
 * Builds the Pronunciation page from form sections and keeps it in step with the reading settings.
 * Edits go straight to the settings (rule lists, share and use-shared flags), and the page redraws
 * from the settings' change signals: rebuildWords remakes the own-word rows, and updateShared
 * refreshes the shared section's switch, count and list. The text in the add fields decides which
 * buttons are enabled, and add() turns that text into a rule through addRule. The shared section
 * and the share checkbox exist only under the conditions checked while building, so their pointers
 * stay null otherwise and the update methods test for that.
 */
#include "dashboard/PronunciationPage.h"

#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/PageActions.h"
#include "dashboard/PronunciationRules.h"
#include "settings/Feedback.h"
#include "settings/ReadingSettings.h"
#include "settings/SpacesAndTabs.h"
#include "ui/FormSection.h"
#include "ui/ProminentButton.h"
#include "ui/Switch.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/Theme.h"
#include "ui/ThemedLabel.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kSectionSpacing = 20;

// "word → say it as": the two texts of a rule with the arrow between them.
QHBoxLayout* ruleLine(const PronunciationRule& rule, QWidget* row, int spacing, bool mediumWord)
{
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(spacing);
    auto* word = new ThemedLabel(QString::fromStdU16String(rule.word), TextStyle::Body, ThemeColor::TextPrimary, row);
    if (mediumWord) {
        word->setFont(TextStyles::withWeight(TextStyles::font(TextStyle::Body), QFont::Medium));
    }
    line->addWidget(word, 0, Qt::AlignVCenter);
    line->addWidget(new ThemedGlyph("arrow.right", 10, ThemeColor::TextSecondary, row), 0, Qt::AlignVCenter);
    line->addWidget(new ThemedLabel(QString::fromStdU16String(rule.sayAs), TextStyle::Body, ThemeColor::CoralText, row),
        0, Qt::AlignVCenter);
    return line;
}

} // namespace

PronunciationPage::PronunciationPage(const DashboardContext& context, QWidget* parent)
    : FormPage(QStringLiteral("Pronunciation"),
        QStringLiteral("Teach the voice words it gets wrong. Works with system and ElevenLabs voices."), new QWidget,
        parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("pronunciationPage"));
    const CoordinatorPorts& ports = m_context.coordinator.ports();
    // Feedback is built from the coordinator's ports and owned here; it is used only to send an
    // added rule while sharing is on.
    m_feedback = std::make_unique<Feedback>(ports.http, ports.service, ports.defaults, ports.logger, ports.currentDate);

    QWidget* content = this->content();
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(kSectionSpacing);
    sections->addWidget(makeAddSection(content));
    m_words = new FormSection(QStringLiteral("Your words"), content);
    m_words->setObjectName(QStringLiteral("yourWordsSection"));
    sections->addWidget(m_words);
    // The shared section is made while a service is configured or shared fixes are already stored;
    // otherwise m_useShared and its neighbours stay null.
    if (ports.service.hasService() || !m_context.settings.sharedPronunciations().empty()) {
        sections->addWidget(makeSharedSection(content));
    }
    sections->addStretch(1);

    ReadingSettings& settings = m_context.settings;
    connect(&settings, &ReadingSettings::pronunciationsChanged, this, &PronunciationPage::rebuildWords);
    connect(&settings, &ReadingSettings::sharedPronunciationsChanged, this, &PronunciationPage::updateShared);
    connect(&settings, &ReadingSettings::useSharedPronunciationsChanged, this, &PronunciationPage::updateShared);
    // m_share exists only when makeAddSection found a service, so its sync is connected only then.
    if (m_share) {
        connect(&settings, &ReadingSettings::sharePronunciationsChanged, this,
            [this] { m_share->setChecked(m_context.settings.sharePronunciations()); });
    }
    // Fills the rows, the shared section and the button states once from the current settings;
    // before any typing, both buttons start disabled.
    rebuildWords();
    updateShared();
    updateButtons();
}

PronunciationPage::~PronunciationPage() = default;

QWidget* PronunciationPage::makeAddSection(QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* section = new FormSection(QStringLiteral("Add a word"), block);
    section->setObjectName(QStringLiteral("addWordSection"));
    section->setFooter(
        QStringLiteral("Matches whole words, ignoring capitals. Spell it the way it sounds: hyphens and spaces help."));
    column->addWidget(section);

    auto* row = new QWidget(section);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    m_word = new QLineEdit(row);
    m_word->setObjectName(QStringLiteral("wordLineEdit"));
    m_word->setPlaceholderText(QStringLiteral("Word, e.g. Lehigh"));
    m_word->setAccessibleName(QStringLiteral("Word"));
    line->addWidget(m_word, 1);
    line->addWidget(new ThemedGlyph("arrow.right", 12, ThemeColor::TextSecondary, row), 0, Qt::AlignVCenter);
    m_sayAs = new QLineEdit(row);
    m_sayAs->setObjectName(QStringLiteral("sayAsLineEdit"));
    m_sayAs->setPlaceholderText(QStringLiteral("Say it as, e.g. Lee-high"));
    m_sayAs->setAccessibleName(QStringLiteral("Say it as"));
    line->addWidget(m_sayAs, 1);
    m_hear = new QPushButton(QStringLiteral("Hear it"), row);
    m_hear->setObjectName(QStringLiteral("hearItButton"));
    line->addWidget(m_hear);
    m_add = new ProminentButton(QStringLiteral("Add"), ProminentButton::Size::Regular, row);
    m_add->setObjectName(QStringLiteral("addButton"));
    line->addWidget(m_add);
    section->addRow(row);

    connect(m_word, &QLineEdit::textChanged, this, &PronunciationPage::updateButtons);
    connect(m_sayAs, &QLineEdit::textChanged, this, &PronunciationPage::updateButtons);
    // Only the spoken form's field adds on Return.
    connect(m_sayAs, &QLineEdit::returnPressed, this, &PronunciationPage::add);
    connect(m_add, &QPushButton::clicked, this, &PronunciationPage::add);
    connect(m_hear, &QPushButton::clicked, this, [this] {
        // As typed, untrimmed: the spoken form when there is one, else the word.
        m_context.coordinator.say(m_sayAs->text().isEmpty() ? m_word->text() : m_sayAs->text());
    });

    if (m_context.coordinator.ports().service.hasService()) {
        m_share = new QCheckBox(QStringLiteral("Share new words with everyone (anonymous)"), block);
        m_share->setObjectName(QStringLiteral("shareCheckBox"));
        // The box starts from the stored setting and writes every change back, whether by click or
        // by setChecked.
        m_share->setChecked(m_context.settings.sharePronunciations());
        connect(m_share, &QCheckBox::toggled, this, [this](bool on) { m_context.settings.setSharePronunciations(on); });
        column->addWidget(m_share);
    }
    return block;
}

QWidget* PronunciationPage::makeSharedSection(QWidget* parent)
{
    auto* section = new FormSection(QStringLiteral("Shared by listeners"), parent);
    section->setObjectName(QStringLiteral("sharedSection"));
    section->setFooter(QStringLiteral("A word becomes shared once several people teach the app the same fix."));

    auto* toggleRow = new QWidget(section);
    auto* line = new QHBoxLayout(toggleRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    labels->addWidget(new ThemedLabel(
        QStringLiteral("Use fixes shared by other listeners"), TextStyle::Body, ThemeColor::TextPrimary, toggleRow));
    m_sharedCount = new ThemedLabel(QString(), TextStyle::Caption, ThemeColor::TextSecondary, toggleRow);
    m_sharedCount->setObjectName(QStringLiteral("sharedCountLabel"));
    labels->addWidget(m_sharedCount);
    line->addLayout(labels, 1);
    m_useShared = new Switch(QString(), toggleRow);
    m_useShared->setObjectName(QStringLiteral("useSharedSwitch"));
    m_useShared->setCheckable(true);
    m_useShared->setAccessibleName(QStringLiteral("Use fixes shared by other listeners"));
    // Connected to clicked, not toggled, so updateShared's setChecked does not write the flag back
    // to the settings.
    connect(
        m_useShared, &Switch::clicked, this, [this](bool on) { m_context.settings.setUseSharedPronunciations(on); });
    line->addWidget(m_useShared, 0, Qt::AlignVCenter);
    section->addRow(toggleRow);

    // The disclosure holds the "Show shared words" toggle and, once opened, the list of shared
    // fixes; updateShared hides all of it when use is off or nothing is shared.
    m_disclosure = new QWidget(section);
    auto* disclosure = new QVBoxLayout(m_disclosure);
    disclosure->setContentsMargins(0, 0, 0, 0);
    disclosure->setSpacing(4);
    m_disclosureButton = new QToolButton(m_disclosure);
    m_disclosureButton->setObjectName(QStringLiteral("showSharedToolButton"));
    m_disclosureButton->setText(QStringLiteral("Show shared words"));
    m_disclosureButton->setCheckable(true);
    m_disclosureButton->setAutoRaise(true);
    m_disclosureButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The arrow points right while closed; showSharedWords turns it down when opened.
    m_disclosureButton->setArrowType(Qt::RightArrow);
    connect(m_disclosureButton, &QToolButton::toggled, this, &PronunciationPage::showSharedWords);
    disclosure->addWidget(m_disclosureButton, 0, Qt::AlignLeft);
    section->addRow(m_disclosure);
    return section;
}

void PronunciationPage::add()
{
    // addRule trims both fields and returns nothing when either is blank, which matches the test
    // updateButtons uses for Add.
    const auto addition = addRule(
        m_context.settings.pronunciations(), m_word->text().toStdU16String(), m_sayAs->text().toStdU16String());
    if (!addition) {
        return;
    }
    // Stored twice, as the user sees it happen: the old rule goes, then the new one comes last.
    m_context.settings.setPronunciations(addition->withoutEarlier);
    m_context.settings.setPronunciations(addition->rules);
    // Only the new rule is sent, and only if sharing is on at the moment of adding.
    if (m_context.settings.sharePronunciations()) {
        m_feedback->suggest(addition->rule);
    }
    // The fields are emptied only after a successful add, so an entry left blank on one side stays
    // for editing.
    m_word->clear();
    m_sayAs->clear();
}

void PronunciationPage::updateButtons()
{
    // Hear it tests untrimmed text, so a field of only spaces enables it, while Add needs both
    // fields non-blank after trimming: "  " and "x" enable Hear it but not Add.
    m_hear->setEnabled(!m_word->text().isEmpty() || !m_sayAs->text().isEmpty());
    m_add->setEnabled(
        !trimmedOfSpacesAndTabs(m_word->text()).isEmpty() && !trimmedOfSpacesAndTabs(m_sayAs->text()).isEmpty());
}

void PronunciationPage::rebuildWords()
{
    // Old rows are deleted, which also takes them out of the section's layout, before the list is
    // drawn again from the settings.
    for (QWidget* row : m_wordRows) {
        delete row;
    }
    m_wordRows.clear();
    const auto& rules = m_context.settings.pronunciations();
    // An empty list shows one hint row, tracked in m_wordRows like a rule row so that the next
    // rebuild removes it.
    if (rules.empty()) {
        auto* none = new ThemedLabel(QStringLiteral("No words yet. Names, places and brand names are the usual ones."),
            TextStyle::Body, ThemeColor::TextSecondary, m_words);
        none->setObjectName(QStringLiteral("noWordsLabel"));
        none->setWordWrap(true);
        m_words->addRow(none);
        m_wordRows.push_back(none);
        return;
    }
    for (const PronunciationRule& rule : rules) {
        auto* row = new QWidget(m_words);
        row->setObjectName(QStringLiteral("wordRow"));
        QHBoxLayout* line = ruleLine(rule, row, 10, true);
        line->addStretch(1);
        const QString word = QString::fromStdU16String(rule.word);
        QToolButton* hear = makeGlyphButton("play.circle", 18, 26, ThemeColor::CoralText, QStringLiteral("Hear it"),
            QStringLiteral("Hear ") + word, row);
        hear->setObjectName(QStringLiteral("hearWordToolButton"));
        // The rule is captured by value, so the button says the rule it was drawn with.
        connect(
            hear, &QToolButton::clicked, this, [this, rule] { PageActions::hearWord(m_context.coordinator, rule); });
        line->addWidget(hear);
        QToolButton* remove = makeGlyphButton("trash", 14, 22, ThemeColor::TextSecondary, QStringLiteral("Remove"),
            QStringLiteral("Remove ") + word, row);
        remove->setObjectName(QStringLiteral("removeWordToolButton"));
        // Removes by id from the settings' list as it is at click time; an id already gone leaves
        // the list unchanged.
        connect(remove, &QToolButton::clicked, this, [this, id = rule.id] {
            m_context.settings.setPronunciations(removeRule(m_context.settings.pronunciations(), id));
        });
        line->addWidget(remove);
        m_words->addRow(row);
        m_wordRows.push_back(row);
    }
}

void PronunciationPage::updateShared()
{
    // Null when the shared section was not built; then there is nothing to update.
    if (!m_useShared) {
        return;
    }
    const ReadingSettings& settings = m_context.settings;
    const auto& shared = settings.sharedPronunciations();
    m_useShared->setChecked(settings.useSharedPronunciations());
    // With 3 shared fixes the caption reads "3 words. Your own words always win."
    m_sharedCount->setText(shared.empty()
            ? QStringLiteral("None yet.")
            : QString::number(shared.size()) + QStringLiteral(" words. Your own words always win."));
    // The list shown is remade from the new shared list when next opened.
    delete m_sharedList;
    m_sharedList = nullptr;
    // If the disclosure is open, the list is remade now, so an open list never shows the old
    // fixes.
    if (m_disclosureButton->isChecked()) {
        showSharedWords(true);
    }
    // The disclosure shows only while shared fixes are in use and at least one is stored.
    m_disclosure->setVisible(settings.useSharedPronunciations() && !shared.empty());
}

void PronunciationPage::showSharedWords(bool open)
{
    m_disclosureButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    // The list is built once per shared list and afterwards only shown or hidden; updateShared
    // discards it when the list changes.
    if (open && !m_sharedList) {
        m_sharedList = new QWidget(m_disclosure);
        m_sharedList->setObjectName(QStringLiteral("sharedWordsList"));
        auto* column = new QVBoxLayout(m_sharedList);
        column->setContentsMargins(16, 0, 0, 0);
        column->setSpacing(4);
        const auto& shared = m_context.settings.sharedPronunciations();
        // Capped at kSharedShown: with 350 shared fixes, only the first 200 get rows.
        const std::size_t shown = std::min<std::size_t>(shared.size(), kSharedShown);
        for (std::size_t i = 0; i < shown; ++i) {
            auto* row = new QWidget(m_sharedList);
            row->setObjectName(QStringLiteral("sharedWordRow"));
            QHBoxLayout* line = ruleLine(shared[i], row, 6, false);
            line->addStretch(1);
            column->addWidget(row);
        }
        m_disclosure->layout()->addWidget(m_sharedList);
    }
    // Closing before any list exists has nothing to hide.
    if (m_sharedList) {
        m_sharedList->setVisible(open);
    }
}

} // namespace sayloft
