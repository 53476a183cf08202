/*
 * Tests KeychainStore over a fake keychain and fake defaults. get reads the current service and,
 * while a per-account flag in defaults is unset, falls back to the former service, copying a value
 * found there into the current one. The flag is written only when the former lookup finishes
 * without a failure (value found, absent or not UTF-8), so an unavailable or failing keyring is
 * asked again later. set replaces the item in one store, an empty set and remove clear it, and a
 * get whose store is destroyed before it ends writes nothing. The fake records each call, so tests
 * check exactly which lookups and stores happen, in order.
 */
#include "settings/KeychainStore.h"

#include "AsyncTestSupport.h"
#include "defaults/FakeDefaults.h"
#include "keychain/FakeKeychain.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {
namespace {

using test::awaitTask;
using Call = FakeKeychain::Call;
using Operation = FakeKeychain::Operation;

const std::string kCurrent = "com.sayloft.app";
const std::string kFormer = "com.example.Quillmark";
const std::string kAccount = "elevenlabs";
// The defaults key that marks the account's former item as dealt with.
const std::string kFlag = "keychainMoved.elevenlabs";
// Holds bytes that aren't valid UTF-8. Such a stored value is treated like no value.
const std::string kNotUtf8 = "\xff\xfe key";

Call lookupIn(const std::string& service)
{
    return { Operation::Lookup, service, kAccount };
}
Call storeIn(const std::string& service)
{
    return { Operation::Store, service, kAccount };
}

class KeychainStoreTest : public ::testing::Test
{
protected:
    std::optional<QString> get()
    {
        const auto outcome = awaitTask(store.get(QString::fromStdString(kAccount)));
        EXPECT_TRUE(outcome.finished);
        // An unfinished task gives nullopt, so the failed EXPECT above is what reports it.
        return outcome.value.value_or(std::nullopt);
    }
    bool set(const QString& value)
    {
        const auto outcome = awaitTask(store.set(value, QString::fromStdString(kAccount)));
        EXPECT_TRUE(outcome.finished);
        // An unfinished task counts as a failed set.
        return outcome.value.value_or(false);
    }
    std::vector<FakeDefaults::Write> flagWrites() const
    {
        // Only writes to the flag are kept, so tests can count how often the flag was written.
        std::vector<FakeDefaults::Write> writes;
        for (const auto& write : defaults.writes()) {
            if (write.key == kFlag) {
                writes.push_back(write);
            }
        }
        return writes;
    }

    FakeKeychain keychain;
    FakeDefaults defaults;
    KeychainStore store { keychain, defaults };
};

TEST_F(KeychainStoreTest, GetLooksAtTheFormerServiceOncePerAccount)
{
    const struct
    {
        const char* name;
        std::optional<std::string> current;
        std::optional<std::string> former;
        bool flagSet;
        std::optional<KeychainStatus> currentFailure;
        std::optional<KeychainStatus> formerFailure;
        std::optional<KeychainStatus> storeFailure;
        std::optional<QString> expected;
        bool flagAfter;
        std::optional<std::string> currentAfter;
        std::vector<Call> calls;
    } cases[] = {
        { "current item", "key", "old", false, {}, {}, {}, "key", false, "key", { lookupIn(kCurrent) } },
        { "former item moves over", {}, "old", false, {}, {}, {}, "old", true, "old",
            { lookupIn(kCurrent), lookupIn(kFormer), storeIn(kCurrent) } },
        { "flag set: former not looked at", {}, "old", true, {}, {}, {}, std::nullopt, true, std::nullopt,
            { lookupIn(kCurrent) } },
        { "no item anywhere", {}, {}, false, {}, {}, {}, std::nullopt, true, std::nullopt,
            { lookupIn(kCurrent), lookupIn(kFormer) } },
        { "former service unavailable", {}, "old", false, {}, KeychainStatus::Unavailable, {}, std::nullopt, false,
            std::nullopt, { lookupIn(kCurrent), lookupIn(kFormer) } },
        { "former service error", {}, "old", false, {}, KeychainStatus::Error, {}, std::nullopt, false, std::nullopt,
            { lookupIn(kCurrent), lookupIn(kFormer) } },
        { "keyring unavailable", "key", "old", false, KeychainStatus::Unavailable, KeychainStatus::Unavailable, {},
            std::nullopt, false, "key", { lookupIn(kCurrent), lookupIn(kFormer) } },
        { "current not UTF-8 goes on to the former", kNotUtf8, "old", false, {}, {}, {}, "old", true, "old",
            { lookupIn(kCurrent), lookupIn(kFormer), storeIn(kCurrent) } },
        { "current not UTF-8 with the flag set", kNotUtf8, "old", true, {}, {}, {}, std::nullopt, true, kNotUtf8,
            { lookupIn(kCurrent) } },
        { "former not UTF-8", {}, kNotUtf8, false, {}, {}, {}, std::nullopt, true, std::nullopt,
            { lookupIn(kCurrent), lookupIn(kFormer) } },
        { "copy not stored: the value is still given", {}, "old", false, {}, {}, KeychainStatus::Unavailable, "old",
            true, std::nullopt, { lookupIn(kCurrent), lookupIn(kFormer), storeIn(kCurrent) } },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Fresh fakes per case keep one case's items, flag and call log out of the next.
        FakeKeychain keychain;
        FakeDefaults defaults;
        KeychainStore store(keychain, defaults);
        if (entry.current) {
            keychain.setItem(kCurrent, kAccount, *entry.current);
        }
        if (entry.former) {
            keychain.setItem(kFormer, kAccount, *entry.former);
        }
        if (entry.flagSet) {
            // The flag is seeded directly into the standard domain, as a value already written
            // before.
            defaults.setDomain(Defaults::kStandardDomain, { { kFlag, true } });
        }
        keychain.setServiceFailure(kCurrent, entry.currentFailure);
        keychain.setServiceFailure(kFormer, entry.formerFailure);
        // Failures are set before the read so they apply to every call it makes.
        keychain.setStoreFailure(entry.storeFailure);

        const auto outcome = awaitTask(store.get(QString::fromStdString(kAccount)));
        ASSERT_TRUE(outcome.finished);
        // Dereferenced only after the ASSERT above, once the task is known to have finished.
        EXPECT_EQ(*outcome.value, entry.expected);
        EXPECT_EQ(defaults.boolValue(kFlag), entry.flagAfter);
        EXPECT_EQ(keychain.item(kCurrent, kAccount), entry.currentAfter);
        // The earlier item is never touched.
        EXPECT_EQ(keychain.item(kFormer, kAccount), entry.former);
        EXPECT_EQ(keychain.calls(), entry.calls);
    }
}

TEST_F(KeychainStoreTest, MovedValueIsReadFromTheCurrentServiceNextTime)
{
    keychain.setItem(kFormer, kAccount, "sk_former");
    EXPECT_EQ(get(), "sk_former");
    // A failing former service is harmless now, because the flag stops the fallback.
    keychain.setServiceFailure(kFormer, KeychainStatus::Error);
    const auto callsBefore = keychain.calls().size();
    EXPECT_EQ(get(), "sk_former");
    // The moved value is found by a single lookup in the current service.
    EXPECT_EQ(keychain.calls().size(), callsBefore + 1);
    EXPECT_EQ(keychain.calls().back(), lookupIn(kCurrent));
    EXPECT_EQ(flagWrites().size(), 1u);
}

TEST_F(KeychainStoreTest, UnavailableKeyringIsAskedAgainLater)
{
    keychain.setItem(kFormer, kAccount, "sk_former");
    keychain.setServiceFailure(kCurrent, KeychainStatus::Unavailable);
    keychain.setServiceFailure(kFormer, KeychainStatus::Unavailable);
    EXPECT_EQ(get(), std::nullopt);
    // With both services unavailable, nothing is decided and the flag stays unwritten.
    EXPECT_TRUE(flagWrites().empty());

    keychain.setServiceFailure(kCurrent, std::nullopt);
    keychain.setServiceFailure(kFormer, std::nullopt);
    EXPECT_EQ(get(), "sk_former");
    // Once the keyring answers, the move happens and the flag is set.
    EXPECT_TRUE(defaults.boolValue(kFlag));
}

TEST_F(KeychainStoreTest, SetReplacesInOneStoreAndAFailedStoreKeepsTheOldKey)
{
    keychain.setItem(kCurrent, kAccount, "sk_old");
    EXPECT_TRUE(set("sk_new 😀"));
    EXPECT_EQ(keychain.item(kCurrent, kAccount), "sk_new 😀");
    // One replacing store, no removal before it.
    EXPECT_EQ(keychain.calls(), std::vector<Call> { storeIn(kCurrent) });
    EXPECT_EQ(get(), "sk_new 😀");

    for (const auto failure : { KeychainStatus::Unavailable, KeychainStatus::Error }) {
        SCOPED_TRACE(std::string(toString(failure)));
        keychain.setStoreFailure(failure);
        // A failed store returns false and leaves the earlier key in place, for both kinds of
        // failure.
        EXPECT_FALSE(set("sk_lost"));
        EXPECT_EQ(keychain.item(kCurrent, kAccount), "sk_new 😀");
    }
}

TEST_F(KeychainStoreTest, EmptyValueAndRemoveClearTheItem)
{
    const struct
    {
        const char* name;
        bool hasItem;
        std::optional<KeychainStatus> failure;
        bool viaSet;
        bool expected;
    } cases[] = {
        { "set empty", true, {}, true, true },
        { "set empty, nothing stored", false, {}, true, true },
        { "set empty, keyring unavailable", true, KeychainStatus::Unavailable, true, false },
        { "remove", true, {}, false, true },
        { "remove nothing", false, {}, false, true },
        { "remove, keyring unavailable", true, KeychainStatus::Unavailable, false, false },
        { "remove, keyring error", true, KeychainStatus::Error, false, false },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        FakeKeychain keychain;
        FakeDefaults defaults;
        KeychainStore store(keychain, defaults);
        if (entry.hasItem) {
            keychain.setItem(kCurrent, kAccount, "sk_key");
        }
        keychain.setServiceFailure(kCurrent, entry.failure);
        const auto outcome = entry.viaSet ? awaitTask(store.set("", QString::fromStdString(kAccount)))
                                          : awaitTask(store.remove(QString::fromStdString(kAccount)));
        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(*outcome.value, entry.expected);
        // An item remains only if there was one and the clear failed.
        EXPECT_EQ(keychain.item(kCurrent, kAccount).has_value(), entry.hasItem && !entry.expected);
        // An empty set makes the same single Clear call that remove does.
        EXPECT_EQ(keychain.calls(), (std::vector<Call> { { Operation::Clear, kCurrent, kAccount } }));
    }
}

TEST(KeychainStoreLifetime, ReadEndingAfterTheStoreIsGoneTouchesNothing)
{
    FakeKeychain keychain;
    FakeDefaults defaults;
    keychain.setItem(kFormer, kAccount, "sk_former");
    auto store = std::make_unique<KeychainStore>(keychain, defaults);
    // The task is started while the store exists.
    auto task = store->get(QString::fromStdString(kAccount));
    store.reset();
    const auto outcome = awaitTask(std::move(task));
    ASSERT_TRUE(outcome.finished);
    // The former item is never moved: the task ends with nullopt and writes no flag once the store
    // is gone.
    EXPECT_EQ(*outcome.value, std::nullopt);
    EXPECT_TRUE(defaults.writes().empty());
}

} // namespace
} // namespace sayloft
