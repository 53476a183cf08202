/*
 * Tests the account library row: a free helper that turns a user count into a short caption, and
 * the row widget's add control, paid-plan label and sample button across library states. The
 * second test reuses one row and calls setValues repeatedly, so each check sees the row exactly as
 * the latest values left it. Both signals are spied from the start, so their counts add up over
 * every click in the test.
 */
#include "forms/account/LibraryRow.h"

#include "desktop/FakeDesktopSettings.h"
#include "ui/CardWidgets.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

using State = ElevenLabsVoiceLists::LibraryState;

TEST(LibraryRow, UsersAreCountedCompactlyFromOne)
{
    // A fixed United States English locale keeps the expected digits, decimal point and K/M
    // suffixes the same on any machine.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Missing, zero and negative counts all give no caption. Captions start at one, and 1234 is
    // shortened to one decimal place as "1.2K".
    EXPECT_EQ(libraryUsers(std::nullopt, english), std::nullopt);
    EXPECT_EQ(libraryUsers(0, english), std::nullopt);
    EXPECT_EQ(libraryUsers(-3, english), std::nullopt);
    EXPECT_EQ(libraryUsers(1, english), QString("1 users"));
    EXPECT_EQ(libraryUsers(1234, english), QString("1.2K users"));
    EXPECT_EQ(libraryUsers(3400000, english), QString("3.4M users"));
}

TEST(LibraryRow, TheStateControlAndTheSample)
{
    FakeDesktopSettings desktop;
    desktop.setReduceMotion(true);
    LibraryRow row(desktop);
    // The row must be shown, because in Qt a child's isVisible is only true while all its
    // ancestors are visible too.
    row.show();
    QSignalSpy adds(&row, &LibraryRow::addRequested);
    QSignalSpy previews(&row, &LibraryRow::previewRequested);

    // Only the Add state shows the add button. Added, Adding and PaidPlan each hide it.
    const struct
    {
        State state;
        bool addShown;
    } cases[] = { { State::Add, true }, { State::Added, false }, { State::Adding, false }, { State::PaidPlan, false } };
    for (const auto& c : cases) {
        LibraryRow::Values values;
        values.name = "Spuds";
        values.fullName = "Spuds - storyteller";
        values.canPreview = true;
        values.state = c.state;
        row.setValues(values);
        EXPECT_EQ(row.addButton()->isVisible(), c.addShown) << int(c.state);
    }
    // The loop ended on PaidPlan, so a visible child label reading "Paid plan" must be present at
    // this point.
    const auto texts = row.findChildren<QLabel*>();
    const bool paidPlan
        = std::any_of(texts.begin(), texts.end(), [](QLabel* l) { return l->isVisible() && l->text() == "Paid plan"; });
    EXPECT_TRUE(paidPlan);

    // Only name, fullName and canPreview are set here; the state and playing flag keep the
    // defaults of Values.
    LibraryRow::Values adding;
    adding.name = "Spuds";
    adding.fullName = "Spuds - storyteller";
    adding.canPreview = true;
    row.setValues(adding);
    row.addButton()->click();
    EXPECT_EQ(adds.size(), 1);
    // The sample button's accessible name is built from fullName, not from the short name.
    EXPECT_EQ(row.sampleButton()->accessibleName(), "Preview Spuds - storyteller");
    row.sampleButton()->click();
    EXPECT_EQ(previews.size(), 1);
    EXPECT_EQ(adds.size(), 1) << "the sample never adds";

    // While playing, the sample button is hidden. With playing cleared, it stays hidden if
    // canPreview is false.
    adding.playing = true;
    row.setValues(adding);
    EXPECT_FALSE(row.sampleButton()->isVisible()) << "the playing mark replaces the sample button";
    adding.playing = false;
    adding.canPreview = false;
    row.setValues(adding);
    EXPECT_FALSE(row.sampleButton()->isVisible());
}

} // namespace
} // namespace sayloft
