/*
 * Builds the Privacy section and keeps its list of user exclusions in step with ReadingSettings.
 * The constructor lays out the built-in count caption, an empty list widget and the adding row,
 * then fills the list once and redraws it on every exclusionsChanged. Add, Choose App… and each
 * row's Remove never edit the list widgets themselves: each computes a new list through
 * ExclusionRules and writes it to the settings. The settings' change signal then brings
 * showExclusions() round to rebuild every row.
 */
#include "forms/PrivacySection.h"

#include "ExclusionPolicy.h"
#include "forms/ExclusionRules.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace sayloft {

PrivacySection::PrivacySection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_rows(nullptr)
    , m_field(new QLineEdit)
{
    auto* section = new FormSection(QStringLiteral("Privacy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    // The count comes from the size of the built-in policy list, so the caption follows that list
    // without being edited by hand.
    auto* builtIn = SettingsParts::caption(builtInCaption(ExclusionPolicy::kDefaultExcluded.size()));
    builtIn->setObjectName(QStringLiteral("builtInExclusionsLabel"));
    section->addRow(builtIn);

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("exclusionsWidget"));
    // m_rows is the list widget's own layout; showExclusions() empties and refills it, and hides
    // the whole widget when there is nothing to list.
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    section->addRow(list);

    m_field->setObjectName(QStringLiteral("exclusionLineEdit"));
    m_field->setPlaceholderText(QStringLiteral("Application id, e.g. org.gnome.TextEditor"));
    m_field->setToolTip(QStringLiteral("An application's id is the name of its desktop file, without \".desktop\""));
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("addExclusionButton"));
    // Return in the field adds nothing: only the button does.
    add->setAutoDefault(false);
    auto* choose = new QPushButton(QStringLiteral("Choose App…"));
    choose->setObjectName(QStringLiteral("chooseAppButton"));
    choose->setAutoDefault(false);
    auto* adding = new QWidget;
    auto* addingLayout = new QHBoxLayout(adding);
    addingLayout->setContentsMargins(0, 0, 0, 0);
    addingLayout->addWidget(m_field, 1);
    addingLayout->addWidget(add);
    addingLayout->addWidget(choose);
    section->addRow(adding);

    // The list is filled before the change signal is connected, so the first view does not wait
    // for a change.
    showExclusions();
    connect(add, &QPushButton::clicked, this, &PrivacySection::add);
    connect(choose, &QPushButton::clicked, this, &PrivacySection::chooseApp);
    connect(&services.settings, &ReadingSettings::exclusionsChanged, this, &PrivacySection::showExclusions);
}

QString PrivacySection::builtInCaption(std::size_t count)
{
    return QStringLiteral("Never read (always on): password managers and keyring — %1 apps. Secure text fields are "
                          "never read.")
        .arg(count);
}

void PrivacySection::add()
{
    ReadingSettings& settings = m_services.settings;
    // added() yields a list only when the text changes the exclusions; when it yields none, the
    // settings are not written at all.
    if (auto list = ExclusionRules::added(settings.exclusions(), m_field->text())) {
        settings.setExclusions(std::move(*list));
    }
    // The field is emptied on both paths, whether or not an entry was added.
    m_field->clear();
}

void PrivacySection::chooseApp()
{
    // Without a picker service the button does nothing.
    if (!m_services.chooseDesktopFile) {
        return;
    }
    // The picker opens over this section's window, starting in the applications folder; no file
    // means nothing was chosen and nothing changes.
    const std::optional<QString> file = m_services.chooseDesktopFile(window(), DesktopFilePicker::applicationsFolder());
    if (!file) {
        return;
    }
    // A file that cannot be read as a desktop entry is dropped silently; the entry's id, not the
    // file's path, is what gets stored.
    const auto entry = DesktopFilePicker::read(*file);
    if (!entry) {
        return;
    }
    ReadingSettings& settings = m_services.settings;
    // Unlike add(), this leaves the text field as it was.
    if (auto list = ExclusionRules::chosen(settings.exclusions(), entry->id)) {
        settings.setExclusions(std::move(*list));
    }
}

void PrivacySection::showExclusions()
{
    // A row's own "Remove" may be what asks for this: its row goes once that click is over.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            // Hiding and unparenting take the row off screen at once, while deleteLater waits for
            // the event loop, so a Remove button whose click started this redraw is not destroyed
            // while its signal is still running.
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        // takeAt hands over the layout item itself, which the loop must delete; the widget inside
        // it is handled above.
        delete item;
    }
    const std::vector<std::string>& exclusions = m_services.settings.exclusions();
    QFont mono = TextStyles::font(TextStyle::Body);
    // Ids are shown in a monospaced family at the Body style's size.
    mono.setFamily(QStringLiteral("DejaVu Sans Mono"));
    for (const std::string& id : exclusions) {
        auto* name = SettingsParts::label(QString::fromStdString(id), TextStyle::Body, ThemeColor::TextPrimary);
        name->setFont(mono);
        name->setObjectName(QStringLiteral("exclusionLabel"));
        auto* remove = new QPushButton(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("removeExclusionButton"));
        remove->setAutoDefault(false);
        // Each Remove captures the id by value and the settings by pointer, not the row. It reads
        // the current list at click time, not the list shown when the row was made.
        connect(remove, &QPushButton::clicked, this, [settings = &m_services.settings, id] {
            settings->setExclusions(ExclusionRules::removed(settings->exclusions(), id));
        });
        m_rows->addWidget(SettingsParts::row(name, remove));
    }
    // With no exclusions the list widget is hidden, so the empty container takes no room in the
    // section.
    m_rows->parentWidget()->setVisible(!exclusions.empty());
}

} // namespace sayloft
