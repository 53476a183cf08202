/*
 * Computes the start-at-login state from a login item, and applies the switch's change in a fixed
 * order: set the item, record the choice, read the item again.
 */
#include "forms/LoginStatus.h"

#include "defaults/Defaults.h"
#include "settings/Migration.h"
#include "ui/LoginItemStatus.h"

#include <system_error>

namespace sayloft {

LoginState LoginState::read(const LoginItem& item)
{
    const LoginItem::Status status = item.status();
    return LoginState {
        .startAtLogin = status == LoginItem::Status::Enabled,
        .status = LoginStatus::text(status),
        .error = std::nullopt,
    };
}

namespace LoginStatus {

QString text(LoginItem::Status status)
{
    // The tray menu words the same four states; one table for both.
    return loginItemStatusText(status);
}

void change(LoginState& state, bool on, LoginItem& item, Defaults& defaults)
{
    try {
        item.set(on);
        state.error.reset();
    } catch (const std::system_error& error) {
        state.error = QString::fromStdString(error.what());
    }
    // Written even when set() threw.
    defaults.setValue(Migration::kLoginChoiceKey, DefaultsValue(true));
    const LoginItem::Status after = item.status();
    // Waiting for approval counts as on here, unlike read(), which shows the switch on only for
    // Enabled.
    state.startAtLogin = after == LoginItem::Status::Enabled || after == LoginItem::Status::RequiresApproval;
    state.status = text(item.status());
}

void refresh(LoginState& state, const LoginItem& item)
{
    state.status = text(item.status());
}

} // namespace LoginStatus
} // namespace sayloft
