#pragma once

#include "dashboard/HistoryDays.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace sayloft {

class AppIconCache;
class SegmentedControl;
struct HistoryGroup;

// What one history line says, left to right: the application, the count badge ("×3", empty for a
// single listen), the kind, the words and the time.
struct HistoryRowTexts
{
    QString app;
    QString badge;
    QString kind;
    QString words;
    QString time;
    // The whole line for assistive technology.
    QString accessibleName() const;
};
HistoryRowTexts historyRowTexts(const HistoryGroup& line, const QLocale& locale, const QTimeZone& timeZone);

// One painted history line: the application's icon and name, the count badge, the kind, the words
// and the time. One element for assistive technology. Main thread; owned by the history list.
class HistoryRow : public QWidget
{
    Q_OBJECT

public:
    HistoryRow(const HistoryGroup& line, AppIconCache& icons, const QLocale& locale, const QTimeZone& timeZone,
        QWidget* parent = nullptr);

    const HistoryRowTexts& texts() const { return m_texts; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistoryRowTexts m_texts;
    QIcon m_icon;
};

// The Home page's left column: "Recent" with the search box and the kind filter, then the day
// sections of the recent listens (or the empty states) and the footer. The search and the filter
// are its own state, lost when the page goes. Main thread; owned by the page.
class HistoryList : public QWidget
{
    Q_OBJECT

public:
    // `currentDate` gives the wall-clock time in reference seconds when the sections are filed.
    HistoryList(AppIconCache& icons, QLocale locale, QTimeZone timeZone, std::function<double()> currentDate,
        QWidget* parent = nullptr);

    // The store's recent listens (newest first) and the reading key's label for the empty state.
    void setListens(std::vector<ListenEntry> recent, QString keyText);

    QLineEdit* searchField() const { return m_search; }
    SegmentedControl* filterControl() const { return m_filter; }
    const std::vector<HistoryDay>& sections() const { return m_sections; }

private:
    void rebuild();

    AppIconCache& m_icons;
    QLocale m_locale;
    QTimeZone m_timeZone;
    std::function<double()> m_currentDate;
    std::vector<ListenEntry> m_recent;
    QString m_keyText;
    std::vector<HistoryDay> m_sections;
    QLineEdit* m_search = nullptr;
    SegmentedControl* m_filter = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace sayloft
