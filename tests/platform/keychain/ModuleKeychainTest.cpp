#include "keychain/ModuleKeychain.h"

#include "log/FakeLogger.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

const std::string kService = "com.sayloft.test";

// The program's keyring module in the build, over the suite's private keyring.
TEST(ModuleKeychain, StoresReadsBackAndClearsThroughTheModule)
{
    FakeLogger logger;
    ModuleKeychain keychain(SAYLOFT_TEST_MODULES_DIR, logger);
    const std::string account = "through-the-module";
    EXPECT_TRUE(keychain.isAvailable());
    ASSERT_EQ(keychain.store(kService, account, "a key"), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, account), (KeychainLookup { KeychainStatus::Ok, "a key" }));
    EXPECT_EQ(keychain.clear(kService, account), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, account).status, KeychainStatus::NotFound);
    EXPECT_TRUE(logger.lines().empty());
}

// Without its module the keyring answers as when no secret service runs, whatever the call, and
// the log says once why.
TEST(ModuleKeychain, WithoutItsModuleEveryCallIsUnavailableAndTheLogSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FakeLogger logger;
    ModuleKeychain keychain(folder.path().toStdString(), logger);
    EXPECT_FALSE(keychain.isAvailable());
    EXPECT_EQ(keychain.store(kService, "missing", "a key"), KeychainStatus::Unavailable);
    EXPECT_EQ(keychain.lookup(kService, "missing"), (KeychainLookup { KeychainStatus::Unavailable, {} }));
    EXPECT_EQ(keychain.clear(kService, "missing"), KeychainStatus::Unavailable);
    const auto lines = logger.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_TRUE(lines[0].message.starts_with("keyring: unavailable, sayloft-keyring.so cannot be loaded"))
        << lines[0].message;
}

} // namespace
} // namespace sayloft
