#pragma once

#include "dashboard/home/SidePanel.h"
#include "settings/ListenEntry.h"

#include <QLocale>

#include <functional>
#include <vector>

class QLabel;

namespace sayloft {

class AppCoordinator;
class AppIconCache;
class DashboardNav;
class QueueStore;
class ReadingSettings;
class Switch;

// "Quick switches": the online voice, symbol skipping and the floating player as switches bound to
// the settings. The online voice can be switched only with a key and a voice chosen. Main thread;
// owned by the page, which calls refresh() when the coordinator's key may have changed.
class QuickSwitches : public SidePanel
{
    Q_OBJECT

public:
    QuickSwitches(AppCoordinator& coordinator, ReadingSettings& settings, QWidget* parent = nullptr);

    // Shows the settings' values and whether the online voice can be switched.
    void refresh();

    Switch* elevenSwitch() const { return m_eleven; }
    Switch* skipSymbolsSwitch() const { return m_skipSymbols; }
    Switch* playerSwitch() const { return m_player; }

private:
    Switch* addRow(const QString& title, QLabel** note);

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    Switch* m_eleven = nullptr;
    QLabel* m_elevenNote = nullptr;
    Switch* m_skipSymbols = nullptr;
    Switch* m_player = nullptr;
};

// "Up next": the first two unlistened highlights, the button that plays the queue and "Open
// queue"; a hint with the save shortcut while nothing waits. Rebuilt when the queue, the queue's
// playing item or the save shortcut changes. Main thread; owned by the page.
class UpNext : public SidePanel
{
    Q_OBJECT

public:
    static constexpr std::size_t kShownItems = 2;

    UpNext(AppCoordinator& coordinator, ReadingSettings& settings, QueueStore& queue, DashboardNav& nav,
        AppIconCache& icons, QWidget* parent = nullptr);

    void refresh();

private:
    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    QueueStore& m_queue;
    DashboardNav& m_nav;
    AppIconCache& m_icons;
};

// "Most heard this week": the four applications with the most words in the last seven days, each
// with a bar scaled against the first. Absent (hidden) while nothing was heard this week. Main
// thread; owned by the page.
class TopAppsPanel : public SidePanel
{
    Q_OBJECT

public:
    TopAppsPanel(AppIconCache& icons, QLocale locale, QWidget* parent = nullptr);

    // `entries` newest first; `now` the wall-clock time in reference seconds.
    void setEntries(const std::vector<ListenEntry>& entries, double now);

private:
    AppIconCache& m_icons;
    QLocale m_locale;
};

} // namespace sayloft
