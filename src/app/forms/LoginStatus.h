#pragma once

#include "login/LoginItem.h"

#include <QString>

#include <optional>

namespace sayloft {

class Defaults;

// The start-at-login switch of the settings form as plain state, and the change that the switch
// makes: what the form shows of the login item, read from the item and updated in a fixed order.
// Main thread; the item and the defaults outlive the state.
struct LoginState
{
    bool startAtLogin = false; // the switch
    QString status; // the status line
    std::optional<QString> error; // the message of the last refused change

    // The switch on exactly when the item is enabled; no error.
    static LoginState read(const LoginItem& item);
    bool operator==(const LoginState&) const = default;
};

namespace LoginStatus {

// "On", "Needs approval in Settings › Login Items", "Not available for this copy" or "Off".
QString text(LoginItem::Status status);

// What the switch does when the user turns it to `on`: asks the item; records in "startAtLoginChosen"
// that the user has chosen (whatever the item answered), so that start-up leaves the item alone;
// then shows the switch on when the item is enabled or waits for approval, and the status text as
// the item now reports it. A refused change keeps its message in `error` until a change succeeds.
void change(LoginState& state, bool on, LoginItem& item, Defaults& defaults);

// What the poll renews: the status text only; the switch and the error stay.
void refresh(LoginState& state, const LoginItem& item);

} // namespace LoginStatus
} // namespace sayloft
