#include "ui/Alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// A box with a short title and a short text was as narrow as its text, and the window manager cut
// its title to "Turn o…bility?". Each box leaves its title room; the question still answers.
TEST(MessageBoxAlertsTest, EachBoxIsWideEnoughForItsTitle)
{
    const struct
    {
        QString title;
        QString text;
    } cases[] = {
        { "Turn on accessibility?",
            "Sayloft reads the text of other apps through the desktop's accessibility support, which is off. Turn "
            "it on? It stays on, after you log in again too, until you turn it off in the desktop's accessibility "
            "settings." },
        { "Turn on accessibility?", "Short." },
        { "Sayloft", "• Reading key `: hold it to read." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        MessageBoxAlerts alerts;
        int width = 0;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            width = box->width();
            box->button(QMessageBox::Cancel)->click();
        });
        EXPECT_FALSE(alerts.confirm(c.title, c.text, "Turn On"));
        EXPECT_GE(width, MessageBoxAlerts::widthForTitle(c.title));
    }
}

} // namespace
} // namespace sayloft
