/*
 * Builds the General section around a LoginState. The constructor reads the login item's state,
 * changed() and refresh() update it through LoginStatus, and display() is the one place that
 * copies it into the switch, the approval row and the error label. Without a login item, both
 * updates do nothing and the switch stays disabled.
 */
#include "forms/GeneralSection.h"

#include "common/AppIdentity.h"
#include "log/Logger.h"
#include "ui/FormSection.h"
#include "ui/Switch.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace sayloft {

GeneralSection::GeneralSection(const SettingsServices& services, QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_state(services.loginItem ? LoginState::read(*services.loginItem)
                                 : LoginState { false, LoginStatus::text(LoginItem::Status::NotFound), std::nullopt })
    , m_switch(new Switch(QStringLiteral("Start Sayloft at login")))
    , m_error(SettingsParts::warning(QString()))
{
    auto* section = new FormSection(QStringLiteral("General"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);

    m_switch->setObjectName(QStringLiteral("startAtLoginSwitch"));
    // Needs both an installed copy and a login item to talk to.
    m_switch->setEnabled(services.installed && services.loginItem);
    section->addRow(m_switch);
    if (!services.installed) {
        auto* install
            = SettingsParts::caption(QStringLiteral("Available once the app is installed (run scripts/install.sh)."));
        install->setObjectName(QStringLiteral("installCaptionLabel"));
        section->addRow(install);
    } else {
        // Only installed copies get the approval row; elsewhere m_approvalRow stays null and
        // display() skips it.
        m_approvalLabel = SettingsParts::label(QString(), TextStyle::Caption, ThemeColor::CoralText, true);
        m_approvalLabel->setObjectName(QStringLiteral("loginStatusLabel"));
        auto* open = new QPushButton(QStringLiteral("Open Login Items…"));
        open->setObjectName(QStringLiteral("openLoginItemsButton"));
        // No desktop here keeps login items waiting for approval, so there is no pane to open.
        connect(open, &QPushButton::clicked, this, [logger = &services.ports.logger] {
            logger->notice(LogCategory::kApp, "login item: no login items settings to open on this desktop");
        });
        m_approvalRow = SettingsParts::row(m_approvalLabel, open);
        section->addRow(m_approvalRow);
    }
    m_error->setObjectName(QStringLiteral("loginErrorLabel"));
    section->addRow(m_error);

    display(m_state);
    // Connected after the first value, so that showing it changes nothing.
    connect(m_switch, &Switch::toggled, this, &GeneralSection::changed);
}

void GeneralSection::refresh()
{
    if (!m_services.loginItem) {
        return;
    }
    LoginStatus::refresh(m_state, *m_services.loginItem);
    display(m_state);
}

void GeneralSection::changed(bool on)
{
    if (!m_services.loginItem) {
        return;
    }
    LoginStatus::change(m_state, on, *m_services.loginItem, m_services.ports.defaults);
    display(m_state);
}

void GeneralSection::display(const LoginState& state)
{
    {
        // Blocked so that showing the state does not fire toggled and call changed() again.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(state.startAtLogin);
    }
    if (m_approvalRow) {
        // The row's visibility follows the item's status as asked now, not the state's stored
        // text.
        const bool waiting
            = m_services.loginItem && m_services.loginItem->status() == LoginItem::Status::RequiresApproval;
        m_approvalLabel->setText(state.status);
        m_approvalRow->setVisible(waiting);
    }
    // The error label shows only while the state holds the message of a refused change.
    m_error->setText(state.error.value_or(QString()));
    m_error->setVisible(state.error.has_value());
}

} // namespace sayloft
