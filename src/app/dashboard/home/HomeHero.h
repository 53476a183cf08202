#pragma once

#include <QFont>
#include <QLocale>
#include <QTimeZone>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace sayloft {

class FormatCache;
class ListeningChart;
class HeroFact;
class HeroTotal;

// The hero's listening totals, read from the stats store each time the page refreshes.
struct HeroFigures
{
    std::int64_t totalWords = 0;
    std::int64_t streak = 0;
    std::int64_t todayWords = 0;
    std::optional<std::int64_t> wordsPerMinute; // absent up to 20 s listened in all
};

// The Home page's dark card: the figures column (the total, "words listened", the streak, today's
// words and the pace) beside the listening chart. Drawn in the dark colours in both appearances.
// Main thread; owned by the page.
class HomeHero : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 262;
    static constexpr int kInset = 26;
    static constexpr int kFiguresWidth = 250;
    static constexpr int kRadius = 18;

    HomeHero(const QLocale& locale, const QTimeZone& timeZone, FormatCache& formats, QWidget* parent = nullptr);

    void setFigures(const HeroFigures& figures);
    ListeningChart* chart() const { return m_chart; }
    HeroTotal* total() const { return m_total; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLocale m_locale;
    FormatCache& m_formats;
    HeroTotal* m_total = nullptr;
    HeroFact* m_streak = nullptr;
    HeroFact* m_today = nullptr;
    HeroFact* m_pace = nullptr;
    ListeningChart* m_chart = nullptr;
};

// The total in big heavy digits over "words listened", announced as one element ("12345 words
// listened"). The digits shrink to fit the column, down to 60 % of their size and no further.
class HeroTotal : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPixelSize = 64;
    static constexpr double kMinScale = 0.6;

    explicit HeroTotal(QWidget* parent = nullptr);

    void setTotal(const QString& shown, const QString& accessibleName);
    const QString& shown() const { return m_shown; }
    // The font the total is drawn in at the current width.
    QFont totalFont() const;

    // The heavy total font at the largest whole pixel size from kPixelSize down to kMinScale of it
    // that fits `text` in `width`; the smallest one when none does.
    static QFont fittedFont(const QString& text, double width);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_shown;
};

} // namespace sayloft
