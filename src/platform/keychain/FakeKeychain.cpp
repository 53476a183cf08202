/*
 * Keeps keychain items in a map keyed by (service, account) under one mutex, with scripted
 * failures per service and for stores. The setup methods (setItem, item, itemCount and the
 * setters) read or change state without recording anything. Lookup, store and clear each go
 * through begin, which records the call and picks its scripted failure. A failed call is still
 * recorded and changes no item, and a service failure takes precedence over the store failure.
 */
#include "keychain/FakeKeychain.h"

namespace sayloft {

void FakeKeychain::setItem(const std::string& service, const std::string& account, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    m_items[{ service, account }] = value;
}

std::optional<std::string> FakeKeychain::item(const std::string& service, const std::string& account) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_items.find({ service, account });
    if (found == m_items.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::size_t FakeKeychain::itemCount() const
{
    std::lock_guard lock(m_mutex);
    return m_items.size();
}

void FakeKeychain::setServiceFailure(const std::string& service, std::optional<KeychainStatus> status)
{
    std::lock_guard lock(m_mutex);
    if (status) {
        m_serviceFailures[service] = *status;
    } else {
        m_serviceFailures.erase(service);
    }
}

void FakeKeychain::setStoreFailure(std::optional<KeychainStatus> status)
{
    std::lock_guard lock(m_mutex);
    m_storeFailure = status;
}

void FakeKeychain::setAvailable(bool available)
{
    std::lock_guard lock(m_mutex);
    m_available = available;
}

bool FakeKeychain::isAvailable()
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

std::vector<FakeKeychain::Call> FakeKeychain::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

// Runs with m_mutex already held by lookup, store or clear, and takes no lock itself. Example:
// with service failure Error set for "a" and store failure Unavailable, store("a", ...) answers
// Error, store("b", ...) answers Unavailable, and lookup("b", ...) goes on to the map.
std::optional<KeychainStatus> FakeKeychain::begin(
    Operation operation, const std::string& service, const std::string& account)
{
    m_calls.push_back({ operation, service, account });
    const auto failure = m_serviceFailures.find(service);
    if (failure != m_serviceFailures.end()) {
        return failure->second;
    }
    if (operation == Operation::Store) {
        return m_storeFailure;
    }
    return std::nullopt;
}

KeychainLookup FakeKeychain::lookup(const std::string& service, const std::string& account)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = begin(Operation::Lookup, service, account)) {
        return { *failure, {} };
    }
    const auto found = m_items.find({ service, account });
    if (found == m_items.end()) {
        return { KeychainStatus::NotFound, {} };
    }
    return { KeychainStatus::Ok, found->second };
}

KeychainStatus FakeKeychain::store(const std::string& service, const std::string& account, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = begin(Operation::Store, service, account)) {
        return *failure;
    }
    m_items[{ service, account }] = value;
    return KeychainStatus::Ok;
}

KeychainStatus FakeKeychain::clear(const std::string& service, const std::string& account)
{
    std::lock_guard lock(m_mutex);
    if (const auto failure = begin(Operation::Clear, service, account)) {
        return *failure;
    }
    // erase returns how many entries it removed, 0 or 1 for a map key, so a second clear of the
    // same item answers NotFound.
    return m_items.erase({ service, account }) > 0 ? KeychainStatus::Ok : KeychainStatus::NotFound;
}

} // namespace sayloft
