#pragma once

#include <string>
#include <string_view>

namespace sayloft {

// How a keychain call ended. Unavailable: no secret service answered in time, or the keyring is
// locked and could not be unlocked (no prompt can show, or the user dismissed it). Error: the
// service answered with something else that went wrong.
enum class KeychainStatus { Ok, NotFound, Unavailable, Error };
std::string_view toString(KeychainStatus status);

// The answer to a lookup; `value` holds the stored bytes when the status is Ok and is empty otherwise.
struct KeychainLookup
{
    KeychainStatus status = KeychainStatus::NotFound;
    std::string value;

    bool operator==(const KeychainLookup&) const = default;
};

// The user's small secrets (API keys) as generic passwords in the desktop's keyring, one item per
// (service, account). Values are bytes, UTF-8 text by convention, and are never written anywhere
// in the clear by this layer nor put into a log. Every call blocks the calling thread until the
// keyring answers, at most for the backend's bound (two seconds for the real keyring), so callers
// make them off the main thread; any thread may call. There is no fallback store: without a
// secret service every call answers Unavailable.
class Keychain
{
public:
    Keychain() = default;
    virtual ~Keychain() = default;
    Keychain(const Keychain&) = delete;
    Keychain& operator=(const Keychain&) = delete;

    // The value stored for (service, account); NotFound when there is none.
    virtual KeychainLookup lookup(const std::string& service, const std::string& account) = 0;
    // Stores `value` for (service, account), replacing an earlier value in one step: when the store
    // fails, the earlier value is still there. Ok once stored.
    virtual KeychainStatus store(const std::string& service, const std::string& account, const std::string& value) = 0;
    // Removes the value of (service, account). Ok when one was removed, NotFound when there was none.
    virtual KeychainStatus clear(const std::string& service, const std::string& account) = 0;
    // Whether a secret service answers now, within the bound. Reads and unlocks nothing, so it never
    // asks the user; a locked keyring answers too.
    virtual bool isAvailable() = 0;
};

} // namespace sayloft
