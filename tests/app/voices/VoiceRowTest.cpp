#include "voices/VoiceRow.h"

#include "desktop/FakeDesktopSettings.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

using namespace sayloft;

namespace {

class VoiceRowTest : public ::testing::Test
{
protected:
    VoiceRow::Values values(bool enabled, bool withPreview, bool playing = false)
    {
        VoiceRow::Values v;
        v.name = QStringLiteral("Ava");
        v.detail = QStringLiteral("American");
        v.badge = QStringLiteral("Natural");
        v.enabled = enabled;
        v.playing = playing;
        if (withPreview) {
            v.preview = [this] { ++previews; };
        }
        v.select = [this] { ++selects; };
        return v;
    }

    std::unique_ptr<VoiceRow> shown(VoiceRow::Values v)
    {
        auto row = std::make_unique<VoiceRow>(std::move(v), desktop);
        row->resize(360, row->sizeHint().height());
        row->show();
        return row;
    }

    // PlayingBars has no meta-object of its own: found by its accessible name.
    static bool hasBars(VoiceRow& row)
    {
        const auto children = row.findChildren<QWidget*>();
        return std::any_of(children.begin(), children.end(),
            [](QWidget* child) { return child->accessibleName() == QStringLiteral("Playing"); });
    }

    QToolButton* sampleButton(VoiceRow& row)
    {
        return row.findChild<QToolButton*>(QStringLiteral("previewToolButton"));
    }

    FakeDesktopSettings desktop;
    int selects = 0;
    int previews = 0;
};

} // namespace

TEST_F(VoiceRowTest, AClickOrThePressActionSelectsOnlyAnEnabledRow)
{
    for (const bool enabled : { true, false }) {
        selects = 0;
        auto row = shown(values(enabled, true));
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(60, row->height() / 2));
        QTest::mouseClick(row.get(), Qt::LeftButton, {}, QPoint(250, 2)); // the gap, away from the text
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.get());
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(selects, enabled ? 3 : 0) << "enabled " << enabled;
        EXPECT_EQ(previews, 0);
    }
}

TEST_F(VoiceRowTest, TheSampleButtonPlaysAndNeverSelectsEvenWhenDisabled)
{
    for (const bool enabled : { true, false }) {
        selects = 0;
        previews = 0;
        auto row = shown(values(enabled, true));
        QToolButton* sample = sampleButton(*row);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->toolTip(), QStringLiteral("Preview Ava"));
        EXPECT_EQ(sample->accessibleName(), QStringLiteral("Preview Ava"));
        EXPECT_EQ(sample->size(), QSize(VoiceRow::kTrailingWidth, VoiceRow::kTrailingWidth));
        EXPECT_EQ(sample->geometry().right(), row->width() - 1); // at the trailing edge
        QTest::mouseClick(sample, Qt::LeftButton);
        EXPECT_EQ(previews, 1);
        EXPECT_EQ(selects, 0);
    }
}

TEST_F(VoiceRowTest, TheTrailingSlotShowsTheBarsWhilePlayingElseTheSampleButton)
{
    struct Case
    {
        bool preview;
        bool playing;
        bool bars;
        bool sample;
    };
    const Case cases[] = {
        { true, false, false, true },
        { true, true, true, false },
        { false, true, true, false },
        { false, false, false, false },
    };
    for (const Case& c : cases) {
        auto row = shown(values(true, c.preview, c.playing));
        EXPECT_EQ(hasBars(*row), c.bars);
        EXPECT_EQ(sampleButton(*row) != nullptr, c.sample);
    }

    // The host updates a row in place: the bars give way to the sample button and back.
    auto row = shown(values(true, true, false));
    row->setValues(values(true, true, true));
    EXPECT_TRUE(hasBars(*row));
    EXPECT_EQ(sampleButton(*row), nullptr);
    row->setValues(values(true, true, false));
    EXPECT_FALSE(hasBars(*row));
    EXPECT_NE(sampleButton(*row), nullptr);
}

TEST_F(VoiceRowTest, IsOneAccessibleButtonThatCombinesItsTextsAndIsCheckedWhileSelected)
{
    auto v = values(true, false);
    v.selected = true;
    auto row = shown(v);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Ava, American, Natural"));
    EXPECT_TRUE(accessible->state().checked);

    v.selected = false;
    v.detail = QString(); // an empty detail: no second line
    v.badge.reset();
    row->setValues(v);
    EXPECT_FALSE(accessible->state().checked);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Ava"));
    // A detail of one space is a second line.
    VoiceRow::Values spaced = v;
    spaced.detail = QStringLiteral(" ");
    EXPECT_GT(VoiceRow(spaced, desktop).sizeHint().height(), VoiceRow(v, desktop).sizeHint().height());
}

TEST_F(VoiceRowTest, TheNewMarkFadesInUnlessMotionIsReduced)
{
    for (const bool reduce : { false, true }) {
        desktop.setReduceMotion(reduce);
        auto row = shown(values(true, false));
        row->setValues([&] {
            auto v = values(true, false);
            v.selected = true;
            return v;
        }());
        // No event loop runs before the grab, so a fade is still at its start: the old, hollow
        // mark shows. Without a fade the filled coral mark is there already.
        const QImage image = row->grab().toImage();
        const QColor centre = image.pixelColor(7, image.height() / 2);
        EXPECT_EQ(centre.rgb() == Theme::color(ThemeColor::Coral, row.get()).rgb(), reduce) << "reduce " << reduce;
    }
}
