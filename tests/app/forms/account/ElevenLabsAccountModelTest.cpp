/*
 * Drives ElevenLabsAccountModel, the state behind the ElevenLabs account card, over a
 * CoordinatorHarness of test doubles whose ElevenLabs base URL points at a FakeHttpServer. Each
 * test routes fixture or text replies by method and path, then calls start to store a key or not,
 * start the harness and build the model. It then calls appear, saveKey, load, add or
 * searchLibrary, and waits on the returned task with awaitTask or on settle, which pumps the event
 * loop until the model and coordinator report no running tasks. Results are read from the model's
 * getters, the harness settings and keychain, the server's recorded requests and the logger's
 * lines, which are also searched for the key.
 */
#include "forms/account/ElevenLabsAccountModel.h"

#include "AsyncTestSupport.h"
#include "HttpTestSupport.h"
#include "coordinator/CoordinatorHarness.h"
#include "voices/ElevenLabsVoiceLists.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sayloft {
namespace {

using test::FakeHttpServer;
using test::FakeReply;

// A distinctive key, so its absence from log lines can be checked by a plain substring search;
// expectKeyNotLogged also searches for the "sk-card" prefix alone, catching a partly printed key.
constexpr const char* kKey = "sk-card-secret-4711";

FakeReply fixture(const std::string& name)
{
    // Names here are relative to the card folder, but routeAccount passes its subscription name to
    // FakeReply::fixture unchanged, so callers write "card/subscription-free.json" themselves or
    // get the default "subscription.json".
    return FakeReply::fixture(200, "card/" + name);
}

// The card's model over the coordinator on test doubles, the ElevenLabs requests going to the
// fake server.
class ElevenLabsAccountModelTest : public ::testing::Test
{
protected:
    // The server URL and the stored key are set before h.start() runs. The model is built
    // afterwards, over the coordinator's own ElevenLabs client, so both send their requests to the
    // fake server.
    void start(bool withKey = true)
    {
        h.service.elevenLabsURL = test::urlOf(server, "");
        if (withKey) {
            h.storeElevenKey(kKey);
        }
        h.start();
        model = std::make_unique<ElevenLabsAccountModel>(
            h.coordinator(), h.settings(), h.coordinator().elevenClient(), h.logger);
    }

    // Runs the event loop until every task of the model has ended (bounded).
    void settle()
    {
        const QDeadlineTimer deadline(5000);
        // The loop also waits on the coordinator, whose key changes and removals run as its own
        // tasks. The five-second bound turns a hang into the assertion below.
        while ((model->runningTasks() > 0 || h.coordinator().runningTasks() > 0) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        ASSERT_EQ(model->runningTasks(), 0) << "the model's tasks did not end in time";
    }

    // Matches the path alone. The query is held apart in request.query, so library searches with
    // different terms all count under "/v1/shared-voices".
    std::size_t requestsTo(const std::string& path) const
    {
        std::size_t count = 0;
        for (const auto& request : server.requests()) {
            count += request.path == path ? 1 : 0;
        }
        return count;
    }

    void routeAccount(const std::string& subscription = "subscription.json")
    {
        server.route("GET", "/v2/voices", fixture("voices.json"));
        server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, subscription));
    }

    // shownVoices yields indices into voices(), not voices. They are mapped to IDs here so the
    // shown order can be compared as a list.
    std::vector<QString> shownIDs() const
    {
        std::vector<QString> ids;
        for (std::size_t i : model->shownVoices()) {
            ids.push_back(model->voices()[i].voice_id);
        }
        return ids;
    }

    // The key never reaches the log, in any category.
    void expectKeyNotLogged() const
    {
        for (const auto& line : h.logger.lines()) {
            EXPECT_EQ(line.message.find(kKey), std::string::npos) << line.message;
            EXPECT_EQ(line.message.find("sk-card"), std::string::npos) << line.message;
        }
    }

    FakeHttpServer server;
    test::CoordinatorHarness h;
    std::unique_ptr<ElevenLabsAccountModel> model;
};

TEST_F(ElevenLabsAccountModelTest, ConnectingStoresTheTrimmedKeyAndShowsTheAccount)
{
    routeAccount("card/subscription-free.json");
    start(false);
    model->appear();
    EXPECT_FALSE(model->hasKey());
    // Without a key, appear starts no task, so nothing is loading and no request is sent.
    EXPECT_EQ(model->runningTasks(), 0) << "no key, no load";

    // Tabs, spaces and line breaks around the key must all be trimmed; the keychain item below
    // holds exactly kKey.
    model->setKeyField(QString(" \t%1\n ").arg(kKey));
    EXPECT_TRUE(model->canConnect());
    const auto saved = test::awaitTask(model->saveKey());
    ASSERT_TRUE(saved.finished);
    EXPECT_TRUE(model->keyField().isEmpty());
    EXPECT_TRUE(model->hasKey());
    EXPECT_EQ(h.keychain.item("com.sayloft.app", "elevenlabs"), std::optional<std::string>(kKey));
    settle();

    EXPECT_FALSE(model->loading());
    EXPECT_EQ(model->voices().size(), 4u);
    ASSERT_TRUE(model->usage());
    EXPECT_TRUE(model->isFree());
    // The logged usage is 2500 of 10000 on the free fixture, so charactersLeft gives 10000 - 2500
    // = 7500.
    EXPECT_EQ(ElevenLabsVoiceLists::charactersLeft(*model->usage()), 7500);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().header("xi-api-key"), std::optional<std::string>(kKey));
    EXPECT_EQ(h.logger.messages("elevenlabs"), (std::vector<std::string> { "connected: 4 voices, usage 2500/10000" }));
    expectKeyNotLogged();

    // Zed is cloned: locked on the free plan; the lists are in code-point order.
    EXPECT_EQ(shownIDs(), (std::vector<QString> { "v-eve", "v-ann", "v-zed", "v-bob" }));
}

TEST_F(ElevenLabsAccountModelTest, BlankKeysChangeNothingAndRefusedKeysAreReported)
{
    routeAccount();
    start(false);
    model->appear();

    // Two line breaks count as input for canConnect, yet saveKey trims them to nothing. It then
    // leaves both the field and the keychain untouched instead of storing an empty key.
    model->setKeyField("\n\n");
    EXPECT_TRUE(model->canConnect()) << "line breaks enable the button";
    ASSERT_TRUE(test::awaitTask(model->saveKey()).finished);
    EXPECT_EQ(model->keyField(), "\n\n") << "a blank save changes nothing";
    EXPECT_EQ(h.keychain.itemCount(), 0u);

    // From here the fake keychain answers a store with KeychainStatus::Error, so the model must
    // report the refusal rather than connect.
    h.keychain.setStoreFailure(KeychainStatus::Error);
    model->setKeyField(kKey);
    ASSERT_TRUE(test::awaitTask(model->saveKey()).finished);
    settle();
    EXPECT_TRUE(model->keyField().isEmpty()) << "the field empties even when the keyring refuses";
    EXPECT_FALSE(model->hasKey());
    EXPECT_EQ(model->keyEntryStatus(), QString("Couldn't save the key to the keyring"));
    EXPECT_EQ(h.keychain.itemCount(), 0u);
    // With no key stored, no load starts, so the server sees no request at all.
    EXPECT_EQ(server.requests().size(), 0u);
    expectKeyNotLogged();
}

TEST_F(ElevenLabsAccountModelTest, VoicesArriveBeforeTheUsageAndAFailedListKeepsTheOldOnes)
{
    // The voice list comes late, the usage at once: the voices are still taken first.
    FakeReply lateVoices = fixture("voices.json");
    // The voice reply is held back by its awaitsRequests setting and a 100 ms delay on its first
    // piece. The subscription reply therefore arrives first, and the model must still apply the
    // voices before the usage.
    lateVoices.awaitsRequests = 2;
    lateVoices.pieces.front().delay = std::chrono::milliseconds(100);
    server.route("GET", "/v2/voices", lateVoices);
    server.route("GET", "/v1/user/subscription", FakeReply::fixture(200, "subscription.json"));
    start();
    // Each changed signal records how many voices and whether a usage were present at that moment,
    // giving the order in which the two arrived.
    std::vector<std::pair<std::size_t, bool>> seen; // voices, usage at each change
    QObject::connect(model.get(), &ElevenLabsAccountModel::changed, model.get(),
        [&] { seen.emplace_back(model->voices().size(), model->usage().has_value()); });
    model->appear();
    EXPECT_TRUE(model->hasKey());
    EXPECT_TRUE(model->loading());
    settle();
    EXPECT_EQ(requestsTo("/v2/voices"), 1u);
    EXPECT_EQ(requestsTo("/v1/user/subscription"), 1u);
    // A (4, false) entry proves that some change showed the four voices while the usage was still
    // absent.
    const auto voicesFirst = std::find(seen.begin(), seen.end(), std::pair<std::size_t, bool>(4, false));
    EXPECT_NE(voicesFirst, seen.end()) << "the voices are shown before the usage is awaited";
    EXPECT_EQ(seen.back(), (std::pair<std::size_t, bool>(4, true)));
    const ElevenLabsSubscription before = *model->usage();

    // Now the voice list fails while the usage never answers: the load ends at once, keeping both.
    const struct
    {
        FakeReply reply;
        const char* text;
    } failures[] = {
        { FakeReply::text(401, R"({"detail":{"status":"invalid_api_key","message":"Invalid API key"}})"),
            "ElevenLabs rejected the API key" },
        { FakeReply::text(429, R"({"detail":{"message":"Too many concurrent requests"}})"),
            "ElevenLabs: Too many concurrent requests" },
        { FakeReply::text(500, ""), "ElevenLabs error (HTTP 500)" },
        { FakeReply::text(200, R"({"voices": 3})"), "ElevenLabs sent an answer that could not be read" },
    };
    // The subscription now never answers. Each load must still finish within the 3000 ms given to
    // awaitTask, so a failed voice list ends the load on its own.
    server.route("GET", "/v1/user/subscription", FakeReply::silent());
    for (const auto& f : failures) {
        SCOPED_TRACE(f.text);
        server.route("GET", "/v2/voices", f.reply);
        // Cleared for each case, so the log comparison below holds exactly that case's one
        // "connect failed" line.
        h.logger.clear();
        ASSERT_TRUE(test::awaitTask(model->load(), 3000).finished) << "a failed list does not wait for the usage";
        EXPECT_FALSE(model->loading());
        EXPECT_EQ(model->loadError(), QString(f.text));
        EXPECT_EQ(model->statusLine(), QString(f.text));
        EXPECT_EQ(model->voices().size(), 4u);
        // The usage from the first load stays as it was, even though this load's subscription
        // request never answered.
        EXPECT_EQ(model->usage(), before);
        EXPECT_EQ(
            h.logger.messages("elevenlabs"), (std::vector<std::string> { std::string("connect failed: ") + f.text }));
    }
    expectKeyNotLogged();
}

TEST_F(ElevenLabsAccountModelTest, AFailedUsageHidesItsRowWithoutAMessage)
{
    routeAccount("card/subscription-free.json");
    start();
    model->appear();
    settle();
    ASSERT_TRUE(model->isFree());
    // Only the usage request fails now. The voices load as before, so loadError stays empty and
    // only the usage row and the free flag go away.
    server.route("GET", "/v1/user/subscription", FakeReply::text(500, ""));
    ASSERT_TRUE(test::awaitTask(model->load()).finished);
    EXPECT_FALSE(model->usage());
    EXPECT_FALSE(model->isFree());
    EXPECT_FALSE(model->loadError());
    EXPECT_EQ(h.logger.messages("elevenlabs").back(), "connected: 4 voices, usage unknown");
}

TEST_F(ElevenLabsAccountModelTest, RemovingTheKeyEmptiesTheAccountButKeepsTheError)
{
    routeAccount();
    start();
    // Choosing a voice and turning ElevenLabs on beforehand makes it observable that removing the
    // key switches elevenEnabled off.
    h.settings().setElevenVoiceID("v-bob");
    h.settings().setElevenEnabled(true);
    model->appear();
    settle();
    // A 401 sets loadError before the removal, so the test can show the error outlives removeKey.
    server.route("GET", "/v2/voices", FakeReply::text(401, ""));
    ASSERT_TRUE(test::awaitTask(model->load()).finished);
    ASSERT_TRUE(model->loadError());

    // Removal empties voices, usage and shown list at once, before any settle; the coordinator's
    // key, the setting and the keychain item are checked only after the event loop ran.
    model->removeKey();
    EXPECT_FALSE(model->hasKey());
    EXPECT_TRUE(model->voices().empty());
    EXPECT_FALSE(model->usage());
    EXPECT_TRUE(model->shownVoices().empty());
    EXPECT_TRUE(model->loadError()) << "kept, though not shown in key entry";
    settle();
    EXPECT_FALSE(h.coordinator().elevenKey());
    EXPECT_FALSE(h.settings().elevenEnabled());
    EXPECT_EQ(h.keychain.itemCount(), 0u);
    expectKeyNotLogged();
}

TEST_F(ElevenLabsAccountModelTest, TheSwitchChoosingAndTheQuality)
{
    routeAccount();
    start();
    model->appear();
    settle();

    // No voice is chosen yet, so the switch is disabled and its subtitle asks for a choice.
    EXPECT_FALSE(model->switchEnabled());
    EXPECT_EQ(model->switchTitle(), "Read with an ElevenLabs voice");
    EXPECT_EQ(model->switchSubtitle(), "Choose a voice below first.");

    h.settings().setPremiumEnabled(true);
    // Reporting a fallback gives the coordinator a status line, which the model shows in place of
    // its own.
    h.coordinator().onlineVoiceFellBack("ElevenLabs: busy", nullptr);
    ASSERT_TRUE(h.coordinator().elevenStatus());
    EXPECT_EQ(model->statusLine(), h.coordinator().elevenStatus()) << "the coordinator's status comes first";
    // voices() keeps its stored order, with v-zed first on the paid fixture, unlike the code-point
    // order of shownVoices.
    const ElevenLabsVoice& zed = model->voices().front();
    ASSERT_EQ(zed.voice_id, "v-zed");
    model->choose(zed);
    EXPECT_EQ(h.settings().elevenVoiceID(), std::optional<std::string>("v-zed"));
    EXPECT_EQ(h.settings().elevenVoiceName(), std::optional<std::string>("Zed - calm narrator"));
    EXPECT_TRUE(h.settings().elevenEnabled());
    EXPECT_TRUE(h.settings().premiumEnabled()) << "choosing leaves the relay voice alone";
    // Choosing a voice clears the coordinator's fallback status.
    EXPECT_FALSE(h.coordinator().elevenStatus());
    EXPECT_EQ(model->switchTitle(), "Read with Zed");
    EXPECT_EQ(model->switchSubtitle(), "The system voice takes over if ElevenLabs is unavailable.");
    EXPECT_TRUE(model->switchEnabled());

    model->setElevenEnabled(false);
    EXPECT_TRUE(h.settings().premiumEnabled()) << "off leaves the relay voice alone";
    model->setElevenEnabled(true);
    EXPECT_FALSE(h.settings().premiumEnabled()) << "on turns the relay voice off";

    // Segment 0 matches the stored model at start. A stored model that matches no segment shows -1
    // and stays stored until a segment is picked; segment 1 stores "eleven_v4".
    EXPECT_EQ(model->modelSegment(), 0);
    h.settings().setElevenModel("eleven_multilingual_v2");
    EXPECT_EQ(model->modelSegment(), -1) << "another stored model shows no segment";
    EXPECT_EQ(h.settings().elevenModel(), "eleven_multilingual_v2");
    model->setModelSegment(1);
    EXPECT_EQ(h.settings().elevenModel(), "eleven_v4");
}

TEST_F(ElevenLabsAccountModelTest, PreviewsPlayOnlySafeAddresses)
{
    routeAccount();
    start();
    model->appear();
    settle();
    // Neither a file: URL nor a plain http one reaches the preview player or sets previewingID;
    // only the https address starts a preview.
    model->preview(QString("file:///etc/passwd"), "v-bob");
    model->preview(QString("http://storage.example/plain.mp3"), "v-x");
    EXPECT_TRUE(h.previewPlayer.played().empty());
    EXPECT_FALSE(h.coordinator().previewingID());
    model->preview(QString("https://storage.example/zed.mp3"), "v-zed");
    EXPECT_EQ(h.coordinator().previewingID(), QString("v-zed"));
}

TEST_F(ElevenLabsAccountModelTest, TheLibraryIsSearchedOnTheFirstVisitOnly)
{
    routeAccount();
    server.route("GET", "/v1/shared-voices", FakeReply::text(500, ""));
    start();
    model->appear();
    settle();

    // Tab 1 is the library. Its first visit starts a search, and here that search gets the routed
    // 500 reply.
    model->setTab(1);
    settle();
    EXPECT_EQ(requestsTo("/v1/shared-voices"), 1u);
    EXPECT_EQ(model->libraryError(), QString("ElevenLabs error (HTTP 500)"));
    model->setTab(0);
    model->setTab(1);
    settle();
    EXPECT_EQ(requestsTo("/v1/shared-voices"), 2u) << "a failed first search is tried again on the next visit";
    EXPECT_FALSE(model->librarySearching());

    server.route("GET", "/v1/shared-voices", fixture("library.json"));
    // The search text is trimmed before it is sent; the request's query carries "search" = "deep
    // narrator".
    model->setLibrarySearch("  deep narrator\t");
    ASSERT_TRUE(test::awaitTask(model->searchLibrary()).finished);
    EXPECT_EQ(model->library().size(), 3u);
    EXPECT_FALSE(model->libraryError());
    const auto sent = server.requests().back();
    EXPECT_NE(
        std::find(sent.query.begin(), sent.query.end(), std::pair<std::string, std::string>("search", "deep narrator")),
        sent.query.end());
    model->setTab(0);
    model->setTab(1);
    settle();
    // Three requests: the failed first visit, the retried visit, and the explicit searchLibrary.
    // The visit after a non-empty result sends nothing.
    EXPECT_EQ(requestsTo("/v1/shared-voices"), 3u) << "a library that holds voices is not fetched again";

    // A later failure keeps the list.
    server.route("GET", "/v1/shared-voices", FakeReply::text(401, ""));
    // A 401 on a later search sets libraryError but keeps the three voices already found.
    ASSERT_TRUE(test::awaitTask(model->searchLibrary()).finished);
    EXPECT_EQ(model->library().size(), 3u);
    EXPECT_EQ(model->libraryError(), QString("ElevenLabs rejected the API key"));
}

TEST_F(ElevenLabsAccountModelTest, AddingReloadsThenChoosesTheNewVoice)
{
    routeAccount();
    server.route("GET", "/v1/shared-voices", fixture("library.json"));
    start();
    model->appear();
    settle();
    ASSERT_TRUE(test::awaitTask(model->searchLibrary()).finished);
    const ElevenLabsSharedVoice spuds = model->library().front();

    // The add path is /v1/voices/add/ followed by the public owner ID and the voice ID, here
    // owner-1 and lib-spuds from the library fixture. The reload then serves the list that holds
    // the new voice.
    server.route("POST", "/v1/voices/add/owner-1/lib-spuds", fixture("voice-added.json"));
    server.route("GET", "/v2/voices", fixture("voices-after-add.json"));
    using State = ElevenLabsVoiceLists::LibraryState;
    std::vector<std::string> steps;
    // changed may fire several times per step. Only distinct "state chosen" pairs are recorded, so
    // the expected list shows the steps and not the signal count.
    QObject::connect(model.get(), &ElevenLabsAccountModel::changed, model.get(), [&] {
        const State state
            = ElevenLabsVoiceLists::libraryState(spuds, model->voices(), model->adding(), model->isFree());
        const std::string step = state == State::Adding ? "adding" : state == State::Added ? "added" : "other";
        const std::string chosen = h.settings().elevenVoiceID().value_or("none");
        if (steps.empty() || steps.back() != step + " " + chosen) {
            steps.push_back(step + " " + chosen);
        }
    });
    ASSERT_TRUE(test::awaitTask(model->add(spuds)).finished);

    EXPECT_EQ(steps, (std::vector<std::string> { "adding none", "added none", "added lib-spuds" }))
        << "progress until the reload holds the voice, and only then is it chosen";
    EXPECT_EQ(h.settings().elevenVoiceName(), std::optional<std::string>("Grandpa Spuds - storyteller"));
    EXPECT_TRUE(h.settings().elevenEnabled());
    EXPECT_FALSE(model->adding());
    const auto posts = server.requests();
    const auto post = std::find_if(posts.begin(), posts.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(post, posts.end());
    // The POST names the new voice with the same text that is later stored as elevenVoiceName.
    EXPECT_EQ(post->body, R"({"new_name":"Grandpa Spuds - storyteller"})");
    EXPECT_EQ(h.logger.messages("elevenlabs").back(), "added a library voice to My Voices");
    expectKeyNotLogged();
}

TEST_F(ElevenLabsAccountModelTest, LibraryIdsStayOneSegmentOfTheAddPath)
{
    routeAccount();
    start();
    model->appear();
    settle();
    const std::size_t before = server.requests().size();

    ElevenLabsSharedVoice odd;
    // Each ID goes into the path as one segment: the space becomes %20, the slash %2F, ? becomes
    // %3F and # %23. The ".." inside a longer segment stays literal, since it no longer stands
    // alone.
    odd.public_owner_id = "own er/..";
    odd.voice_id = "v?1#x";
    odd.name = "Odd";
    server.route("POST", "/v1/voices/add/own%20er%2F../v%3F1%23x", fixture("voice-added.json"));
    ASSERT_TRUE(test::awaitTask(model->add(odd)).finished);
    ASSERT_GT(server.requests().size(), before);
    EXPECT_EQ(server.requests()[before].path, "/v1/voices/add/own%20er%2F../v%3F1%23x");

    h.settings().setElevenVoiceID("kept");
    // An ID of exactly ".." or "." would climb or stay put as a path segment. add refuses it
    // before sending, sets libraryError, leaves adding false and keeps the chosen voice "kept".
    for (const char* id : { "..", "." }) {
        ElevenLabsSharedVoice climbing;
        climbing.public_owner_id = "owner";
        climbing.voice_id = id;
        const std::size_t count = server.requests().size();
        ASSERT_TRUE(test::awaitTask(model->add(climbing)).finished);
        EXPECT_EQ(server.requests().size(), count) << id << " is refused before anything is sent";
        EXPECT_TRUE(model->libraryError()) << id;
        EXPECT_FALSE(model->adding());
        EXPECT_EQ(h.settings().elevenVoiceID(), std::optional<std::string>("kept"));
    }
}

TEST_F(ElevenLabsAccountModelTest, WithoutAKeyNothingIsRequested)
{
    start(false);
    model->appear();
    std::size_t changes = 0;
    QObject::connect(model.get(), &ElevenLabsAccountModel::changed, model.get(), [&] { ++changes; });
    ASSERT_TRUE(test::awaitTask(model->load()).finished);
    ASSERT_TRUE(test::awaitTask(model->searchLibrary()).finished);
    // A default-built shared voice with no key stored; like load and searchLibrary, it must finish
    // at once.
    ASSERT_TRUE(test::awaitTask(model->add(ElevenLabsSharedVoice {})).finished);
    // Without a key none of the three calls emits changed, so the card does not redraw for
    // nothing.
    EXPECT_EQ(changes, 0u);
    EXPECT_FALSE(model->loading());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ElevenLabsAccountModelTest, AKeyThatArrivesLaterConnectsTheCard)
{
    // The keyring answers after the card came on screen (or another window stored a key).
    routeAccount();
    start(false);
    model->appear();
    ASSERT_FALSE(model->hasKey());
    // The key arrives through the coordinator after the card appeared. The model must notice it
    // and start exactly one load.
    h.coordinator().setElevenKey(QString(kKey));
    settle();
    EXPECT_TRUE(model->hasKey());
    EXPECT_EQ(model->voices().size(), 4u);
    EXPECT_EQ(requestsTo("/v2/voices"), 1u) << "one load";
}

TEST_F(ElevenLabsAccountModelTest, GoingAwayWhileLoadingDropsTheAnswers)
{
    server.route("GET", "/v2/voices", FakeReply::silent());
    server.route("GET", "/v1/user/subscription", FakeReply::silent());
    start();
    model->appear();
    // Both requests are in flight, and their silent replies never answer, when the model is
    // destroyed.
    ASSERT_TRUE(test::waitForRequests(server, 2));
    model.reset(); // must neither crash nor write into the gone model
    // Runs whatever was already queued for the destroyed model; reaching SUCCEED without a crash
    // is the test.
    QCoreApplication::processEvents();
    SUCCEED();
}

} // namespace
} // namespace sayloft
