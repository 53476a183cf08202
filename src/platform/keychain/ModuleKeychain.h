#pragma once

#include "keychain/Keychain.h"
#include "module/RuntimeModule.h"

#include <memory>
#include <mutex>

namespace sayloft {

class Logger;

// The desktop's keyring (LibsecretKeychain) from the program's keyring module, loaded by the first
// call, so that libsecret and GIO are loaded only once a key is asked for. When the module cannot be
// loaded, that is logged once and every call answers as without a secret service: Unavailable.
// Safe from any thread, as the keyring is; owned by the program's services.
class ModuleKeychain final : public Keychain
{
public:
    // The name of the module's file in the program's module folder, and the function that makes
    // its keychain: Keychain* (long long boundMilliseconds), owned by the caller.
    static constexpr const char* kModuleName = "sayloft-keyring";
    static constexpr const char* kCreateFunction = "sayloftCreateKeychain";

    ModuleKeychain(std::filesystem::path moduleFolder, Logger& logger);
    ~ModuleKeychain() override;

    KeychainLookup lookup(const std::string& service, const std::string& account) override;
    KeychainStatus store(const std::string& service, const std::string& account, const std::string& value) override;
    KeychainStatus clear(const std::string& service, const std::string& account) override;
    bool isAvailable() override;

private:
    // The loaded keychain; nullptr when its module cannot be loaded.
    Keychain* backend();

    RuntimeModule m_module;
    Logger& m_logger;
    std::once_flag m_loaded;
    std::unique_ptr<Keychain> m_backend;
};

} // namespace sayloft
