#pragma once

#include "keychain/Keychain.h"

#include <chrono>

namespace sayloft {

// The desktop's keyring through libsecret and the Secret Service D-Bus API: items carry the
// string attributes "service" and "account" of one schema and are stored in the default
// collection, which is unlocked first when it is locked (the service may ask the user). Each call
// connects on first use, runs on the calling thread and is cancelled at its bound, then answering
// Unavailable. Holds no state of its own; safe from any thread.
class LibsecretKeychain final : public Keychain
{
public:
    static constexpr std::chrono::milliseconds kDefaultBound { 2000 };

    explicit LibsecretKeychain(std::chrono::milliseconds bound = kDefaultBound);

    KeychainLookup lookup(const std::string& service, const std::string& account) override;
    KeychainStatus store(const std::string& service, const std::string& account, const std::string& value) override;
    KeychainStatus clear(const std::string& service, const std::string& account) override;
    bool isAvailable() override;

private:
    std::chrono::milliseconds m_bound;
};

} // namespace sayloft
