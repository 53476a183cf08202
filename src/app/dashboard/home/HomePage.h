#pragma once

#include "session/SessionKind.h"

#include <QScrollArea>

class QBoxLayout;

namespace sayloft {

struct DashboardContext;
class HistoryList;
class HomeHero;
class Keycap;
class QuickSwitches;
class ThemedLabel;
class TopAppsPanel;

// The dashboard's first page, one scrolling column: the greeting and how to start a reading, the
// coordinator's tip, the dark hero card with the listening totals and chart, then the listening
// history beside the side panels. Everything shown follows the stores, the settings and the
// coordinator and is computed from the current date whenever one of them changes; the page keeps
// no timer. Its only writes: dismissing the tip and the chart's range. Main thread; made by the
// dashboard on each visit to Home and deleted when another page is shown.
class HomePage : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 1180;
    static constexpr int kSideWidth = 272;

    explicit HomePage(const DashboardContext& context, QWidget* parent = nullptr);

    HomeHero* hero() const { return m_hero; }
    HistoryList* history() const { return m_history; }
    QWidget* column() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Puts the side panels beside the history when both fit the page's width, else under it.
    void fitColumns();
    QWidget* buildHeader();
    QWidget* buildTipRow();
    void refreshGreeting();
    void refreshTip();
    void refreshHero();
    void refreshHistory();
    // The header's hint and keycap, as the reading key works in this session.
    void showReadingKey();
    double now() const;
    SessionKind session() const;

    const DashboardContext& m_context;
    QWidget* m_column = nullptr;
    ThemedLabel* m_greeting = nullptr;
    ThemedLabel* m_homeHint = nullptr;
    Keycap* m_keycap = nullptr;
    ThemedLabel* m_homeTail = nullptr;
    QWidget* m_tipRow = nullptr;
    ThemedLabel* m_tipText = nullptr;
    HomeHero* m_hero = nullptr;
    HistoryList* m_history = nullptr;
    QBoxLayout* m_columns = nullptr;
    QuickSwitches* m_switches = nullptr;
    TopAppsPanel* m_topApps = nullptr;
};

} // namespace sayloft
