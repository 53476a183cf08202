#include "ui/Format.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace sayloft::Format {
namespace {

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

icu::Locale toIcu(const QLocale& locale)
{
    // The C locale (what a bare environment gives) is read as English: ICU's own "C" is its root
    // locale, whose plural rules have no "one" ("1 minutes ago"), and its POSIX English groups no
    // digits.
    if (locale.language() == QLocale::C) {
        return icu::Locale("en");
    }
    return icu::Locale(locale.name().toUtf8().constData());
}

// ICU knows the IANA names; a zone Qt makes from a bare offset ("UTC+02:00") becomes a fixed
// offset zone at that moment's offset instead of ICU's unknown zone (which is GMT).
std::unique_ptr<icu::TimeZone> toIcu(const QTimeZone& zone, double unixSeconds)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArray("UTC");
    std::unique_ptr<icu::TimeZone> made(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData())));
    if (made && *made != icu::TimeZone::getUnknown())
        return made;
    const auto moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unixSeconds)), QTimeZone::utc());
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(moment) : 0;
    return std::make_unique<icu::SimpleTimeZone>(offsetSeconds * 1000, icu::UnicodeString::fromUTF8(id.constData()));
}

QString formatDate(std::unique_ptr<icu::DateFormat> format, double unixSeconds, const QTimeZone& zone)
{
    if (!format || !std::isfinite(unixSeconds))
        return {};
    format->adoptTimeZone(toIcu(zone, unixSeconds).release());
    icu::UnicodeString text;
    format->format(unixSeconds * 1000.0, text);
    return toQString(text);
}

QString formatNumber(const icu::number::LocalizedNumberFormatter& formatter, qint64 value)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = formatter.formatInt(value, status).toString(status);
    return U_SUCCESS(status) ? toQString(text) : QString::number(value);
}

} // namespace

QString grouped(qint64 value, const QLocale& locale)
{
    return formatNumber(icu::number::NumberFormatter::withLocale(toIcu(locale)), value);
}

QString compact(qint64 value, const QLocale& locale)
{
    return formatNumber(
        icu::number::NumberFormatter::withLocale(toIcu(locale)).notation(icu::number::Notation::compactShort()), value);
}

QString skeleton(double unixSeconds, const char* skeleton, const QLocale& locale, const QTimeZone& zone)
{
    if (!skeleton)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton), toIcu(locale), status));
    if (U_FAILURE(status))
        return {};
    return formatDate(std::move(format), unixSeconds, zone);
}

QString shortTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    return formatDate(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort,
                          toIcu(locale))),
        unixSeconds, zone);
}

QStringList shortTimes(const std::vector<double>& unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    QStringList texts;
    if (unixSeconds.empty())
        return texts;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, toIcu(locale)));
    if (format)
        format->adoptTimeZone(toIcu(zone, unixSeconds.front()).release());
    texts.reserve(static_cast<qsizetype>(unixSeconds.size()));
    for (const double moment : unixSeconds) {
        if (!format || !std::isfinite(moment)) {
            texts.push_back(QString());
            continue;
        }
        icu::UnicodeString text;
        format->format(moment * 1000.0, text);
        texts.push_back(toQString(text));
    }
    return texts;
}

QString mediumTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    return formatDate(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium,
                          toIcu(locale))),
        unixSeconds, zone);
}

QString relative(double date, double now, const QLocale& locale)
{
    const double difference = date - now;
    if (!std::isfinite(difference))
        return {};
    // The largest unit with at least one whole step, counted toward zero: 90 minutes is an hour.
    struct Step
    {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    constexpr Step kSteps[] = {
        { 365.0 * 86400.0, UDAT_REL_UNIT_YEAR },
        { 30.0 * 86400.0, UDAT_REL_UNIT_MONTH },
        { 7.0 * 86400.0, UDAT_REL_UNIT_WEEK },
        { 86400.0, UDAT_REL_UNIT_DAY },
        { 3600.0, UDAT_REL_UNIT_HOUR },
        { 60.0, UDAT_REL_UNIT_MINUTE },
    };
    double amount = std::trunc(difference);
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (const Step& step : kSteps) {
        if (std::fabs(difference) >= step.seconds) {
            amount = std::trunc(difference / step.seconds);
            unit = step.unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(
        toIcu(locale), nullptr, UDAT_STYLE_LONG, UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString text;
    // format() (unlike formatNumeric()) uses the named forms: "yesterday", "last week", "now".
    formatter.format(amount == 0.0 ? 0.0 : amount, unit, text, status);
    return U_SUCCESS(status) ? toQString(text) : QString();
}

} // namespace sayloft::Format
