#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>
#include <vector>

class QLocale;
class QTimeZone;

namespace sayloft {

// Numbers and dates as the windows show them, in the locale and time zone the caller passes (the
// user's at run time, a pinned one in tests). Formatting goes through ICU, so the separators,
// abbreviations and day names are the language's own. Any thread; each call builds its formatter.
// A date that is not a finite number gives an empty text.
namespace Format {

// The whole number with the locale's digit grouping: "12,345" in English.
QString grouped(qint64 value, const QLocale& locale);

// A count of words: "1 word", else the grouped count and " words" ("1,234 words").
QString words(qint64 count, const QLocale& locale);

// The whole number in the locale's short compact notation: "1.2K", "3.4M" in English.
QString compact(qint64 value, const QLocale& locale);

// The moment `unixSeconds` (seconds since 1970-01-01 UTC) in `zone`, written with the locale's best
// pattern for an ICU date skeleton: "EEEEMMMd" gives "Monday, Jan 5" in English, "MMMd" "Jan 5".
QString skeleton(double unixSeconds, const char* skeleton, const QLocale& locale, const QTimeZone& zone);

// The time of day without a date, hours and minutes ("3:41 PM" in English).
QString shortTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone);

// shortTime() of each moment, in order, made with one formatter: for lists that show many times at
// once, where building a formatter per line would cost more than the formatting.
QStringList shortTimes(const std::vector<double>& unixSeconds, const QLocale& locale, const QTimeZone& zone);

// The time of day without a date, hours, minutes and seconds ("3:41:07 PM" in English).
QString mediumTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone);

// How long ago (or how far ahead) `date` is from `now`, both in seconds on the same scale, in the
// largest whole unit that fits, written out, with the language's own words where it has them:
// "now", "2 minutes ago", "2 hours ago", "yesterday", "in 3 days", "last week".
QString relative(double date, double now, const QLocale& locale);

} // namespace Format

// Format's number and date texts from formatters that are made once and kept: making an ICU
// formatter costs far more than formatting with it, and a page that is built again on each visit
// would otherwise pay that again every time. Results equal the Format functions of the same name.
// One thread at a time (the main thread); owned by the program's shell and lent to the dashboard's
// pages, so it lives longer than any of them.
class FormatCache
{
public:
    FormatCache();
    ~FormatCache();
    FormatCache(const FormatCache&) = delete;
    FormatCache& operator=(const FormatCache&) = delete;

    QString grouped(qint64 value, const QLocale& locale);
    QString skeleton(double unixSeconds, const char* skeleton, const QLocale& locale, const QTimeZone& zone);
    QStringList shortTimes(const std::vector<double>& unixSeconds, const QLocale& locale, const QTimeZone& zone);

private:
    struct Formatters;
    std::unique_ptr<Formatters> m_formatters;
};

} // namespace sayloft
