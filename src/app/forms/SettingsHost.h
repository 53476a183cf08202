#pragma once

namespace sayloft {

class LoginItem;

// What the Settings page needs of the shell besides the coordinator: the login item (none where the
// program has none, as in a snapshot) and whether this copy runs from the install prefix, the only
// copy that may start at login. The login item outlives every page.
struct SettingsHost
{
    LoginItem* loginItem = nullptr;
    bool installed = false;
};

} // namespace sayloft
