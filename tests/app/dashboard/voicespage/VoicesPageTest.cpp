#include "dashboard/voicespage/VoicesPage.h"

#include "dashboard/PagesHarness.h"
#include "dashboard/voicespage/RelayVoicesSection.h"
#include "settings/ReadingSettings.h"
#include "ui/FormSection.h"
#include "voices/VoiceRow.h"

#include <QAccessible>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

class VoicesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pages.h.synthesizer.setVoices(
            { VoiceInfo { "v1", "Alan", "en-US", "Default" }, VoiceInfo { "v2", "Bea", "en-GB", "Default" } }, "v1");
    }

    std::unique_ptr<QWidget> showPage(Appearance appearance = Appearance::Light)
    {
        page = new VoicesPage(pages.context());
        return pages.show(page, appearance);
    }

    std::vector<VoiceRow*> systemRows() const
    {
        std::vector<VoiceRow*> rows;
        for (VoiceRow* row : page->findChildren<VoiceRow*>(QStringLiteral("systemVoiceRow"))) {
            rows.push_back(row);
        }
        std::sort(rows.begin(), rows.end(), [](VoiceRow* a, VoiceRow* b) { return a->y() < b->y(); });
        return rows;
    }

    VoiceRow* systemRow(const QString& name) const
    {
        for (VoiceRow* row : systemRows()) {
            if (row->values().name == name) {
                return row;
            }
        }
        return nullptr;
    }

    bool rendered(const std::string& text)
    {
        const auto texts = pages.h.renderedTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    QLabel* label(const QString& name) const { return page->findChild<QLabel*>(name); }

    PagesHarness pages;
    VoicesPage* page = nullptr;
};

} // namespace

TEST_F(VoicesPageTest, ShowsThePaceFigureOnceMeasuredAndTheSliderChangesThePace)
{
    pages.start();
    auto window = showPage();
    EXPECT_EQ(label(QStringLiteral("paceLabel"))->text(), QStringLiteral("Normal"));
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("measuringSpinner"))->isVisible());
    EXPECT_FALSE(label(QStringLiteral("wordsPerMinuteLabel"))->isVisible());

    pages.h.advance(5.0);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("measuringSpinner"))->isVisible());
    EXPECT_EQ(label(QStringLiteral("wordsPerMinuteLabel"))->text(), QStringLiteral("600 words a minute"));
    const std::size_t renderings = pages.h.synthesizer.requests().size();

    auto* slider = page->findChild<QSlider*>(QStringLiteral("paceSlider"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Speed"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Normal"));
    slider->setValue(3);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("Faster"));
    EXPECT_EQ(pages.h.settings().pace(), PacePreset::Faster);
    EXPECT_EQ(label(QStringLiteral("paceLabel"))->text(), QStringLiteral("Faster"));
    EXPECT_EQ(label(QStringLiteral("wordsPerMinuteLabel"))->text(), QStringLiteral("600 words a minute"));
    // A pace chosen elsewhere moves the slider without writing it back.
    pages.h.settings().setPace(PacePreset::Slow);
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(pages.h.settings().pace(), PacePreset::Slow);
    pages.h.advance(1.0);
    EXPECT_EQ(pages.h.synthesizer.requests().size(), renderings);
}

TEST_F(VoicesPageTest, TryItAndARowsSampleSpeakTheirSentences)
{
    pages.start();
    auto window = showPage();
    pages.h.advance(5.0); // the measurement first
    ASSERT_EQ(systemRows().size(), 2U);

    QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("tryItButton")), Qt::LeftButton);
    pages.h.advance(0.05);
    EXPECT_TRUE(rendered("This is how the selected voice sounds at the normal speed."));

    VoiceRow* bea = systemRow(QStringLiteral("Bea"));
    ASSERT_NE(bea, nullptr);
    auto* sample = bea->findChild<QAbstractButton*>(QStringLiteral("previewToolButton"));
    ASSERT_NE(sample, nullptr);
    QTest::mouseClick(sample, Qt::LeftButton);
    pages.h.advance(0.05);
    // The session cuts the sample into its sentences.
    EXPECT_TRUE(rendered("Hi, I'm Bea."));
    EXPECT_TRUE(rendered("This is how I sound at the normal speed."));
    EXPECT_TRUE(systemRow(QStringLiteral("Bea"))->values().playing);
    EXPECT_FALSE(systemRow(QStringLiteral("Bea"))->values().selected);
    EXPECT_EQ(pages.h.settings().voiceIdentifier(), std::nullopt);
}

TEST_F(VoicesPageTest, ChoosingAVoiceKeepsElevenLabsOnAndMeasuresTheNewVoice)
{
    pages.h.storeElevenKey();
    pages.start();
    pages.h.settle();
    pages.h.settings().setElevenVoiceID("eleven-1");
    pages.h.settings().setElevenEnabled(true);
    auto window = showPage();
    auto* section = page->findChild<FormSection*>(QStringLiteral("systemVoicesSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->headerLabel()->text(), QStringLiteral("System voices (used if ElevenLabs is unavailable)"));
    pages.h.advance(5.0);

    QTest::mouseClick(systemRow(QStringLiteral("Bea")), Qt::LeftButton, {}, QPoint(40, 10));
    EXPECT_EQ(pages.h.settings().voiceIdentifier(), std::optional<std::string>("v2"));
    EXPECT_TRUE(pages.h.settings().elevenEnabled());
    EXPECT_TRUE(systemRow(QStringLiteral("Bea"))->values().selected);
    EXPECT_FALSE(systemRow(QStringLiteral("Alan"))->values().selected);
    pages.h.advance(5.0);
    const auto& requests = pages.h.synthesizer.requests();
    const auto measuredBea = std::count_if(requests.begin(), requests.end(),
        [](const auto& request) { return request.request.voiceIdentifier == std::optional<std::string>("v2"); });
    EXPECT_EQ(measuredBea, 6);

    pages.h.settings().setElevenEnabled(false);
    EXPECT_EQ(section->headerLabel()->text(), QStringLiteral("System voices"));
}

TEST_F(VoicesPageTest, TheSubtitleNamesTheLastVoiceAndTheHintShowsWithoutANaturalVoice)
{
    pages.start();
    auto window = showPage();
    auto* section = page->findChild<FormSection*>(QStringLiteral("systemVoicesSection"));
    EXPECT_EQ(section->footerLabel()->text(), QStringLiteral("These are this computer's basic voices."));
    EXPECT_TRUE(section->footerLabel()->isVisible());
    EXPECT_NE(window->findChild<QLabel*>(QStringLiteral("subtitleLabel")), nullptr);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("subtitleLabel"))->text(),
        QStringLiteral("Pick a voice and a speed."));
    readDirectly(pages.h.coordinator(), u"A few words read aloud.");
    pages.h.advance(5.0);
    ASSERT_TRUE(pages.h.coordinator().lastVoiceUsed().has_value());
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("subtitleLabel"))->text(),
        QStringLiteral("Last reading used ") + *pages.h.coordinator().lastVoiceUsed() + QStringLiteral("."));
    // Without the web service there is no relay section.
    EXPECT_EQ(page->findChild<RelayVoicesSection*>(), nullptr);
}

TEST_F(VoicesPageTest, NaturalVoicesCarryTheBadgeAndHideTheHint)
{
    pages.h.synthesizer.setVoices(
        { VoiceInfo { "ava", "Ava", "en-US", "Premium" }, VoiceInfo { "v1", "Alan", "en-US", "Default" } }, "v1");
    pages.start();
    auto window = showPage();
    auto* section = page->findChild<FormSection*>(QStringLiteral("systemVoicesSection"));
    EXPECT_FALSE(section->footerLabel()->isVisible());
    ASSERT_NE(systemRow(QStringLiteral("Ava")), nullptr);
    EXPECT_EQ(systemRow(QStringLiteral("Ava"))->values().badge, QStringLiteral("Natural"));
}

TEST_F(VoicesPageTest, Snapshots)
{
    pages.h.synthesizer.setVoices({ VoiceInfo { "v1", "English (America)", "en-US", "Default" },
                                      VoiceInfo { "v2", "English (Great Britain)", "en-GB", "Default" },
                                      VoiceInfo { "v3", "English (Scotland)", "en-GB-scotland", "Default" },
                                      VoiceInfo { "v4", "English (Caribbean)", "en-029", "Default" } },
        "v1");
    pages.start();
    pages.h.settings().setVoiceIdentifier("v2");
    for (const Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        const QString suffix = appearance == Appearance::Dark ? QStringLiteral("-dark") : QStringLiteral("-light");
        auto window = showPage(appearance);
        PagesHarness::snapshot(*window, QStringLiteral("page-voices-measuring") + suffix);
        pages.h.advance(5.0);
        pages.h.coordinator().previewVoice(std::string("v3"));
        PagesHarness::snapshot(*window, QStringLiteral("page-voices") + suffix);
        pages.h.coordinator().stop();
    }
}

TEST_F(VoicesPageTest, ANewlyInstalledNaturalVoiceRefreshesTheListAndItsNoticeShows)
{
    pages.start();
    auto window = showPage();
    ASSERT_EQ(systemRows().size(), 2U);
    auto* notice = page->findChild<QLabel*>(QStringLiteral("voiceNoticeLabel"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisibleTo(page));

    pages.h.synthesizer.setVoices(
        { VoiceInfo { "v1", "Alan", "en-US", "Default" }, VoiceInfo { "v2", "Bea", "en-GB", "Default" },
            VoiceInfo { "ava", "Ava", "en-US", "Premium" } },
        "v1");
    pages.h.synthesizer.announceVoicesChanged();
    ASSERT_NE(systemRow(QStringLiteral("Ava")), nullptr);
    auto* section = page->findChild<FormSection*>(QStringLiteral("systemVoicesSection"));
    EXPECT_FALSE(section->footerLabel()->isVisibleTo(page));

    pages.h.coordinator().adoptNaturalVoiceIfBetter();
    EXPECT_TRUE(notice->isVisibleTo(page));
    EXPECT_EQ(notice->text(), *pages.h.coordinator().voiceNotice());
    EXPECT_TRUE(systemRow(QStringLiteral("Ava"))->values().selected);
}
