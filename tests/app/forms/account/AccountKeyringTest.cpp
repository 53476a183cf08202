// The account card's key over the desktop's real keyring. The suite runs under run-with-keyring.sh
// (a private session bus with an unlocked keyring daemon); the case without a secret service points
// its own process at a bus that does not exist before anything connects.

#include "forms/account/ElevenLabsAccountModel.h"

#include "AsyncTestSupport.h"
#include "HttpTestSupport.h"
#include "coordinator/CoordinatorHarness.h"
#include "forms/PortsWith.h"
#include "keychain/LibsecretKeychain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace sayloft {
namespace {

using test::CoordinatorHarness;
using test::FakeHttpServer;
using test::FakeReply;

// A distinctive key, so its absence from log lines and file contents can be checked by plain
// substring search.
constexpr const char* kKey = "sk-keyring-secret-0815";

// A coordinator and a card model over the real keyring; the coordinator has read the key.
struct Card
{
    // The coordinator gets the harness's ports with the real keychain placed into them. settle
    // runs while model is still null, so it waits only on the coordinator's startup tasks.
    Card(CoordinatorHarness& h, Keychain& keychain)
        : settings(h.defaults)
        , coordinator(settings, test::portsWith(h.ports(), nullptr, nullptr, &keychain))
    {
        settle();
        model = std::make_unique<ElevenLabsAccountModel>(coordinator, settings, coordinator.elevenClient(), h.logger);
    }

    void settle()
    {
        // Polls in 10 ms slices that block until events arrive, for at most eight seconds. The
        // asserts then fail the test rather than let it hang.
        const QDeadlineTimer deadline(8000);
        while ((coordinator.runningTasks() > 0 || (model && model->runningTasks() > 0)) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        ASSERT_EQ(coordinator.runningTasks(), 0);
        ASSERT_TRUE(!model || model->runningTasks() == 0);
    }

    ReadingSettings settings;
    AppCoordinator coordinator;
    std::unique_ptr<ElevenLabsAccountModel> model;
};

// No file under the folder holds the text.
void expectNoFileHolds(const QString& folder, const QByteArray& text)
{
    // Hidden files and every subdirectory are searched; symbolic links are not followed. Files
    // that cannot be opened are skipped.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_FALSE(file.readAll().contains(text)) << file.fileName().toStdString();
        }
    }
}

void expectNotLogged(const FakeLogger& logger)
{
    for (const auto& line : logger.lines()) {
        EXPECT_EQ(line.message.find(kKey), std::string::npos) << line.message;
    }
}

// One coordinator stores the key and a second one, over the same keychain and harness folder,
// reads and removes it. The keyring, requests, log and files are then checked.
TEST(AccountKeyring, TheKeyLivesInTheKeyringAcrossCoordinators)
{
    FakeHttpServer server;
    server.route("GET", "/v2/voices", FakeReply::fixture(200, "card/voices.json"));
    server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, "card/subscription-free.json"));
    CoordinatorHarness h;
    h.service.elevenLabsURL = test::urlOf(server, "");
    LibsecretKeychain keychain;

    {
        Card card(h, keychain);
        card.model->appear();
        ASSERT_FALSE(card.model->hasKey());
        // The surrounding spaces must be trimmed; the keyring lookup after the block expects the
        // bare kKey.
        card.model->setKeyField(QString(" %1 ").arg(kKey));
        ASSERT_TRUE(test::awaitTask(card.model->saveKey(), 8000).finished);
        EXPECT_TRUE(card.model->keyField().isEmpty());
        EXPECT_TRUE(card.model->hasKey());
        // The save triggers a load; settling lets it finish, giving the fixture's four voices and
        // its 10000-character limit.
        card.settle();
        EXPECT_EQ(card.model->voices().size(), 4u);
        ASSERT_TRUE(card.model->usage());
        EXPECT_EQ(card.model->usage()->character_limit, 10000);
    }
    // The first Card is gone by now, so the item found here is what the keyring itself kept.
    EXPECT_EQ(keychain.lookup("com.sayloft.app", "elevenlabs"), (KeychainLookup { KeychainStatus::Ok, kKey }));

    {
        Card card(h, keychain);
        // The keyring is asked once the event loop runs, and answers on its own thread.
        EXPECT_TRUE(QTest::qWaitFor([&] { return card.coordinator.elevenKey().has_value(); }, 8000));
        EXPECT_EQ(card.coordinator.elevenKey(), QString(kKey)) << "a new coordinator reads the stored key";
        card.model->appear();
        EXPECT_TRUE(card.model->hasKey());
        card.settle();
        card.model->removeKey();
        card.settle();
        EXPECT_FALSE(card.coordinator.elevenKey());
    }
    // Removing the key deletes the keyring item, not only the coordinator's copy.
    EXPECT_EQ(keychain.lookup("com.sayloft.app", "elevenlabs").status, KeychainStatus::NotFound);

    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    for (const auto& request : requests) {
        // Every request, from both coordinators, must carry exactly the key in the xi-api-key
        // header.
        EXPECT_EQ(request.header("xi-api-key"), std::optional<std::string>(kKey));
    }
    expectNotLogged(h.logger);
    expectNoFileHolds(h.folder.path(), kKey);
    // The home directory is searched as well as the harness folder, so a copy written anywhere
    // under it is caught.
    expectNoFileHolds(QDir::homePath(), kKey);
}

TEST(AccountKeyring, WithoutASecretServiceTheRefusalIsShown)
{
    // Before anything connects: this process's session bus does not exist.
    QTemporaryDir nowhere;
    // The path lies inside a fresh temporary directory, so no socket exists there. The final 1
    // replaces any address already set.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + nowhere.filePath("missing-bus")).toUtf8().constData(), 1);
    FakeHttpServer server;
    CoordinatorHarness h;
    h.service.elevenLabsURL = test::urlOf(server, "");
    LibsecretKeychain keychain;
    Card card(h, keychain);
    card.model->appear();

    card.model->setKeyField(kKey);
    ASSERT_TRUE(test::awaitTask(card.model->saveKey(), 8000).finished);
    card.settle();
    EXPECT_TRUE(card.model->keyField().isEmpty());
    EXPECT_FALSE(card.model->hasKey()) << "the card stays in key entry";
    EXPECT_EQ(card.model->keyEntryStatus(), QString("Couldn't save the key to the keyring"));
    // The refused save leaves no key, so no load starts and the server sees no request.
    EXPECT_TRUE(server.requests().empty());
    expectNotLogged(h.logger);
    expectNoFileHolds(h.folder.path(), kKey);
    expectNoFileHolds(QDir::homePath(), kKey);
}

} // namespace
} // namespace sayloft
