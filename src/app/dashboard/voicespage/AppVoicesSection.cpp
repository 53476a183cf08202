/*
 * Builds and keeps up to date the "Voice by app" section: an empty-state caption, a container of
 * rule rows and an add button whose menu is filled only when it opens. Settings and coordinator
 * signals drive it: appVoicesChanged goes to rebuildRows, and changes to the online voice, the
 * main voice or the key go to refreshVoices. rebuildRows either updates the rows in place, when
 * the ordered ids are unchanged, or deletes and recreates every row; each row's combo box is then
 * refilled by fillVoiceMenu from AppVoiceCandidates::voiceOptions. Choosing a voice, removing or
 * adding only writes the settings, and the resulting change signal updates the widgets.
 */
#include "dashboard/voicespage/AppVoicesSection.h"

#include "common/AppIdentity.h"
#include "coordinator/AppCoordinator.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/voicespage/AppVoiceCandidates.h"
#include "settings/ReadingSettings.h"
#include "speech/VoiceCatalog.h"
#include "ui/AppIcon.h"
#include "ui/CardWidgets.h"
#include "ui/FormSection.h"
#include "ui/ThemedLabel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace sayloft {

namespace {

constexpr int kRowSpacing = 10;

const QString kFooter = QStringLiteral("For example, a fast system voice in Thunderbird and your ElevenLabs voice in Firefox. "
                                       "Websites like Google Docs use their browser's setting.");

} // namespace

AppVoicesSection::AppVoicesSection(const DashboardContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_chooseFile(DesktopFilePicker::chooseWithDialog)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_section = new FormSection(QStringLiteral("Voice by app"), this);
    m_section->setFooter(kFooter);
    layout->addWidget(m_section);

    // Shown only while no rule rows exist; rebuildRows sets its visibility after every rebuild.
    m_empty = captionLabel(QStringLiteral("Every app uses your main voice."), true, m_section);
    m_section->addRow(m_empty);

    // The rule rows live in one row of the section, so that they stay above the add button.
    auto* rules = new QWidget(m_section);
    m_rowsLayout = new QVBoxLayout(rules);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    m_section->addRow(rules);

    auto* addRow = new QWidget(m_section);
    auto* addLine = new QHBoxLayout(addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    m_add = new QPushButton(QStringLiteral("Add an app"), addRow);
    m_add->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The menu is parented to the button, so it is destroyed along with it.
    m_menu = new QMenu(m_add);
    m_add->setMenu(m_menu);
    addLine->addWidget(m_add);
    addLine->addStretch(1);
    m_section->addRow(addRow);
    // Filled only as it opens: the running applications are asked for then, not when the page is built.
    connect(m_menu, &QMenu::aboutToShow, this, &AppVoicesSection::fillAddMenu);

    ReadingSettings& settings = m_context.settings;
    connect(&settings, &ReadingSettings::appVoicesChanged, this, &AppVoicesSection::rebuildRows);
    // The online voice's id and name decide whether the online option is listed and under which
    // label, so each menu is refilled when they change.
    for (auto signal : { &ReadingSettings::elevenVoiceIDChanged, &ReadingSettings::elevenVoiceNameChanged,
             &ReadingSettings::voiceIdentifierChanged }) {
        connect(&settings, signal, this, &AppVoicesSection::refreshVoices);
    }
    connect(&m_context.coordinator, &AppCoordinator::elevenKeyChanged, this, &AppVoicesSection::refreshVoices);
    // The initial build also runs refreshVoices and sets the empty line's visibility.
    rebuildRows();
}

std::vector<VoiceInfo> AppVoicesSection::featured(int limit, const std::optional<std::string>& current) const
{
    return VoiceCatalog::featured(m_context.coordinator.systemSpeech(), limit, current);
}

void AppVoicesSection::rebuildRows()
{
    const std::vector<AppVoiceRule>& rules = m_context.settings.appVoices();
    // Only the ids and their order are compared. Rules [A, B] with B's voice changed against rows
    // [A, B] take the in-place path; rules [B, A] or a third rule force a full rebuild.
    const bool sameRows = rules.size() == m_rows.size()
        && std::equal(rules.begin(), rules.end(), m_rows.begin(),
            [](const AppVoiceRule& rule, const Row& row) { return rule.bundleID == row.rule.bundleID; });
    if (sameRows) {
        // A voice changed: the rows stay (the menu that changed it may still be on the stack).
        for (std::size_t i = 0; i < rules.size(); ++i) {
            m_rows[i].rule = rules[i];
        }
        refreshVoices();
        return;
    }
    for (Row& row : m_rows) {
        // Hidden at once, because deleteLater removes the widget only when control returns to the
        // event loop.
        row.widget->hide();
        row.widget->deleteLater(); // a remove button may be the one that asked for this
    }
    m_rows.clear();
    for (const AppVoiceRule& rule : rules) {
        Row row;
        row.rule = rule;
        // Created without a parent; adding it to m_rowsLayout below reparents it into the rules
        // container.
        row.widget = new QWidget;
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(kRowSpacing);
        const QString appName = QString::fromStdString(rule.appName);
        line->addWidget(new AppIcon(m_context.icons, QString::fromStdString(rule.bundleID), appName, kIconSize));
        auto* name = new ElidedLabel;
        name->setFullText(appName);
        line->addWidget(name, 1);
        row.voices = new QComboBox;
        row.voices->setFixedWidth(kVoiceMenuWidth);
        row.voices->setAccessibleName(QStringLiteral("Voice for ") + appName);
        line->addWidget(row.voices);
        QToolButton* remove = makeGlyphButton("trash", 15, 22, ThemeColor::TextSecondary, QStringLiteral("Remove"),
            QStringLiteral("Remove ") + appName, nullptr);
        row.remove = remove;
        line->addWidget(remove);
        m_rowsLayout->addWidget(row.widget);

        // The id is captured by value, so the slot does not depend on the Row, which m_rows may
        // move or clear on the next rebuild.
        const std::string bundleID = rule.bundleID;
        connect(remove, &QToolButton::clicked, this,
            [this, bundleID] { AppVoiceCandidates::remove(m_context.settings, bundleID); });
        m_rows.push_back(std::move(row));
    }
    // The slot looks up its row by combo pointer each time it fires, so it uses the rule copy that
    // in-place updates keep current instead of one captured when it was connected.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        QComboBox* menu = m_rows[i].voices;
        connect(menu, &QComboBox::activated, this, [this, menu](int index) {
            const auto found
                = std::find_if(m_rows.begin(), m_rows.end(), [menu](const Row& r) { return r.voices == menu; });
            const QVariant option = menu->itemData(index);
            // Separators carry no item data, and a row that is gone leaves no match; either case
            // does nothing.
            if (found == m_rows.end() || !option.isValid()) {
                return;
            }
            const AppVoiceRule row = found->rule;
            // Item data is an index into the voiceOptions list, so the list is rebuilt here and
            // the index is bounds-checked in case it changed since the menu was filled.
            const std::vector<AppVoiceCandidates::VoiceOption> options = AppVoiceCandidates::voiceOptions(row,
                featured(AppVoiceCandidates::kFeaturedVoices, AppVoiceCandidates::currentSystemVoice(row)),
                m_context.coordinator.elevenKey().has_value(), m_context.settings.elevenVoiceID(),
                m_context.settings.elevenVoiceName());
            const int at = option.toInt();
            if (at >= 0 && at < static_cast<int>(options.size())) {
                // Writing the settings fires appVoicesChanged, which reaches rebuildRows through
                // its same-ids path and refills the menus.
                AppVoiceCandidates::setBoundVoice(m_context.settings, row, options[static_cast<std::size_t>(at)].voice);
            }
        });
    }
    m_empty->setVisible(m_rows.empty());
    refreshVoices();
}

void AppVoicesSection::refreshVoices()
{
    for (Row& row : m_rows) {
        fillVoiceMenu(row);
    }
}

void AppVoicesSection::fillVoiceMenu(Row& row)
{
    ReadingSettings& settings = m_context.settings;
    // The stored rule's voice wins over the row's copy, so the menu shows what the settings hold
    // now.
    const AppVoiceRule::Voice bound = AppVoiceCandidates::boundVoice(settings, row.rule);
    AppVoiceRule current = row.rule;
    current.voice = bound;
    const std::vector<AppVoiceCandidates::VoiceOption> options = AppVoiceCandidates::voiceOptions(current,
        featured(AppVoiceCandidates::kFeaturedVoices, AppVoiceCandidates::currentSystemVoice(current)),
        m_context.coordinator.elevenKey().has_value(), settings.elevenVoiceID(), settings.elevenVoiceName());

    QComboBox* menu = row.voices;
    // Clearing and refilling would otherwise make the combo box emit its change signals to any
    // listener.
    const QSignalBlocker quiet(menu);
    menu->clear();
    int selected = -1;
    for (std::size_t i = 0; i < options.size(); ++i) {
        const bool online = options[i].voice.kind == AppVoiceRule::Voice::Kind::Eleven;
        // A separator goes before the online option only when system voices precede it. For
        // options [V1, V2, online], combo rows are V1, V2, separator, online, and the online row
        // carries data 2; that is why items store the option index rather than their row.
        if (online && menu->count() > 0) {
            menu->insertSeparator(menu->count());
        }
        menu->addItem(options[i].label, static_cast<int>(i));
        // If several options equal the bound voice, the last one found is selected.
        if (options[i].voice == bound) {
            selected = menu->count() - 1;
        }
    }
    // A voice that is no longer installed matches no option: nothing shows as chosen.
    menu->setCurrentIndex(selected);
}

void AppVoicesSection::fillAddMenu()
{
    m_menu->clear();
    Workspace& workspace = m_context.coordinator.ports().workspace;
    // Both the constant identifier and the id the workspace reports for this process are excluded,
    // so the program never offers itself under either.
    std::vector<std::string> own { std::string(kBundleIdentifier) };
    if (const auto self = workspace.runningApplication(workspace.ownProcessId())) {
        own.push_back(self->bundleID);
    }
    const auto candidates = AppVoiceCandidates::candidates(m_context.settings.appVoices(), own,
        m_context.coordinator.stats().recent(), workspace.runningRegularApplications());
    for (const AppVoiceCandidates::Candidate& candidate : candidates) {
        QAction* action = m_menu->addAction(plainMenuText(candidate.name));
        // The name and id are captured by value, because the candidates vector is local and the
        // menu is cleared the next time it opens.
        connect(action, &QAction::triggered, this,
            [this, name = candidate.name, id = candidate.bundleID] { addRule(name, id); });
    }
    // "Choose an app…" is always present, even when no candidate is offered.
    m_menu->addSeparator();
    QAction* choose = m_menu->addAction(QStringLiteral("Choose an app\u2026"));
    connect(choose, &QAction::triggered, this, &AppVoicesSection::choose);
}

void AppVoicesSection::addRule(const QString& name, const std::string& bundleID)
{
    // featured(1, …) yields at most one voice, used only when no main voice is set.
    const AppVoiceRule::Voice voice
        = AppVoiceCandidates::newRuleVoice(m_context.settings.voiceIdentifier(), featured(1, std::nullopt));
    AppVoiceCandidates::add(m_context.settings, name, bundleID, voice);
}

void AppVoicesSection::choose()
{
    const std::optional<QString> file
        = m_chooseFile ? m_chooseFile(this, DesktopFilePicker::applicationsFolder()) : std::nullopt;
    if (!file) {
        return;
    }
    // pickedApplication returns nothing for an id that already has a rule, so a repeated pick adds
    // nothing.
    if (const auto picked = AppVoiceCandidates::pickedApplication(*file, m_context.settings.appVoices())) {
        addRule(picked->name, picked->bundleID);
    }
}

std::vector<QComboBox*> AppVoicesSection::voiceMenus() const
{
    std::vector<QComboBox*> menus;
    for (const Row& row : m_rows) {
        menus.push_back(row.voices);
    }
    return menus;
}

std::vector<QWidget*> AppVoicesSection::removeButtons() const
{
    std::vector<QWidget*> buttons;
    for (const Row& row : m_rows) {
        buttons.push_back(row.remove);
    }
    return buttons;
}

} // namespace sayloft
