#pragma once

#include "dashboard/DashboardTestContext.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace sayloft::test {

// The dashboard's pages on the coordinator harness: the real settings, stores and coordinator over
// the test doubles, and the context a page is built with. A page is shown in a window of the
// dashboard's page area, in either appearance. One per test.
class PagesHarness : public DashboardTestContext
{
public:
    // The dashboard's page area: the window's 1120 × 760 less the 244-wide sidebar.
    static constexpr QSize kPageArea { 876, 760 };

    PagesHarness()
        : DashboardTestContext(Start::Later)
    {
    }

    // Makes the settings, the coordinator and the context; script the harness's doubles first.
    void start()
    {
        h.start();
        m_context = std::make_unique<DashboardContext>(DashboardTestContext::context());
    }

    const DashboardContext& context() const { return *m_context; }

    // Puts `page` in a window of the page area's size, drawn in `appearance`, and shows it.
    std::unique_ptr<QWidget> show(QWidget* page, Appearance appearance = Appearance::Light)
    {
        auto window = std::make_unique<QWidget>();
        page->setParent(window.get());
        window->resize(kPageArea);
        page->resize(kPageArea);
        Theme::setAppearance(window.get(), appearance);
        window->setAutoFillBackground(true);
        window->show();
        QCoreApplication::processEvents(); // lays out what the page's scroll area holds
        return window;
    }

    // Saves what `widget` shows to build/screenshots/<name>.png.
    static void snapshot(QWidget& widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR));
        widget.grab().save(QStringLiteral(SAYLOFT_SCREENSHOTS_DIR "/") + name + QStringLiteral(".png"));
    }

private:
    std::unique_ptr<DashboardContext> m_context;
};

// The visible child buttons of `parent` with this accessible name (or text, when it has none).
inline std::vector<QAbstractButton*> buttonsNamed(QWidget& parent, const QString& name)
{
    std::vector<QAbstractButton*> found;
    for (QAbstractButton* button : parent.findChildren<QAbstractButton*>()) {
        const QString label = button->accessibleName().isEmpty() ? button->text() : button->accessibleName();
        if (label == name && button->isVisibleTo(&parent)) {
            found.push_back(button);
        }
    }
    return found;
}

} // namespace sayloft::test
