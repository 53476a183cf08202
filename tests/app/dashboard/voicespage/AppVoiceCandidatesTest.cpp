/*
 * Tests AppVoiceCandidates, the helpers behind per-application voice rules. It covers the
 * applications offered for a new rule, drawn from recent listens and then from running
 * applications, and the voice options a rule's row can pick. It also covers reading, writing,
 * removing and adding rules in ReadingSettings, and picking an application from a desktop entry
 * file. The settings tests run over FakeDefaults in a temporary folder. The desktop-file test
 * points XDG_DATA_HOME at a temporary folder and restores it afterwards.
 */
#include "dashboard/voicespage/AppVoiceCandidates.h"

#include "defaults/FakeDefaults.h"
#include "settings/ReadingSettings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace sayloft {

// Lets gtest print a candidate as its name and bundle id in failure messages.
void PrintTo(const AppVoiceCandidates::Candidate& c, std::ostream* out)
{
    *out << "{" << c.name.toStdString() << ", " << c.bundleID << "}";
}

namespace {

using AppVoiceCandidates::Candidate;
using Voice = AppVoiceRule::Voice;

ListenEntry listen(const char* name, std::optional<std::u16string> bundleID)
{
    ListenEntry entry;
    entry.appName = QString::fromUtf8(name).toStdU16String();
    entry.bundleID = std::move(bundleID);
    return entry;
}

// A running application with the given id and name; its other fields are fixed.
ApplicationInfo app(std::string bundleID, QString name)
{
    return ApplicationInfo { 100, std::move(bundleID), std::move(name), std::nullopt };
}

// A rule named after its id, with the online voice unless another voice is given.
AppVoiceRule rule(std::string bundleID, Voice voice = Voice::eleven())
{
    return AppVoiceRule { bundleID, bundleID + " app", std::move(voice) };
}

TEST(AppVoiceCandidates, RecentListensThenRunningApplications)
{
    const std::vector<AppVoiceRule> rules { rule("org.example.Ruled") };
    const std::vector<std::string> own { "com.sayloft.app", "sayloft" };
    const std::vector<ListenEntry> recent {
        listen("Mail", u"org.example.Mail"),
        listen("No id", std::nullopt),
        listen("Ruled", u"org.example.Ruled"),
        listen("Sayloft", u"com.sayloft.app"),
        listen("Mail again", u"org.example.Mail"),
        listen("Browser", u"org.example.Browser"),
    };
    const std::vector<ApplicationInfo> running {
        app("org.example.Browser", "Browser (running)"),
        app("sayloft", "Sayloft from the build"),
        app("org.example.NoId", "No id"),
        app("org.example.Nameless", ""),
        app("org.example.Ruled", "Ruled"),
        app("", "Empty id"),
    };
    // Recent listens come first and running applications fill in after them. The listen without an
    // id is skipped, though the running app with the same name and an id is kept. Browser keeps
    // its listen's name rather than its running name, and the running app with an empty id is
    // dropped.
    EXPECT_EQ(AppVoiceCandidates::candidates(rules, own, recent, running),
        (std::vector<Candidate> {
            { "Mail", "org.example.Mail" },
            { "Browser", "org.example.Browser" },
            { "No id", "org.example.NoId" },
            { "org.example.Nameless", "org.example.Nameless" },
        }))
        << "once each, at the place of the newest listen; no ruled app, no own app, a nameless app by its id";
}

TEST(AppVoiceCandidates, AtMostFourteen)
{
    std::vector<ListenEntry> recent;
    for (int i = 0; i < 20; ++i) {
        const std::string id = "org.example.App" + std::to_string(i);
        recent.push_back(listen(id.c_str(), QString::fromStdString(id).toStdU16String()));
    }
    const std::vector<ApplicationInfo> running { app("org.example.Running", "Running") };
    const auto found = AppVoiceCandidates::candidates({}, {}, recent, running);
    // Twenty listens are cut to the first fourteen, leaving no place for the running app.
    ASSERT_EQ(found.size(), 14u);
    EXPECT_EQ(found.front().bundleID, "org.example.App0");
    EXPECT_EQ(found.back().bundleID, "org.example.App13");

    // Thirteen listens leave one place, which the running app fills.
    const std::vector<ListenEntry> few(recent.begin(), recent.begin() + 13);
    const auto topped = AppVoiceCandidates::candidates({}, {}, few, running);
    ASSERT_EQ(topped.size(), 14u);
    EXPECT_EQ(topped.back().bundleID, "org.example.Running");
}

TEST(AppVoiceCandidates, OnlineVoiceNameAndOptions)
{
    const struct
    {
        std::optional<std::string> stored;
        const char* shown;
    } names[] = {
        { std::nullopt, "ElevenLabs" },
        { "Rachel", "Rachel" },
        { "Zed - calm - narrator", "Zed" },
        { " - leading", "" },
        { "Dash \u2013 joined", "Dash \u2013 joined" },
    };
    // elevenName falls back to the service's name when nothing is stored. Otherwise it keeps what
    // comes before the first " - " (space, dash, space), so a leading separator leaves an empty
    // name, and an en dash does not count as the separator.
    for (const auto& n : names) {
        EXPECT_EQ(AppVoiceCandidates::elevenName(n.stored), QString::fromUtf8(n.shown));
    }

    const std::vector<VoiceInfo> featured { { "en-us", "English (America)", "en-US", "Default" },
        { "en-gb", "English (Great Britain)", "en-GB", "Default" } };
    const AppVoiceRule appleRule = rule("org.example.Mail", Voice::apple("en-gb"));
    const AppVoiceRule elevenRule = rule("org.example.Browser");
    using Option = AppVoiceCandidates::VoiceOption;
    const Option us { "English (America)", Voice::apple("en-us") };
    const Option gb { "English (Great Britain)", Voice::apple("en-gb") };
    // The online option is offered only with both a key and a chosen voice id, labelled by the cut
    // name and the service suffix. A rule already on the online voice keeps the option without
    // either, under the fallback name. System options follow the featured order.
    const struct
    {
        const char* what;
        const AppVoiceRule& rule;
        bool key;
        std::optional<std::string> voiceID;
        std::optional<std::string> voiceName;
        std::vector<Option> options;
    } cases[] = {
        { "key and voice: the online voice is offered", appleRule, true, "v1", "Zed - calm",
            { us, gb, { "Zed (ElevenLabs)", Voice::eleven() } } },
        { "key without a chosen voice: system voices only", appleRule, true, std::nullopt, "Zed", { us, gb } },
        { "a voice without a key: system voices only", appleRule, false, "v1", "Zed", { us, gb } },
        { "an online rule keeps its option without a key or a name", elevenRule, false, std::nullopt, std::nullopt,
            { us, gb, { "ElevenLabs (ElevenLabs)", Voice::eleven() } } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVoiceCandidates::voiceOptions(c.rule, featured, c.key, c.voiceID, c.voiceName), c.options)
            << c.what;
    }
    // Only a rule on a system voice has a current system voice.
    EXPECT_EQ(AppVoiceCandidates::currentSystemVoice(appleRule), std::optional<std::string>("en-gb"));
    EXPECT_EQ(AppVoiceCandidates::currentSystemVoice(elevenRule), std::nullopt);
}

class AppVoiceRulesTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    FakeDefaults defaults { folder.path().toStdString() };
    ReadingSettings settings { defaults };
};

TEST_F(AppVoiceRulesTest, BindingReadsAndWritesTheFirstStoredRule)
{
    // Two rules share id "a", and the row's own copy holds yet another voice, to show which one is
    // read.
    settings.setAppVoices({ rule("a", Voice::apple("x")), rule("b"), rule("a", Voice::apple("second")) });
    const AppVoiceRule rowA = rule("a", Voice::apple("row copy"));
    // boundVoice reads the first stored rule with the row's id, not the row's copy.
    EXPECT_EQ(AppVoiceCandidates::boundVoice(settings, rowA), Voice::apple("x"));
    // The write replaces only that first rule's voice; the later rule with the same id is left as
    // it was.
    AppVoiceCandidates::setBoundVoice(settings, rowA, Voice::eleven());
    EXPECT_EQ(
        settings.appVoices(), (std::vector<AppVoiceRule> { rule("a"), rule("b"), rule("a", Voice::apple("second")) }));

    // A row whose rule is gone reads its own copy, and a write to it is dropped.
    const AppVoiceRule gone = rule("gone", Voice::apple("own"));
    EXPECT_EQ(AppVoiceCandidates::boundVoice(settings, gone), Voice::apple("own"));
    AppVoiceCandidates::setBoundVoice(settings, gone, Voice::apple("new"));
    EXPECT_EQ(settings.appVoices().size(), 3u);

    // Stored at once, in the defaults.
    ReadingSettings reread(defaults);
    // A fresh settings object over the same defaults sees the writes, so they were stored without
    // a separate save.
    EXPECT_EQ(reread.appVoices(), settings.appVoices());
}

TEST_F(AppVoiceRulesTest, RemovalDropsEveryRuleWithTheId)
{
    settings.setAppVoices({ rule("a"), rule("b"), rule("a", Voice::apple("x")), rule("c") });
    // Both rules with id "a" are removed and the others keep their order; removing an unknown id
    // changes nothing.
    AppVoiceCandidates::remove(settings, "a");
    EXPECT_EQ(settings.appVoices(), (std::vector<AppVoiceRule> { rule("b"), rule("c") }));
    AppVoiceCandidates::remove(settings, "missing");
    EXPECT_EQ(settings.appVoices().size(), 2u);
}

TEST_F(AppVoiceRulesTest, AddPicksItsVoice)
{
    const std::vector<VoiceInfo> first { { "en-us", "English", "en-US", "Default" } };
    const struct
    {
        const char* what;
        std::optional<std::string> main;
        std::vector<VoiceInfo> featured;
        Voice voice;
    } cases[] = {
        { "the main voice", "de", first, Voice::apple("de") },
        { "no main voice: the first featured", std::nullopt, first, Voice::apple("en-us") },
        { "no system voice at all: the online voice", std::nullopt, {}, Voice::eleven() },
    };
    for (const auto& c : cases) {
        // newRuleVoice prefers the main voice, then the first featured system voice, then the
        // online voice.
        EXPECT_EQ(AppVoiceCandidates::newRuleVoice(c.main, c.featured), c.voice) << c.what;
    }
    settings.setAppVoices({ rule("a") });
    // add appends the rule after the existing ones, with the given name, id and voice.
    AppVoiceCandidates::add(settings, "Mail", "org.example.Mail", Voice::apple("de"));
    ASSERT_EQ(settings.appVoices().size(), 2u);
    EXPECT_EQ(settings.appVoices().back(), (AppVoiceRule { "org.example.Mail", "Mail", Voice::apple("de") }));
}

TEST(AppVoiceCandidates, PickedDesktopFiles)
{
    QTemporaryDir data;
    const std::filesystem::path folder = std::filesystem::path(data.path().toStdString()) / "applications";
    std::filesystem::create_directories(folder / "kde");
    // The old value is copied at once, because the pointer returned by getenv may not survive the
    // setenv below.
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    // Points the user data folder at the temporary directory, so the files written below sit in
    // its applications folder, and their ids are taken relative to it.
    setenv("XDG_DATA_HOME", data.path().toUtf8().constData(), 1);
    auto write = [&](const std::string& name, const std::string& body) {
        // Every file starts with the desktop entry group header, followed by the body given for
        // the case.
        std::ofstream(folder / name) << "[Desktop Entry]\n" << body;
        return folder / name;
    };
    // Its Exec line would create a file if it were ever run, and the check after the cases looks
    // for that file.
    const auto named = write("org.example.Mail.desktop", "Type=Application\nName=Mail\nExec=touch /tmp/sayloft-ran\n");
    const auto nested = write("kde/org.example.Nested.desktop", "Type=Application\nName=Nested\n");
    const auto unnamed = write("org.example.Bare.desktop", "Type=Application\nExec=bare\n");
    const auto link = write("org.example.Link.desktop", "Type=Link\nName=Link\nURL=https://example.org\n");
    const auto hidden = write("org.example.Hidden.desktop", "Type=Application\nName=Hidden\nHidden=true\n");
    const std::vector<AppVoiceRule> rules { rule("org.example.Ruled") };
    const auto ruled = write("org.example.Ruled.desktop", "Type=Application\nName=Ruled\n");

    // A file in a subfolder gets an id that joins the subfolder and the file name with a dash, and
    // a file with no Name is shown by its id. Link entries, hidden entries, ruled ids and missing
    // files give nothing.
    const struct
    {
        std::filesystem::path file;
        std::optional<Candidate> picked;
    } cases[] = {
        { named, Candidate { "Mail", "org.example.Mail" } },
        { nested, Candidate { "Nested", "kde-org.example.Nested" } },
        { unnamed, Candidate { "org.example.Bare", "org.example.Bare" } },
        { link, std::nullopt },
        { hidden, std::nullopt },
        { ruled, std::nullopt },
        { folder / "missing.desktop", std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AppVoiceCandidates::pickedApplication(QString::fromStdString(c.file.string()), rules), c.picked)
            << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/sayloft-ran")) << "an entry's program is never run";

    // Restores XDG_DATA_HOME, or removes it if it was unset, so later tests see the original
    // environment.
    if (saved) {
        setenv("XDG_DATA_HOME", saved->c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}

} // namespace
} // namespace sayloft
