#include "keychain/ModuleKeychain.h"

#include "keychain/LibsecretKeychain.h"
#include "log/Logger.h"

namespace sayloft {

ModuleKeychain::ModuleKeychain(std::filesystem::path moduleFolder, Logger& logger)
    : m_module(std::move(moduleFolder), kModuleName)
    , m_logger(logger)
{
}

ModuleKeychain::~ModuleKeychain() = default;

Keychain* ModuleKeychain::backend()
{
    std::call_once(m_loaded, [this] {
        using Create = Keychain*(long long);
        if (auto* create = m_module.function<Create>(kCreateFunction))
            m_backend.reset(create(LibsecretKeychain::kDefaultBound.count()));
        else
            m_logger.error("app", "keyring: unavailable, " + m_module.error());
    });
    return m_backend.get();
}

KeychainLookup ModuleKeychain::lookup(const std::string& service, const std::string& account)
{
    Keychain* keychain = backend();
    return keychain ? keychain->lookup(service, account) : KeychainLookup { KeychainStatus::Unavailable, {} };
}

KeychainStatus ModuleKeychain::store(const std::string& service, const std::string& account, const std::string& value)
{
    Keychain* keychain = backend();
    return keychain ? keychain->store(service, account, value) : KeychainStatus::Unavailable;
}

KeychainStatus ModuleKeychain::clear(const std::string& service, const std::string& account)
{
    Keychain* keychain = backend();
    return keychain ? keychain->clear(service, account) : KeychainStatus::Unavailable;
}

bool ModuleKeychain::isAvailable()
{
    Keychain* keychain = backend();
    return keychain && keychain->isAvailable();
}

} // namespace sayloft
