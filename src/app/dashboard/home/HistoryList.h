#pragma once

#include "dashboard/home/HistoryDays.h"

#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QVBoxLayout;

namespace sayloft {

class AppIconCache;
class FormatCache;
class GlyphCache;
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
// The texts of a line whose time of day is already formatted (the list formats all its times at once).
HistoryRowTexts historyRowTexts(const HistoryGroup& line, const QLocale& locale, QString time);

// One painted history line: the application's icon and name, the count badge, the kind, the words
// and the time, under a hairline when another line comes before it in its day. One element for
// assistive technology. Main thread; owned by the history list.
class HistoryRow : public QWidget
{
    Q_OBJECT

public:
    // `glyphs` draws the placeholder of an application without an icon; it outlives the row.
    HistoryRow(const HistoryGroup& line, HistoryRowTexts texts, bool hairlineAbove, AppIconCache& icons,
        GlyphCache& glyphs, QWidget* parent = nullptr);

    const HistoryRowTexts& texts() const { return m_texts; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HistoryRowTexts m_texts;
    bool m_hairlineAbove;
    QIcon m_icon;
    GlyphCache& m_glyphs;
};

// The Home page's left column: "Recent" with the search box and the kind filter, then the day
// sections of the recent listens (or the empty states) and the footer. The search and the filter
// are its own state, lost when the page goes. Main thread; owned by the page.
class HistoryList : public QWidget
{
    Q_OBJECT

public:
    // `currentDate` gives the wall-clock time in reference seconds when the sections are filed.
    HistoryList(AppIconCache& icons, FormatCache& formats, QLocale locale, QTimeZone timeZone,
        std::function<double()> currentDate, QWidget* parent = nullptr);
    ~HistoryList() override;

    // The store's recent listens (newest first), and for the empty state how to start reading: the
    // hint and the reading key's label after it.
    void setListens(std::vector<ListenEntry> recent, QString startHint, QString keyText);

    QLineEdit* searchField() const { return m_search; }
    SegmentedControl* filterControl() const { return m_filter; }
    const std::vector<HistoryDay>& sections() const { return m_sections; }

private:
    void rebuild();

    AppIconCache& m_icons;
    FormatCache& m_formats;
    std::unique_ptr<GlyphCache> m_glyphs;
    QLocale m_locale;
    QTimeZone m_timeZone;
    std::function<double()> m_currentDate;
    std::vector<ListenEntry> m_recent;
    QString m_startHint;
    QString m_keyText;
    std::vector<HistoryDay> m_sections;
    QLineEdit* m_search = nullptr;
    SegmentedControl* m_filter = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace sayloft
