#pragma once

#include "keychain/Keychain.h"

#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sayloft {

// Test double: items in memory, with scripted failures. Records every call (never a value) so a
// test can check which services were asked. Thread-safe.
class FakeKeychain final : public Keychain
{
public:
    enum class Operation { Lookup, Store, Clear };
    struct Call
    {
        Operation operation = Operation::Lookup;
        std::string service;
        std::string account;
        bool operator==(const Call&) const = default;
    };

    // Puts an item in place without recording a call.
    void setItem(const std::string& service, const std::string& account, const std::string& value);
    // The item as stored now; nothing when there is none.
    std::optional<std::string> item(const std::string& service, const std::string& account) const;
    std::size_t itemCount() const;

    // While set, every call for `service` answers `status` (Unavailable, Error) and changes nothing.
    void setServiceFailure(const std::string& service, std::optional<KeychainStatus> status);
    // While set, every store answers `status` and changes nothing.
    void setStoreFailure(std::optional<KeychainStatus> status);
    // What isAvailable() answers; true at first.
    void setAvailable(bool available);

    std::vector<Call> calls() const;

    KeychainLookup lookup(const std::string& service, const std::string& account) override;
    KeychainStatus store(const std::string& service, const std::string& account, const std::string& value) override;
    KeychainStatus clear(const std::string& service, const std::string& account) override;
    bool isAvailable() override;

private:
    using Key = std::pair<std::string, std::string>;

    // Records the call; the scripted failure for it, if any.
    std::optional<KeychainStatus> begin(Operation operation, const std::string& service, const std::string& account);

    mutable std::mutex m_mutex;
    std::map<Key, std::string> m_items;
    std::map<std::string, KeychainStatus> m_serviceFailures;
    std::optional<KeychainStatus> m_storeFailure;
    bool m_available = true;
    std::vector<Call> m_calls;
};

} // namespace sayloft
