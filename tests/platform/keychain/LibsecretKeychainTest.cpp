#include "keychain/LibsecretKeychain.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace sayloft {
namespace {

const std::string kService = "com.sayloft.test";

// Items that match (service, account) in every collection, counted on the bus itself rather than
// through the layer under test.
int itemCount(const std::string& service, const std::string& account)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    QDBusInterface secrets("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
        QDBusConnection::sessionBus());
    const Attributes attributes { { "service", QString::fromStdString(service) },
        { "account", QString::fromStdString(account) } };
    const QDBusMessage reply = secrets.call("SearchItems", QVariant::fromValue(attributes));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << "SearchItems failed: " << reply.errorMessage().toStdString();
        return -1;
    }
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return static_cast<int>(unlocked.size() + locked.size());
}

TEST(LibsecretKeychain, StoresReadsBackReplacesAndClears)
{
    LibsecretKeychain keychain;
    const std::string account = "round-trip";
    EXPECT_EQ(keychain.lookup(kService, account), (KeychainLookup { KeychainStatus::NotFound, {} }));

    ASSERT_EQ(keychain.store(kService, account, "first key"), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, account), (KeychainLookup { KeychainStatus::Ok, "first key" }));

    // A second store replaces the item in one step: one item, holding the new value.
    ASSERT_EQ(keychain.store(kService, account, "second key"), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, account), (KeychainLookup { KeychainStatus::Ok, "second key" }));
    EXPECT_EQ(itemCount(kService, account), 1);

    EXPECT_EQ(keychain.clear(kService, account), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, account).status, KeychainStatus::NotFound);
    EXPECT_EQ(keychain.clear(kService, account), KeychainStatus::NotFound);
    EXPECT_EQ(itemCount(kService, account), 0);
}

TEST(LibsecretKeychain, KeepsServicesAndAccountsApart)
{
    LibsecretKeychain keychain;
    const std::map<std::pair<std::string, std::string>, std::string> items {
        { { kService, "elevenlabs" }, "current" },
        { { "com.sayloft.former", "elevenlabs" }, "former" },
        { { kService, "other" }, "other account" },
    };
    for (const auto& [key, value] : items) {
        ASSERT_EQ(keychain.store(key.first, key.second, value), KeychainStatus::Ok);
    }
    for (const auto& [key, value] : items) {
        SCOPED_TRACE(key.first + " " + key.second);
        EXPECT_EQ(keychain.lookup(key.first, key.second), (KeychainLookup { KeychainStatus::Ok, value }));
    }
    ASSERT_EQ(keychain.clear(kService, "elevenlabs"), KeychainStatus::Ok);
    EXPECT_EQ(keychain.lookup(kService, "elevenlabs").status, KeychainStatus::NotFound);
    EXPECT_EQ(keychain.lookup("com.sayloft.former", "elevenlabs").value, "former");
    EXPECT_EQ(keychain.lookup(kService, "other").value, "other account");
}

TEST(LibsecretKeychain, ValuesComeBackByteForByte)
{
    LibsecretKeychain keychain;
    const std::string values[] = {
        "sk_😀 ünïcödé",
        "  spaces and\na line break\t",
        std::string(4096, 'k'),
        std::string("nul\0inside", 10),
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.substr(0, 20));
        ASSERT_EQ(keychain.store(kService, "bytes", value), KeychainStatus::Ok);
        EXPECT_EQ(keychain.lookup(kService, "bytes"), (KeychainLookup { KeychainStatus::Ok, value }));
    }
}

// The files under `root` that contain `text`, and how many files were read.
std::pair<std::vector<std::string>, int> filesContaining(const std::filesystem::path& root, const std::string& text)
{
    std::vector<std::string> holders;
    int scanned = 0;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) {
            continue;
        }
        std::ifstream file(it->path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ++scanned;
        if (content.find(text) != std::string::npos) {
            holders.push_back(it->path().string());
        }
    }
    return { holders, scanned };
}

TEST(LibsecretKeychain, AnswersThatTheServiceIsThere)
{
    EXPECT_TRUE(LibsecretKeychain().isAvailable());
}

TEST(LibsecretKeychain, LeavesNoClearCopyOnDisk)
{
    const char* keyringHome = std::getenv("SAYLOFT_KEYRING_HOME");
    ASSERT_NE(keyringHome, nullptr) << "run through run-with-keyring.sh";
    LibsecretKeychain keychain;
    const std::string key = "sk_live_9f8e7d6c5b4a39281706f5e4d3c2b1a0";
    ASSERT_EQ(keychain.store(kService, "elevenlabs", key), KeychainStatus::Ok);
    ASSERT_EQ(keychain.lookup(kService, "elevenlabs"), (KeychainLookup { KeychainStatus::Ok, key }));

    // The keyring has written the item to its file by now.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(keyringHome) / "data/keyrings/login.keyring"));
    const std::filesystem::path roots[] = { keyringHome, std::getenv("HOME") };
    for (const auto& root : roots) {
        const auto [holders, scanned] = filesContaining(root, key);
        EXPECT_TRUE(holders.empty()) << "clear copy in " << ::testing::PrintToString(holders);
        std::printf("stored key read back; %d files under %s hold no clear copy\n", scanned, root.c_str());
    }
}

// Runs `program` with `arguments`, giving it `input` on stdin, and reads the probe's answer.
struct ProbeAnswer
{
    std::string status;
    std::string value;
    int milliseconds = -1;
};

ProbeAnswer runProbe(const QStringList& command, const std::string& input = {},
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command.front(), command.mid(1));
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "cannot start " << command.front().toStdString();
        return {};
    }
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "probe did not finish";
        return {};
    }
    ProbeAnswer answer;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("status=")) {
            answer.status = line.mid(7).toStdString();
        } else if (line.startsWith("value=")) {
            answer.value = line.mid(6).toStdString();
        } else if (line.startsWith("ms=")) {
            answer.milliseconds = line.mid(3).toInt();
        }
    }
    return answer;
}

QStringList probe(const QStringList& arguments)
{
    return QStringList { SAYLOFT_KEYCHAIN_PROBE } + arguments;
}

QStringList inKeyring(const QStringList& wrapperOptions, const QStringList& probeArguments)
{
    return QStringList { SAYLOFT_KEYRING_WRAPPER } + wrapperOptions + probe(probeArguments);
}

// A bound longer than runProbe() waits for the probe: a call that waited for its bound (an unlock
// prompt, a service that does not answer) fails as a probe that did not finish, whereas one that
// answers at once passes however busy the machine is.
const QStringList kPatientBound { "--bound-ms", "60000" };
// Far above the silent service's 300 ms bound, and far below D-Bus's own 25 s time-out, which is
// what a call without our bound would wait.
constexpr int kWellPastTheBoundMs = 15000;

TEST(LibsecretKeychainUnavailable, NoBusAnswersWithoutWaitingForTheBound)
{
    QTemporaryDir folder;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("missing-bus"));
    for (const QString operation : { "lookup", "store", "clear" }) {
        SCOPED_TRACE(operation.toStdString());
        const auto answer = runProbe(
            probe(kPatientBound + QStringList { operation, "com.sayloft.app", "elevenlabs" }), "key", environment);
        EXPECT_EQ(answer.status, "unavailable");
        EXPECT_GE(answer.milliseconds, 0);
    }
}

TEST(LibsecretKeychainUnavailable, StoreReadsNothingAndWritesNothingWithoutAService)
{
    QTemporaryDir home;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("missing-bus"));
    for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        environment.insert(variable, home.path());
    }
    const auto answer = runProbe(probe(kPatientBound + QStringList { "get", "elevenlabs" }), {}, environment);
    EXPECT_EQ(answer.value, "none");
    EXPECT_GE(answer.milliseconds, 0);
    // Not even the moved flag: the earlier service never answered.
    const auto [holders, scanned] = filesContaining(home.path().toStdString(), "");
    EXPECT_EQ(scanned, 0) << ::testing::PrintToString(holders);
}

TEST(LibsecretKeychainUnavailable, LockedKeyringKeepsItsItem)
{
    QTemporaryDir home;
    const QStringList unlocked { "--home", home.path() };
    const QStringList locked { "--home", home.path(), "--locked" };
    ASSERT_EQ(runProbe(inKeyring(unlocked, { "store", "com.sayloft.app", "elevenlabs" }), "original").status, "ok");

    // The bus starts a locked daemon whose unlock prompt cannot show.
    const struct
    {
        const char* operation;
        const char* input;
    } cases[] = { { "lookup", "original" }, { "store", "replacement" }, { "clear", "" } };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.operation);
        const auto answer = runProbe(
            inKeyring(locked, kPatientBound + QStringList { entry.operation, "com.sayloft.app", "elevenlabs" }),
            entry.input);
        EXPECT_EQ(answer.status, "unavailable");
    }

    const auto after = runProbe(inKeyring(unlocked, { "lookup", "com.sayloft.app", "elevenlabs" }), "original");
    EXPECT_EQ(after.status, "ok");
    EXPECT_EQ(after.value, "same");
}

TEST(LibsecretKeychainUnavailable, NewLockedKeyringCannotStore)
{
    const auto stored = runProbe(
        inKeyring({ "--locked" }, kPatientBound + QStringList { "store", "com.sayloft.app", "elevenlabs" }), "key");
    EXPECT_EQ(stored.status, "unavailable");
    // Nothing was ever stored there, which the locked daemon can say.
    EXPECT_EQ(runProbe(inKeyring({ "--locked" }, { "lookup", "com.sayloft.app", "elevenlabs" })).status, "not found");
}

TEST(LibsecretKeychainUnavailable, AvailabilityNeedsAnAnsweringServiceButNoUnlock)
{
    QTemporaryDir folder;
    auto noBus = QProcessEnvironment::systemEnvironment();
    noBus.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("missing-bus"));
    const struct
    {
        const char* name;
        QStringList command;
        QProcessEnvironment environment;
        const char* status;
    } cases[] = {
        { "no bus", probe(kPatientBound + QStringList { "available" }), noBus, "unavailable" },
        // A locked keyring answers, and asking shows no unlock prompt (which would wait here).
        { "locked", inKeyring({ "--locked" }, kPatientBound + QStringList { "available" }),
            QProcessEnvironment::systemEnvironment(), "ok" },
        { "silent", inKeyring({ "--locked" }, { "--silent-service", "--bound-ms", "300", "available" }),
            QProcessEnvironment::systemEnvironment(), "unavailable" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto answer = runProbe(entry.command, {}, entry.environment);
        EXPECT_EQ(answer.status, entry.status);
        EXPECT_GE(answer.milliseconds, 0);
        EXPECT_LT(answer.milliseconds, kWellPastTheBoundMs);
    }
}

TEST(LibsecretKeychainUnavailable, SilentServiceIsCancelledAtTheBound)
{
    const auto answer = runProbe(inKeyring(
        { "--locked" }, { "--silent-service", "--bound-ms", "300", "lookup", "com.sayloft.app", "elevenlabs" }));
    EXPECT_EQ(answer.status, "unavailable");
    EXPECT_GE(answer.milliseconds, 300);
    EXPECT_LT(answer.milliseconds, kWellPastTheBoundMs);
}

} // namespace
} // namespace sayloft
