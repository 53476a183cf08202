#pragma once

namespace sayloft {

// Whether the application starts when the user logs in. Calls are a few quick file operations
// made on the main thread.
class LoginItem
{
public:
    LoginItem() = default;
    virtual ~LoginItem() = default;
    LoginItem(const LoginItem&) = delete;
    LoginItem& operator=(const LoginItem&) = delete;

    // Registers (on) or unregisters (off) the running application as a login item. Unregistering
    // when nothing is registered is no error. A failure throws std::system_error; its what() is the
    // message the callers show.
    virtual void set(bool on) = 0;

    // What the desktop does with the login item at the next login. RequiresApproval is for desktops
    // that ask the user first; NotFound means this copy cannot be registered at all.
    enum class Status { NotRegistered, Enabled, RequiresApproval, NotFound };
    // Read anew from the system at each call; a few small file reads, never an error.
    virtual Status status() const = 0;
};

} // namespace sayloft
