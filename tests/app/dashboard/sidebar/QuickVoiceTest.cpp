/*
 * Tests the sidebar's quick voice control in two layers. The first is the static QuickVoice::face
 * and QuickVoice::entries, checked case by case against a CoordinatorHarness started with chosen
 * routes and settings. The second is the live widget, whose menu actions and speed slider are
 * driven and then read back through the settings and the coordinator's session. Each case builds a
 * fresh harness through start(), so no settings carry over from one case to the next. The widget
 * fixture enables the relay voice with both online routes available, and the tests then switch
 * away from it.
 */
#include "dashboard/sidebar/QuickVoice.h"

#include "coordinator/CoordinatorHarness.h"
#include "ui/Theme.h"

#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace sayloft::test {
namespace {

using Entry = QuickVoice::Entry;
using Kind = QuickVoice::EntryKind;

// Two installed system voices, with the American one as the synthesizer's default; the cases
// expect "System Default" whenever no installed voice is chosen.
const VoiceInfo kAmerican { "en-us", "English (America)", "en-US", "Default" };
const VoiceInfo kBritish { "en-gb", "English (Great Britain)", "en-GB", "Default" };

// A coordinator with two system voices, the relay configured or not and an own key held or not.
struct Routes
{
    bool relay = false;
    bool key = false;
    // Applied last, after start() and settle(), so each case's choices are written to the running
    // harness's settings.
    std::function<void(ReadingSettings&)> settings = [](ReadingSettings&) {};
};

// Voices, relay and key are arranged before h.start() so the coordinator starts with them, and
// settle() runs before the case's own settings are applied.
void start(CoordinatorHarness& h, const Routes& setup)
{
    h.synthesizer.setVoices({ kAmerican, kBritish }, "en-us");
    if (setup.relay) {
        h.configureRelay();
    }
    if (setup.key) {
        h.storeElevenKey();
    }
    h.start();
    h.settle();
    setup.settings(h.settings());
}

// Returns the first entry of the kind, narrowed by exact text when text is given; an empty text
// matches any entry of that kind. The pointer points into entries, so it is only valid while that
// vector lives.
const Entry* find(const std::vector<Entry>& entries, Kind kind, const QString& text = {})
{
    for (const Entry& entry : entries) {
        if (entry.kind == kind && (text.isEmpty() || entry.text == text)) {
            return &entry;
        }
    }
    return nullptr;
}

TEST(QuickVoiceTest, FaceAndEntriesFollowTheSettingsAndTheRoutes)
{
    const auto eleven = [](ReadingSettings& s) {
        s.setElevenVoiceID("e1");
        s.setElevenVoiceName("Rachel - calm narrator");
        s.setElevenEnabled(true);
    };
    const auto relayVoice = [](ReadingSettings& s) {
        s.setPremiumVoiceID("p1");
        s.setPremiumVoiceName("Ava & Co - warm");
        s.setPremiumEnabled(true);
    };
    struct Case
    {
        const char* name;
        Routes setup;
        QuickVoice::Face face;
        std::optional<QString> checkedSystem; // the one system entry with a check mark
        std::optional<Entry> relayEntry;
        std::optional<Entry> elevenEntry;
    };
    // Each row holds a name, the routes, the expected face as (title, subtitle), the checked
    // system entry, and the expected relay and own-key entries, or none when absent. Together they
    // expect an online voice to read only when its route exists (relay configured, key stored) and
    // to outrank the system voice. They expect the relay voice to outrank the own-key voice when
    // both can read, and a stored name to be cut before " - ", so "Rachel - calm narrator" shows
    // as "Rachel".
    const Case cases[] = {
        { "nothing chosen", {}, { u"System Default"_qs, u"System voice"_qs }, {}, {}, {} },
        { "an installed system voice", { false, false, [](ReadingSettings& s) { s.setVoiceIdentifier("en-gb"); } },
            { u"English (Great Britain)"_qs, u"System voice"_qs }, u"English (Great Britain)"_qs, {}, {} },
        { "a system voice no longer installed",
            { false, false, [](ReadingSettings& s) { s.setVoiceIdentifier("gone"); } },
            { u"System Default"_qs, u"System voice"_qs }, {}, {}, {} },
        { "the own-key voice, cut before its dash", { false, true, eleven }, { u"Rachel"_qs, u"ElevenLabs voice"_qs },
            {}, {}, Entry { Kind::ElevenVoice, u"Rachel (ElevenLabs)"_qs, true, {} } },
        { "the own-key voice without a key", { false, false, eleven }, { u"System Default"_qs, u"System voice"_qs }, {},
            {}, {} },
        { "the relay voice chosen but no relay: the own-key voice reads",
            { false, true, [&](ReadingSettings& s) { eleven(s), relayVoice(s); } },
            { u"Rachel"_qs, u"ElevenLabs voice"_qs }, {}, {},
            Entry { Kind::ElevenVoice, u"Rachel (ElevenLabs)"_qs, true, {} } },
        { "the relay voice in use outranks the own-key voice",
            { true, true, [&](ReadingSettings& s) { eleven(s), relayVoice(s), s.setVoiceIdentifier("en-us"); } },
            { u"Ava & Co"_qs, u"Premium voice"_qs }, {}, Entry { Kind::RelayVoice, u"Ava & Co (Premium)"_qs, true, {} },
            Entry { Kind::ElevenVoice, u"Rachel (ElevenLabs)"_qs, false, {} } },
        { "a relay voice id without a name", { true, false, [](ReadingSettings& s) { s.setPremiumVoiceID("p1"); } },
            { u"System Default"_qs, u"System voice"_qs }, {}, Entry { Kind::RelayVoice, u"p1 (Premium)"_qs, false, {} },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinatorHarness h;
        start(h, c.setup);
        // face() returns the title and subtitle as one pair, compared at once.
        EXPECT_EQ(QuickVoice::face(h.settings(), h.coordinator()), c.face);
        const std::vector<Entry> entries = QuickVoice::entries(h.settings(), h.coordinator());
        // Both system voices are listed in every case, whatever route reads.
        ASSERT_NE(find(entries, Kind::SystemVoice, u"English (America)"_qs), nullptr);
        ASSERT_NE(find(entries, Kind::SystemVoice, u"English (Great Britain)"_qs), nullptr);
        for (const Entry& entry : entries) {
            if (entry.kind == Kind::SystemVoice) {
                // checkedSystem is an optional, so when it is empty the comparison is false for
                // every entry and no system entry may be checked; otherwise only the named one is.
                EXPECT_EQ(entry.checked, c.checkedSystem == entry.text) << entry.text.toStdString();
            }
        }
        const Entry* relay = find(entries, Kind::RelayVoice);
        // Wrapping the found entry in an optional lets a missing entry and a wrong one (text or
        // checked flag) fail the same comparison.
        EXPECT_EQ(relay ? std::optional(*relay) : std::nullopt, c.relayEntry);
        const Entry* own = find(entries, Kind::ElevenVoice);
        EXPECT_EQ(own ? std::optional(*own) : std::nullopt, c.elevenEntry);
    }
}

struct QuickVoiceWidgetTest : ::testing::Test
{
    void SetUp() override
    {
        // Both routes exist and the relay voice is enabled with a name, while the own-key voice
        // has only an id and stays disabled, so the menu starts with the relay entry checked.
        start(h, { true, true, [](ReadingSettings& s) {
                      s.setPremiumVoiceID("p1");
                      s.setPremiumVoiceName("Ava & Co");
                      s.setPremiumEnabled(true);
                      s.setElevenVoiceID("e1");
                  } });
        Theme::forceDark(&panel);
        // The panel is the widget's parent and deletes it; because panel is declared after h, it
        // is destroyed before the harness the widget reads from.
        quick = new QuickVoice(h.coordinator(), h.settings(), &panel);
        quick->resize(204, 90);
        panel.show();
    }
    QAction* action(const QString& text)
    {
        // Matches the action's raw text, so callers pass "&&" where the label shows one ampersand.
        for (QAction* action : quick->voiceMenu()->actions()) {
            if (action->text() == text) {
                return action;
            }
        }
        return nullptr;
    }

    CoordinatorHarness h;
    QWidget panel;
    QuickVoice* quick = nullptr;
};

TEST_F(QuickVoiceWidgetTest, ChoosingASystemVoiceTurnsBothOnlineVoicesOffAndRenamesTheFace)
{
    // InstantPopup opens the menu on any press of the button rather than through a separate arrow.
    EXPECT_EQ(quick->voiceButton()->popupMode(), QToolButton::InstantPopup);
    EXPECT_EQ(quick->voiceButton()->accessibleName(), u"Voice: Ava & Co"_qs);
    ASSERT_NE(action(u"Ava && Co (Premium)"_qs), nullptr); // '&' shows as itself
    EXPECT_TRUE(action(u"Ava && Co (Premium)"_qs)->isChecked());

    QAction* british = action(u"English (Great Britain)"_qs);
    ASSERT_NE(british, nullptr);
    EXPECT_FALSE(british->isChecked());
    // trigger() runs the action as a click would; the test expects it to store the voice, turn
    // both online routes off, reach the session at once and rename the face.
    british->trigger();
    EXPECT_EQ(h.settings().voiceIdentifier(), std::optional<std::string>("en-gb"));
    EXPECT_FALSE(h.settings().premiumEnabled());
    EXPECT_FALSE(h.settings().elevenEnabled());
    EXPECT_EQ(h.coordinator().session().voiceIdentifier(), std::optional<std::string>("en-gb"));
    EXPECT_EQ(quick->voiceButton()->accessibleName(), u"Voice: English (Great Britain)"_qs);
    ASSERT_NE(action(u"English (Great Britain)"_qs), nullptr);
    EXPECT_TRUE(action(u"English (Great Britain)"_qs)->isChecked());

    // SetUp stored no own-key voice name, so that entry carries the fallback name; choosing it
    // enables that route and leaves the relay off.
    action(u"ElevenLabs (ElevenLabs)"_qs)->trigger();
    EXPECT_TRUE(h.settings().elevenEnabled());
    EXPECT_FALSE(h.settings().premiumEnabled());
}

TEST_F(QuickVoiceWidgetTest, SliderAppliesAtOnceAndShowingThePaceNeverWritesIt)
{
    // The slider has six positions, 0 to 5, with the default pace at 1; the checks below show 5 as
    // Maximum and 0 as Slow.
    QSlider* slider = quick->speedSlider();
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 5);
    EXPECT_EQ(slider->value(), 1);
    slider->setValue(5); // as a drag to the far right does
    EXPECT_EQ(h.settings().pace(), PacePreset::Maximum);
    EXPECT_EQ(h.coordinator().session().rate(), rate(PacePreset::Maximum));
    EXPECT_EQ(slider->accessibleDescription(), u"Maximum"_qs);

    // Counts pace writes from here on, to show that the slider following a settings change does
    // not write the pace back.
    int writes = 0;
    QObject::connect(&h.settings(), &ReadingSettings::paceChanged, [&writes] { ++writes; });
    h.settings().setPace(PacePreset::Slow);
    EXPECT_EQ(writes, 1); // only the test's own
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(slider->accessibleDescription(), u"Slow"_qs);
}

} // namespace
} // namespace sayloft::test
