/*
 * Tests the section that lists a relay service's voices. SetUp points the harness's relay at a
 * fake HTTP server, and showSection builds the section, shows it and waits for its loaded signal
 * before the rows are read. The rows are found as VoiceRow children in creation order. Tests cover
 * sorting and short names, rejected samples, failed loads, choosing a voice against the own-key
 * voice, timed sample marks, and whether the voices page includes the section at all.
 */
#include "dashboard/voicespage/RelayVoicesSection.h"

#include "FakeHttpServer.h"
#include "dashboard/PagesHarness.h"
#include "dashboard/voicespage/VoicesPage.h"
#include "settings/ReadingSettings.h"
#include "ui/Switch.h"
#include "voices/VoiceRow.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// Two voices named Ava check that the sort is stable, the lowercase adam checks that capitals sort
// first, and the file: sample and the missing one check rejected previews.
const char* kVoices = R"({"voices": [
    {"voice_id": "z1", "name": "Zoe - bright and clear", "preview_url": "https://cdn.example/z.mp3",
     "labels": {"accent": "british", "gender": "female"}},
    {"voice_id": "a1", "name": "adam", "preview_url": "file:///etc/passwd"},
    {"voice_id": "v1", "name": "Ava", "preview_url": "https://cdn.example/v1.mp3"},
    {"voice_id": "v2", "name": "Ava"}
]})";

class RelayVoicesSectionTest : public ::testing::Test
{
protected:
    void SetUp() override { pages.h.configureRelay(QUrl(QString::fromStdString(server.baseUrl()))); }

    // The section, shown, once its first load has ended.
    std::unique_ptr<QWidget> showSection()
    {
        section = new RelayVoicesSection(pages.h.coordinator(), pages.h.settings(), pages.desktop);
        QSignalSpy loaded(section, &RelayVoicesSection::loaded);
        auto window = pages.show(section);
        // The test fails if no load ends within five seconds.
        EXPECT_TRUE(loaded.wait(5000));
        QCoreApplication::processEvents(); // lays the new rows out
        return window;
    }

    std::vector<VoiceRow*> rows() const
    {
        // In the order they were made, which is the order shown.
        const auto found = section->findChildren<VoiceRow*>();
        return std::vector<VoiceRow*>(found.begin(), found.end());
    }

    std::vector<QString> names() const
    {
        std::vector<QString> result;
        for (VoiceRow* row : rows()) {
            result.push_back(row->values().name);
        }
        return result;
    }

    // The premium switch is found by its object name, so renaming that object breaks these tests.
    Switch* toggle() const { return section->findChild<Switch*>(QStringLiteral("premiumSwitch")); }

    FakeHttpServer server;
    PagesHarness pages;
    RelayVoicesSection* section = nullptr;
};

} // namespace

TEST_F(RelayVoicesSectionTest, ListsTheRelaysVoicesByNameCapitalsFirstUnderTheirShortNames)
{
    server.route("GET", "/api/voices", FakeReply::text(200, kVoices));
    pages.start();
    auto window = showSection();
    // Names compare by character code, so "Zoe" comes before "adam", and the two Avas keep the
    // relay's order.
    EXPECT_EQ(names(),
        (std::vector<QString> {
            QStringLiteral("Ava"), QStringLiteral("Ava"), QStringLiteral("Zoe"), QStringLiteral("adam") }));
    ASSERT_EQ(section->voices().size(), 4U);
    EXPECT_EQ(section->voices()[0].voice_id, QStringLiteral("v1")); // equal names keep the relay's order
    EXPECT_EQ(rows()[2]->values().detail, QStringLiteral("British, female"));
    // Only https samples play: adam's local file and the second Ava's missing address give none.
    EXPECT_TRUE(static_cast<bool>(rows()[0]->values().preview));
    EXPECT_FALSE(static_cast<bool>(rows()[1]->values().preview));
    EXPECT_TRUE(static_cast<bool>(rows()[2]->values().preview));
    EXPECT_FALSE(static_cast<bool>(rows()[3]->values().preview));
    EXPECT_FALSE(section->findChild<QWidget*>(QStringLiteral("loadingIndicator"))->isVisible());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    // One request per load, carrying the configured relay secret as a bearer token.
    EXPECT_EQ(requests[0].header("authorization"), std::optional<std::string>("Bearer relay-secret"));

    // No voice chosen yet: the switch is off, disabled and says so.
    EXPECT_EQ(toggle()->text(), QStringLiteral("Read with a premium voice"));
    EXPECT_FALSE(toggle()->isEnabled());
}

TEST_F(RelayVoicesSectionTest, AFailedLoadListsNothingAndSaysNothing)
{
    // An HTTP 500 and a body whose "voices" is not an array are both failures. Each gets a fresh
    // harness so that each section makes its own first load.
    for (const FakeReply& reply : { FakeReply::text(500, "oops"), FakeReply::text(200, "{\"voices\": 3}") }) {
        server.route("GET", "/api/voices", reply);
        PagesHarness fresh;
        fresh.h.configureRelay(QUrl(QString::fromStdString(server.baseUrl())));
        fresh.start();
        auto* failing = new RelayVoicesSection(fresh.h.coordinator(), fresh.h.settings(), fresh.desktop);
        QSignalSpy loaded(failing, &RelayVoicesSection::loaded);
        auto window = fresh.show(failing);
        ASSERT_TRUE(loaded.wait(5000));
        EXPECT_TRUE(failing->voices().empty());
        EXPECT_TRUE(failing->findChildren<VoiceRow*>().isEmpty());
        EXPECT_FALSE(failing->findChild<QWidget*>(QStringLiteral("loadingIndicator"))->isVisible());
        // Even after a failed load, the switch stays visible.
        EXPECT_TRUE(failing->findChild<Switch*>()->isVisible());
    }
}

TEST_F(RelayVoicesSectionTest, ChoosingAVoiceTurnsItOnAndTheOwnKeyVoiceOff)
{
    server.route("GET", "/api/voices", FakeReply::text(200, kVoices));
    pages.start();
    ReadingSettings& settings = pages.h.settings();
    settings.setElevenEnabled(true);
    settings.setPremiumVoiceID("v1");
    settings.setPremiumEnabled(true);
    // A fallback notice sets the premium status. Turning premium off afterwards checks that the
    // status label is still shown until a voice is chosen.
    pages.h.coordinator().onlineVoiceFellBack(QStringLiteral("The relay is busy."), nullptr);
    ASSERT_TRUE(pages.h.coordinator().premiumStatus().has_value());
    settings.setPremiumEnabled(false);
    auto window = showSection();
    EXPECT_TRUE(section->findChild<QLabel*>(QStringLiteral("premiumStatusLabel"))->isVisible());

    // rows()[2] is Zoe, after the two Avas, so the click chooses z1.
    QTest::mouseClick(rows()[2], Qt::LeftButton, {}, QPoint(40, 8));
    EXPECT_EQ(settings.premiumVoiceID(), std::optional<std::string>("z1"));
    EXPECT_EQ(settings.premiumVoiceName(), std::optional<std::string>("Zoe - bright and clear"));
    EXPECT_TRUE(settings.premiumEnabled());
    EXPECT_FALSE(settings.elevenEnabled());
    // Choosing a voice clears the earlier fallback status and hides its label.
    EXPECT_EQ(pages.h.coordinator().premiumStatus(), std::nullopt);
    EXPECT_FALSE(section->findChild<QLabel*>(QStringLiteral("premiumStatusLabel"))->isVisible());
    EXPECT_EQ(toggle()->text(), QStringLiteral("Read with Zoe"));
    EXPECT_TRUE(toggle()->isChecked());
    const auto shown = rows();
    EXPECT_EQ((std::vector<bool> { shown[0]->values().selected, shown[1]->values().selected,
                  shown[2]->values().selected, shown[3]->values().selected }),
        (std::vector<bool> { false, false, true, false }));

    // Off keeps the voice and leaves the own-key voice alone; on turns the own-key voice off.
    settings.setElevenEnabled(true);
    // The first click turns premium off and must leave the own-key voice enabled; the second turns
    // premium back on, which turns the own-key voice off.
    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_FALSE(settings.premiumEnabled());
    EXPECT_TRUE(settings.elevenEnabled());
    EXPECT_EQ(settings.premiumVoiceID(), std::optional<std::string>("z1"));
    QTest::mouseClick(toggle(), Qt::LeftButton);
    EXPECT_TRUE(settings.premiumEnabled());
    EXPECT_FALSE(settings.elevenEnabled());
}

TEST_F(RelayVoicesSectionTest, ASamplePlaysItsAddressAndMarksItsRowForNineSeconds)
{
    server.route("GET", "/api/voices", FakeReply::text(200, kVoices));
    pages.start();
    auto window = showSection();
    // A row gets a sample button only when its address passes the preview check, so the second
    // Ava, with no address, has none.
    auto sampleOf = [](VoiceRow* row) { return row->findChild<QAbstractButton*>(QStringLiteral("previewToolButton")); };
    ASSERT_NE(sampleOf(rows()[2]), nullptr);
    EXPECT_EQ(sampleOf(rows()[1]), nullptr);
    QTest::mouseClick(sampleOf(rows()[2]), Qt::LeftButton);
    ASSERT_EQ(pages.h.previewPlayer.played().size(), 1U);
    EXPECT_EQ(pages.h.previewPlayer.played()[0], QUrl(QStringLiteral("https://cdn.example/z.mp3")));
    EXPECT_TRUE(rows()[2]->values().playing);
    EXPECT_EQ(pages.h.settings().premiumVoiceID(), std::nullopt); // a sample chooses nothing

    // Zoe starts at 0 s and Ava at 5 s. At 10 s Zoe's nine seconds are over but Ava's mark stays,
    // and it ends by 15 s, past Ava's own nine seconds at 14 s.
    pages.h.advance(5.0);
    QTest::mouseClick(sampleOf(rows()[0]), Qt::LeftButton);
    EXPECT_TRUE(rows()[0]->values().playing);
    EXPECT_FALSE(rows()[2]->values().playing);
    pages.h.advance(5.0); // the first sample's nine seconds end: the second keeps its mark
    EXPECT_TRUE(rows()[0]->values().playing);
    pages.h.advance(5.0);
    EXPECT_FALSE(rows()[0]->values().playing);
}

TEST_F(RelayVoicesSectionTest, TheVoicesPageHasNoRelaySectionAndAsksNothingWithoutTheService)
{
    // This harness has no relay configured, so its page must not contain the section.
    PagesHarness plain;
    plain.start();
    auto* page = new VoicesPage(plain.context());
    auto window = plain.show(page);
    EXPECT_EQ(page->findChild<RelayVoicesSection*>(), nullptr);

    server.route("GET", "/api/voices", FakeReply::text(200, kVoices));
    pages.start();
    auto* withService = new VoicesPage(pages.context());
    QSignalSpy loaded(withService->findChild<RelayVoicesSection*>(), &RelayVoicesSection::loaded);
    auto second = pages.show(withService);
    ASSERT_TRUE(loaded.wait(5000));
    QCoreApplication::processEvents(); // shows the new rows
    // Exactly one request reached the server, from the page with the service, which shows that the
    // page without it asked nothing.
    EXPECT_EQ(server.requests().size(), 1U);
    PagesHarness::snapshot(*second, QStringLiteral("page-voices-relay-light"));
}
