/*
 * Checks how AppCoordinator chooses, reports and stores voices. It covers whether an online voice
 * (the user's own ElevenLabs key or the premium relay) or a system voice speaks, what a fallback
 * publishes and switches off, and how previews play without touching statistics. It also covers
 * the adoption of natural system voices and the saving of the key in the keyring. Each case builds
 * a fresh CoordinatorHarness: fakes and stored defaults are set before start(), settings through
 * the settings object after it. Time then passes through settle or advance; online routes are
 * answered by FakeHttpServer, and tests wait in real time where audio crosses the network.
 */
#include "CoordinatorHarness.h"

#include "FakeHttpServer.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

using namespace sayloft;
using namespace sayloft::test;

namespace {

using Lines = std::vector<std::string>;

// The keyring service and account under which the key is stored; the checks read the stored key
// back with them.
constexpr const char* kService = "com.sayloft.app";
constexpr const char* kAccount = "elevenlabs";

// The exception a fallback receives when the service cannot be reached; its text shows up in the
// reason as "(timed out)".
std::exception_ptr networkError()
{
    return std::make_exception_ptr(ElevenLabsClient::APIError::network("timed out"));
}

// The utterances as one text.
std::string joined(const Lines& texts)
{
    std::string text;
    for (const auto& piece : texts) {
        // There is a space between pieces and none before the first, so {"a", "b"} becomes "a b".
        // Comparisons then do not depend on how the speech was cut into utterances.
        text += (text.empty() ? "" : " ") + piece;
    }
    return text;
}

} // namespace

// Without an app rule, the own-key route needs the key, the switch and an online voice ID, and the
// relay needs its configuration, the premium switch and a premium voice ID. An online rule forces
// the online voice even with the switch off, but still needs a key or the relay. A system rule
// wins over every switch.
TEST(AppCoordinatorVoicesTest, UsingElevenFollowsTheApplicationsVoiceAndTheSwitches)
{
    // None sets no rule for the application, Eleven names the online voice, and Apple names the
    // system voice "v/fr".
    enum class Rule { None, Eleven, Apple };
    struct Case
    {
        std::string name;
        Rule rule;
        bool relay; // the service address and the relay credential are configured
        bool premiumEnabled;
        bool premiumVoice;
        bool key;
        bool elevenEnabled;
        bool elevenVoice;
        bool premiumReady;
        // True when either online route speaks, whether the own key or the relay.
        bool usingEleven;
    };
    const Case cases[] = {
        { "nothing set", Rule::None, false, false, false, false, false, false, false, false },
        { "own key, switch on", Rule::None, false, false, false, true, true, true, false, true },
        { "own key, switch off", Rule::None, false, false, false, true, false, true, false, false },
        { "switch on, no voice", Rule::None, false, false, false, true, true, false, false, false },
        { "switch on, no key", Rule::None, false, false, false, false, true, true, false, false },
        { "relay ready", Rule::None, true, true, true, false, false, false, true, true },
        { "relay on, not configured", Rule::None, false, true, true, false, false, false, false, false },
        { "relay on, no voice", Rule::None, true, true, false, false, false, false, false, false },
        { "relay configured, switched off", Rule::None, true, false, true, false, false, false, false, false },
        { "online rule, switch off", Rule::Eleven, false, false, false, true, false, true, false, true },
        { "online rule, no key", Rule::Eleven, false, false, false, false, true, true, false, false },
        { "online rule, relay ready", Rule::Eleven, true, true, true, false, false, false, true, true },
        { "system rule over everything", Rule::Apple, true, true, true, true, true, true, true, false },
        { "system rule, nothing else", Rule::Apple, false, false, false, false, false, false, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        // Two system voices, so a system rule's "v/fr" can be told from the settings' "v/en".
        h.synthesizer.setVoices({ defaultVoice("v/en", "English"), defaultVoice("v/fr", "French") }, "v/en");
        if (c.relay) {
            h.configureRelay();
        }
        if (c.key) {
            h.storeElevenKey();
        }
        h.start();
        ReadingSettings& settings = h.settings();
        // Settings changed after start(). selectVoiceFor below is what brings them into the
        // session.
        settings.setVoiceIdentifier(std::string("v/en"));
        settings.setPremiumEnabled(c.premiumEnabled);
        settings.setPremiumVoiceID(c.premiumVoice ? std::optional<std::string>("relay-voice") : std::nullopt);
        settings.setElevenEnabled(c.elevenEnabled);
        settings.setElevenVoiceID(c.elevenVoice ? std::optional<std::string>("own-voice") : std::nullopt);
        if (c.rule != Rule::None) {
            // The rule names the same bundle ID that selectVoiceFor is called with below.
            settings.setAppVoices({ AppVoiceRule { "org.example.Editor", "Editor",
                c.rule == Rule::Eleven ? AppVoiceRule::Voice::eleven() : AppVoiceRule::Voice::apple("v/fr") } });
        }

        AppCoordinator& coordinator = h.coordinator();
        coordinator.selectVoiceFor(std::string("org.example.Editor"));
        EXPECT_EQ(coordinator.premiumReady(), c.premiumReady);
        EXPECT_EQ(coordinator.usingEleven(), c.usingEleven);
        const ReadingSession& session = coordinator.session();
        // While an online voice speaks, the session's first chunk is capped at 80 UTF-16 units; a
        // system voice has no cap.
        EXPECT_EQ(session.leadChunkMaxUTF16(), c.usingEleven ? std::optional<std::int64_t>(80) : std::nullopt);
        // Only a system rule changes the session's voice, to "v/fr"; an online rule leaves the
        // system voice at "v/en".
        EXPECT_EQ(session.voiceIdentifier(), c.rule == Rule::Apple ? "v/fr" : "v/en");

        // Another application has no rule: the switches alone decide.
        coordinator.selectVoiceFor(std::string("org.example.Other"));
        EXPECT_EQ(session.voiceIdentifier(), "v/en");
    }
}

TEST(AppCoordinatorVoicesTest, AppliesThePaceOfTheSettings)
{
    CoordinatorHarness h;
    h.start();
    // For every preset, applySpeechSettings carries the new pace into the session's rate.
    for (const PacePreset pace : kAllPacePresets) {
        SCOPED_TRACE(std::string(toString(pace)));
        h.settings().setPace(pace);
        h.coordinator().applySpeechSettings();
        EXPECT_EQ(h.coordinator().session().rate(), rate(pace));
    }
}

TEST(AppCoordinatorVoicesTest, AFallbackPublishesItsReasonAndTurnsARefusedVoiceOff)
{
    // The two endings of a published status. The refusal ending goes with turning the online
    // switch off, and the "for now" ending with keeping it on. Each begins with a space and is
    // appended straight after the reason.
    const QString refusal = " Switched back to the system voice — pick a voice marked “Works on Free”.";
    const QString forNow = " — using the system voice for now.";
    const auto invalidKey = std::make_exception_ptr(ElevenLabsClient::APIError::invalidKey());
    const auto httpError = [](const char* text) {
        return std::make_exception_ptr(ElevenLabsClient::APIError::http(400, QString(text)));
    };
    struct Case
    {
        std::string name;
        bool relayReady;
        QString reason;
        std::exception_ptr error;
        std::optional<QString> elevenStatus;
        std::optional<QString> premiumStatus;
        bool elevenEnabledAfter;
    };
    // An invalid key and the texts "upgrade" and "cannot use", matched in any case, count as
    // refusals: the status gets the refusal ending and the switch goes off. A network failure only
    // gets the "for now" ending. With the relay in use, the reason goes to the premium status
    // alone, unchanged, and the own-key switch stays on even for an invalid key.
    const Case cases[] = {
        { "invalid key", false, "ElevenLabs rejected the API key", invalidKey,
            "ElevenLabs rejected the API key" + refusal, std::nullopt, false },
        { "upgrade in any case", false, "ElevenLabs: Please UpGrade your plan",
            httpError("ElevenLabs: Please UpGrade your plan"), "ElevenLabs: Please UpGrade your plan" + refusal,
            std::nullopt, false },
        { "cannot use", false, "ElevenLabs: free users Cannot Use library voices",
            httpError("ElevenLabs: free users Cannot Use library voices"),
            "ElevenLabs: free users Cannot Use library voices" + refusal, std::nullopt, false },
        { "network", false, "Can't reach ElevenLabs (timed out)", networkError(),
            "Can't reach ElevenLabs (timed out)" + forNow, std::nullopt, true },
        { "relay in use", true, "Premium voice unavailable (upgrade)", invalidKey, std::nullopt,
            "Premium voice unavailable (upgrade)", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        if (c.relayReady) {
            h.configureRelay();
        }
        h.start();
        h.settings().setElevenEnabled(true);
        h.settings().setPremiumEnabled(c.relayReady);
        h.settings().setPremiumVoiceID(std::string("relay-voice"));

        // The reason is published as given, and the error decides the kind of fallback.
        h.coordinator().onlineVoiceFellBack(c.reason, c.error);
        EXPECT_EQ(h.coordinator().elevenStatus(), c.elevenStatus);
        EXPECT_EQ(h.coordinator().premiumStatus(), c.premiumStatus);
        EXPECT_EQ(h.settings().elevenEnabled(), c.elevenEnabledAfter);
    }
}

TEST(AppCoordinatorVoicesTest, APreviewSpeaksItsSampleAndCountsForNothing)
{
    struct Case
    {
        std::string name;
        std::optional<std::string> chosen; // the voice of the settings
        std::optional<std::string> previewed; // the voice asked for
        PacePreset pace;
        std::string sample;
        std::string previewingID;
        std::optional<std::string> spokenWith;
    };
    // With no voice named, or one not installed, the sample is the generic sentence with the
    // pace's name. An installed voice introduces itself by name. previewingID is "default" when no
    // voice is named, and a missing spokenWith means the requests carry no voice identifier. A
    // voice not installed is still requested by its ID.
    const Case cases[] = {
        { "nothing chosen", std::nullopt, std::nullopt, PacePreset::Normal,
            "This is how the selected voice sounds at the normal speed.", "default", std::nullopt },
        { "the chosen voice", std::string("v/en"), std::nullopt, PacePreset::Slow,
            "This is how the selected voice sounds at the slow speed.", "v/en", std::string("v/en") },
        { "an installed voice", std::string("v/en"), std::string("v/ava"), PacePreset::VeryFast,
            "Hi, I'm Ava. This is how I sound at the very fast speed.", "v/ava", std::string("v/ava") },
        { "a voice not installed", std::nullopt, std::string("v/gone"), PacePreset::Maximum,
            "This is how the selected voice sounds at the maximum speed.", "v/gone", std::string("v/gone") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.synthesizer.setVoices({ defaultVoice("v/en", "English"), defaultVoice("v/ava", "Ava") }, "v/en");
        h.start();
        h.settings().setVoiceIdentifier(c.chosen);
        h.settings().setPace(c.pace);
        AppCoordinator& coordinator = h.coordinator();

        coordinator.previewVoice(c.previewed);
        h.settle();
        EXPECT_EQ(joined(h.renderedTexts()), c.sample);
        ASSERT_FALSE(h.synthesizer.requests().empty());
        // Every utterance of the sample is requested with the same voice.
        for (const auto& request : h.synthesizer.requests()) {
            EXPECT_EQ(request.request.voiceIdentifier, c.spokenWith);
        }
        EXPECT_EQ(coordinator.previewingID(), QString::fromStdString(c.previewingID));
        // The preview runs through the session as a selection-only reading with high confidence
        // and no source application.
        const auto& payload = coordinator.session().payload();
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->mode, ReadingMode::SelectionOnly);
        EXPECT_EQ(payload->origin, TextOrigin::AccessibilitySelection);
        EXPECT_EQ(payload->precision, AnchorPrecision::Element);
        EXPECT_EQ(payload->confidence, ConfidenceCategory::High);
        EXPECT_EQ(payload->sourceBundleID, std::nullopt);

        // Clearing the tape leaves only what happens from here for the search below.
        h.clearTape();
        // Ten seconds cover both the end of the sample and the return to idle a few seconds later.
        h.advance(10);
        // Completed, then back to idle a few seconds later.
        EXPECT_NE(std::find(h.tape().begin(), h.tape().end(), "state=Finished selection"), h.tape().end());
        EXPECT_EQ(coordinator.state(), SessionState::idle());
        EXPECT_EQ(coordinator.previewingID(), std::nullopt);
        // After the preview, no voice-used label is set and the listening statistics stay at zero.
        EXPECT_EQ(coordinator.lastVoiceUsed(), std::nullopt);
        EXPECT_EQ(coordinator.stats().stats().totalWords, 0);
        EXPECT_EQ(coordinator.stats().stats().totalSeconds, 0.0);
    }
}

TEST(AppCoordinatorVoicesTest, APreviewLeavesTheInterruptedReadingItsHeardWords)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& coordinator = h.coordinator();
    // The reading has eight words; after 0.35 s of harness time it is speaking but has not
    // finished, so nothing is counted yet.
    readDirectly(coordinator, u"one two three four five six seven eight");
    h.advance(0.35);
    ASSERT_EQ(coordinator.state(), SessionState::speaking());
    EXPECT_EQ(coordinator.stats().stats().totalWords, 0) << "nothing finished yet";

    // The preview stops the reading, and the words heard so far are credited at that moment: at
    // least three words and more than 0.3 s.
    coordinator.previewVoice(std::nullopt);
    const ListeningStats heard = coordinator.stats().stats();
    EXPECT_GE(heard.totalWords, 3);
    EXPECT_GT(heard.totalSeconds, 0.3);

    h.clearTape();
    h.advance(10);
    EXPECT_NE(std::find(h.tape().begin(), h.tape().end(), "state=Finished selection"), h.tape().end());
    // The preview's own completion adds nothing to what the interrupted reading was credited.
    EXPECT_EQ(coordinator.stats().stats().totalWords, heard.totalWords);
    EXPECT_EQ(coordinator.stats().stats().totalSeconds, heard.totalSeconds);
}

TEST(AppCoordinatorVoicesTest, TheVoiceUsedLabelNamesTheVoiceThatSpeaks)
{
    // Both online routes answer with a short stretch of audio.
    FakeHttpServer server;
    const std::string pcm(4800, '\x10');
    // The own-key route posts to a path that holds the voice ID "own-voice". The relay route posts
    // to "/api/tts" under the relay address, which for these cases is this server.
    server.route("POST", "/v1/text-to-speech/own-voice/stream", FakeReply::text(200, pcm, "audio/pcm"));
    server.route("POST", "/api/tts", FakeReply::text(200, pcm, "audio/pcm"));
    struct Case
    {
        std::string name;
        std::optional<std::string> chosen;
        bool key;
        bool relay;
        std::optional<std::string> elevenName;
        std::optional<std::string> premiumName;
        std::string label;
    };
    // A chosen system voice is labelled with its name, and a voice not installed falls back to
    // "System Default". The own key shows the stored ElevenLabs name, or "your voice" without one.
    // The relay wins over the own key and shows the premium name up to " - ", so "Aria - calm,
    // narration" gives "Aria"; without a name it shows "voice".
    const Case cases[] = {
        { "system default", std::nullopt, false, false, std::nullopt, std::nullopt, "System Default" },
        { "a chosen system voice", std::string("v/en"), false, false, std::nullopt, std::nullopt, "System · English" },
        { "a chosen voice not installed", std::string("v/gone"), false, false, std::nullopt, std::nullopt,
            "System Default" },
        { "own key", std::nullopt, true, false, std::string("Rachel"), std::nullopt, "ElevenLabs · Rachel" },
        { "own key, no name", std::nullopt, true, false, std::nullopt, std::nullopt, "ElevenLabs · your voice" },
        { "relay", std::nullopt, true, true, std::string("Rachel"), std::string("Aria - calm, narration"),
            "Premium · Aria" },
        { "relay, no name", std::nullopt, false, true, std::nullopt, std::nullopt, "Premium · voice" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.synthesizer.setVoices({ defaultVoice("v/en", "English") }, "v/en");
        h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
        if (c.key) {
            h.storeElevenKey();
        }
        if (c.relay) {
            h.configureRelay(QUrl(QString::fromStdString(server.baseUrl())));
        }
        h.start();
        ReadingSettings& settings = h.settings();
        settings.setVoiceIdentifier(c.chosen);
        // The online switches follow the case's key and relay, and applySpeechSettings below
        // carries them into the session.
        settings.setElevenEnabled(c.key);
        settings.setElevenVoiceID(std::string("own-voice"));
        settings.setElevenVoiceName(c.elevenName);
        settings.setPremiumEnabled(c.relay);
        settings.setPremiumVoiceID(std::string("relay-voice"));
        settings.setPremiumVoiceName(c.premiumName);
        h.coordinator().applySpeechSettings();

        // The spy is attached before reading, so an emission during the first advance is not
        // missed.
        QSignalSpy labelled(&h.coordinator(), &AppCoordinator::lastVoiceUsedChanged);
        readDirectly(h.coordinator(), u"Hello there.");
        h.advance(0.05);
        if (labelled.isEmpty()) {
            // A system voice's label arrives within the 0.05 s of harness time; when none has come
            // yet, the test waits up to 5 s of real time.
            ASSERT_TRUE(labelled.wait(5000)); // the online voice's first audio comes over the network
        }
        EXPECT_EQ(h.coordinator().lastVoiceUsed(), QString::fromStdString(c.label));
        const auto messages = h.logger.messages("reading");
        // The label is also logged, prefixed with "voice used: ".
        EXPECT_NE(std::find(messages.begin(), messages.end(), "voice used: " + c.label), messages.end());
    }
}

TEST(AppCoordinatorVoicesTest, AdoptsANaturalVoiceUnlessANaturalOneIsChosen)
{
    struct Case
    {
        std::string name;
        std::vector<VoiceInfo> voices;
        std::optional<std::string> chosen;
        std::optional<std::string> after;
        std::optional<QString> notice;
    };
    const auto english = defaultVoice("v/en", "English");
    const auto ava = naturalVoice("v/ava", "Ava", "Premium");
    const auto zoe = naturalVoice("v/zoe", "Zoe", "Enhanced");
    const QString avaNotice = "Now using Ava (Premium) — a natural voice";
    // A default voice that is chosen, missing, or not chosen at all gives way to the Premium
    // voice, with a notice. A chosen natural voice is kept, so the Enhanced Zoe stays even though
    // Ava is Premium. With no natural voice installed, nothing changes.
    const Case cases[] = {
        { "nothing chosen", { english, ava }, std::nullopt, std::string("v/ava"), avaNotice },
        { "a default voice chosen", { english, ava }, std::string("v/en"), std::string("v/ava"), avaNotice },
        { "the chosen voice is gone", { english, ava }, std::string("v/gone"), std::string("v/ava"), avaNotice },
        { "an enhanced voice chosen", { english, ava, zoe }, std::string("v/zoe"), std::string("v/zoe"), std::nullopt },
        { "no natural voice", { english }, std::string("v/en"), std::string("v/en"), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.synthesizer.setVoices(c.voices, "v/en");
        if (c.chosen) {
            // The chosen voice is written to defaults before start(), where it is read.
            h.defaults.setValue("voiceIdentifier", *c.chosen);
        }
        h.start();
        EXPECT_EQ(h.settings().voiceIdentifier(), c.after);
        if (c.notice) {
            // The session is checked only when a switch happened, and it must hold the new voice
            // with no further call.
            EXPECT_EQ(h.coordinator().session().voiceIdentifier(), c.after) << "the switch reaches the session at once";
        }
        EXPECT_EQ(h.coordinator().voiceNotice(), c.notice);
        const auto messages = h.logger.messages("reading");
        // The switch is logged exactly once, and not at all when no notice is published.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "voice: switched to a natural voice (Premium)"),
            c.notice ? 1 : 0);
    }
}

TEST(AppCoordinatorVoicesTest, AdoptsANaturalVoiceInstalledWhileRunning)
{
    CoordinatorHarness h;
    h.synthesizer.setVoices({ defaultVoice("v/en", "English") }, "v/en");
    h.defaults.setValue("voiceIdentifier", std::string("v/en"));
    h.start();
    ASSERT_EQ(h.coordinator().voiceNotice(), std::nullopt);

    h.synthesizer.setVoices({ defaultVoice("v/en", "English"), naturalVoice("v/ava", "Ava", "Premium") }, "v/en");
    // The change is announced while running; after settling, the settings and the session hold the
    // natural voice.
    h.synthesizer.announceVoicesChanged();
    h.settle();
    EXPECT_EQ(h.settings().voiceIdentifier(), "v/ava");
    EXPECT_EQ(h.coordinator().session().voiceIdentifier(), "v/ava");
    EXPECT_EQ(h.coordinator().voiceNotice(), QString("Now using Ava (Premium) — a natural voice"));
    // The tape holds only the notice, so the adoption publishes one entry.
    EXPECT_EQ(h.tape(), Lines { "voiceNotice=Now using Ava (Premium) — a natural voice" });
}

// A synthesizer still listing its voices when the program starts is not waited for: its natural
// voice is adopted when the listing arrives.
TEST(AppCoordinatorVoicesTest, AdoptsANaturalVoiceOnceTheVoicesAreListed)
{
    CoordinatorHarness h;
    h.synthesizer.setVoices({ defaultVoice("v/en", "English"), naturalVoice("v/ava", "Ava", "Premium") }, "v/en");
    // The voice list is held back, so start() proceeds without it: no voice is chosen and no
    // notice is shown until the announcement below.
    h.synthesizer.holdVoiceList();
    h.start();
    EXPECT_EQ(h.settings().voiceIdentifier(), std::nullopt);
    EXPECT_EQ(h.coordinator().voiceNotice(), std::nullopt);

    h.synthesizer.announceVoicesChanged();
    h.settle();
    EXPECT_EQ(h.settings().voiceIdentifier(), "v/ava");
    EXPECT_EQ(h.coordinator().session().voiceIdentifier(), "v/ava");
    EXPECT_EQ(h.coordinator().voiceNotice(), QString("Now using Ava (Premium) — a natural voice"));
}

TEST(AppCoordinatorVoicesTest, StoresATrimmedKeyOrRemovesItWhenBlank)
{
    struct Case
    {
        std::string name;
        std::optional<QString> given;
        std::optional<std::string> stored;
        bool elevenEnabledAfter;
    };
    // Blanks and line breaks around a key are trimmed before saving, and the switch stays on. A
    // key that is blank, or no key at all, removes the stored key and turns the switch off.
    const Case cases[] = {
        { "a key with blanks around it", QString(" sk-new \n"), std::string("sk-new"), true },
        { "blanks and line breaks only", QString("  \n"), std::nullopt, false },
        { "nothing", std::nullopt, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        h.storeElevenKey("sk-old");
        h.start();
        AppCoordinator& coordinator = h.coordinator();
        h.settings().setElevenEnabled(true);
        // A network fallback sets a status first, so the checks below can show that setElevenKey
        // clears it in every case.
        coordinator.onlineVoiceFellBack("Can't reach ElevenLabs (offline)", networkError());
        ASSERT_TRUE(coordinator.elevenStatus().has_value());

        coordinator.setElevenKey(c.given);
        h.settle();
        EXPECT_EQ(h.keychain.item(kService, kAccount), c.stored);
        EXPECT_EQ(coordinator.elevenKey(),
            c.stored ? std::optional<QString>(QString::fromStdString(*c.stored)) : std::nullopt);
        EXPECT_EQ(h.settings().elevenEnabled(), c.elevenEnabledAfter);
        EXPECT_EQ(coordinator.elevenStatus(), std::nullopt);
        const auto messages = h.logger.messages("reading");
        // "key saved" is logged only when a key was stored.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "elevenlabs: key saved to keyring"), c.stored ? 1 : 0);
    }
}

TEST(AppCoordinatorVoicesTest, AKeyringThatRefusesTheKeyKeepsTheOldOne)
{
    CoordinatorHarness h;
    h.storeElevenKey("sk-old");
    h.start();
    // The failure is set after start(), so the first read of "sk-old" still succeeds.
    h.keychain.setStoreFailure(KeychainStatus::Error);
    h.coordinator().setElevenKey(QString("sk-new"));
    h.settle();
    // The old key stays in use and in the keyring, and the status and an error log line say the
    // new one was not saved.
    EXPECT_EQ(h.coordinator().elevenKey(), QString("sk-old"));
    EXPECT_EQ(h.keychain.item(kService, kAccount), "sk-old");
    EXPECT_EQ(h.coordinator().elevenStatus(), QString("Couldn't save the key to the keyring"));
    EXPECT_EQ(h.logger.lines().back(),
        (FakeLogger::Line { "reading", LogLevel::Error, "elevenlabs: key could not be saved to keyring" }));
}

TEST(AppCoordinatorVoicesTest, AnOnlineVoiceThatRefusesTheKeyGivesWayToTheSystemVoice)
{
    FakeHttpServer server;
    server.route("POST", "/v1/text-to-speech/own-voice/stream",
        FakeReply::text(401, R"({"detail": {"status": "invalid_api_key", "message": "Invalid API key"}})"));
    CoordinatorHarness h;
    h.service.elevenLabsURL = QUrl(QString::fromStdString(server.baseUrl()));
    h.storeElevenKey();
    h.start();
    h.settings().setElevenEnabled(true);
    h.settings().setElevenVoiceID(std::string("own-voice"));
    AppCoordinator& coordinator = h.coordinator();
    // applySpeechSettings carries the switch and the voice into the session before usingEleven is
    // checked.
    coordinator.applySpeechSettings();
    ASSERT_TRUE(coordinator.usingEleven());

    QSignalSpy status(&coordinator, &AppCoordinator::elevenStatusChanged);
    readDirectly(coordinator, u"Read this online. Then this.");
    // The refusal comes over the real network, so the spy waits up to 5 s.
    ASSERT_TRUE(status.wait(5000));
    // The reason and the refusal ending join without a separator other than the ending's own
    // leading space.
    EXPECT_EQ(coordinator.elevenStatus(),
        QString("ElevenLabs rejected the API key Switched back to the system voice — pick a voice marked “Works on "
                "Free”."));
    EXPECT_FALSE(h.settings().elevenEnabled());
    ASSERT_FALSE(server.requests().empty());
    for (const auto& request : server.requests()) {
        // Every request carried the key the harness stored by default, "sk-test".
        EXPECT_EQ(request.header("xi-api-key"), "sk-test");
    }

    // The system voice speaks what the online voice could not, from the start.
    h.advance(5);
    // The system voice speaks the whole text, including what was sent to the online voice first.
    EXPECT_EQ(joined(h.renderedTexts()), "Read this online. Then this.");
    // The label names the system voice and the reason the online voice refused.
    EXPECT_EQ(coordinator.lastVoiceUsed(),
        QString("System Default — ElevenLabs refused: ElevenLabs rejected the API key"));
    // The reading ended naturally (and has returned to idle since).
    EXPECT_NE(std::find(h.tape().begin(), h.tape().end(), "state=Finished available document"), h.tape().end());
}

TEST(AppCoordinatorVoicesTest, TheOnlineVoiceSpeaksThroughTheRelayOrTheUsersOwnKey)
{
    struct Case
    {
        std::string name;
        bool relay;
        bool key;
        bool elevenVoice;
        std::optional<ElevenLabsConfig> config;
    };
    const auto relayRoute = ElevenLabsRoute::premium(QUrl("https://service.example"), "relay-secret");
    // The relay wins over the own key, with its own voice and the model "eleven_v4_turbo" rather
    // than the settings' "model-x". The own-key route uses the settings' voice and model. Both
    // routes carry the pace, and the own-key route needs a key and a voice ID; with either missing
    // there is no configuration.
    const Case cases[] = {
        { "relay ready, own key too", true, true, true,
            ElevenLabsConfig { relayRoute, "relay-voice", "eleven_v4_turbo", PacePreset::Faster } },
        { "own key and voice", false, true, true,
            ElevenLabsConfig { ElevenLabsRoute::ownKey("sk-test"), "own-voice", "model-x", PacePreset::Faster } },
        { "own key, no voice", false, true, false, std::nullopt },
        { "voice, no key", false, false, true, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        if (c.relay) {
            h.configureRelay();
        }
        if (c.key) {
            h.storeElevenKey();
        }
        h.start();
        ReadingSettings& settings = h.settings();
        settings.setPace(PacePreset::Faster);
        settings.setPremiumEnabled(true);
        settings.setPremiumVoiceID(std::string("relay-voice"));
        settings.setElevenEnabled(false); // the configuration does not depend on the switch
        settings.setElevenVoiceID(c.elevenVoice ? std::optional<std::string>("own-voice") : std::nullopt);
        settings.setElevenModel("model-x");
        EXPECT_EQ(h.coordinator().onlineVoiceConfig(), c.config);
    }
}

TEST(AppCoordinatorVoicesTest, AnOnlinePreviewCountsAsPlayingForNineSecondsOfItsOwn)
{
    CoordinatorHarness h;
    h.start();
    AppCoordinator& coordinator = h.coordinator();
    readDirectly(coordinator, u"A reading that the preview ends.");
    h.advance(0.05);
    ASSERT_TRUE(coordinator.state().isActive());

    const QUrl first("https://voices.example/first.mp3");
    const QUrl second("https://voices.example/second.mp3");
    // Starting an online preview stops the reading in progress.
    coordinator.previewElevenVoice(first, "v1");
    EXPECT_EQ(coordinator.state(), SessionState::stopped());
    EXPECT_EQ(coordinator.previewingID(), QString("v1"));
    h.advance(5);
    // The second preview starts 5 s after the first and gets its own 9 s.
    coordinator.previewElevenVoice(second, "v2");
    h.advance(4.5); // the first preview's 9 s are over
    // At 9.5 s the first preview's time is over, but v2 is still counted as playing.
    EXPECT_EQ(coordinator.previewingID(), QString("v2"));
    h.advance(5);
    // At 14.5 s, past the second preview's end at 14 s, nothing is previewing.
    EXPECT_EQ(coordinator.previewingID(), std::nullopt);

    // The same voice again: the earlier preview's time does not cut the later one short.
    coordinator.previewElevenVoice(first, "v1");
    h.advance(5);
    coordinator.previewElevenVoice(first, "v1");
    h.advance(4.5);
    // The second start of v1 runs its full 9 s, even though the first start's time ran out at 9 s.
    EXPECT_EQ(coordinator.previewingID(), QString("v1"));
    h.advance(5);
    EXPECT_EQ(coordinator.previewingID(), std::nullopt);
    // Every preview is handed to the player, including the same URL twice in a row.
    EXPECT_EQ(h.previewPlayer.played(), (std::vector<QUrl> { first, second, first, first }));
}
