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
#include <map>
#include <memory>
#include <string>
#include <tuple>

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

QByteArray zoneId(const QTimeZone& zone)
{
    return zone.isValid() ? zone.id() : QByteArray("UTC");
}

// The zone ICU knows by its IANA name; none for a name it does not know.
std::unique_ptr<icu::TimeZone> namedZone(const QTimeZone& zone)
{
    std::unique_ptr<icu::TimeZone> made(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneId(zone).constData())));
    if (made && *made != icu::TimeZone::getUnknown())
        return made;
    return nullptr;
}

// ICU knows the IANA names; a zone Qt makes from a bare offset ("UTC+02:00") becomes a fixed
// offset zone at that moment's offset instead of ICU's unknown zone (which is GMT).
std::unique_ptr<icu::TimeZone> toIcu(const QTimeZone& zone, double unixSeconds)
{
    if (auto named = namedZone(zone))
        return named;
    const QByteArray id = zoneId(zone);
    const auto moment = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unixSeconds)), QTimeZone::utc());
    const int offsetSeconds = zone.isValid() ? zone.offsetFromUtc(moment) : 0;
    return std::make_unique<icu::SimpleTimeZone>(offsetSeconds * 1000, icu::UnicodeString::fromUTF8(id.constData()));
}

// `format` set to `zone` already when `zoneSet`, else set here for the moment.
QString formatDate(icu::DateFormat* format, bool zoneSet, double unixSeconds, const QTimeZone& zone)
{
    if (!format || !std::isfinite(unixSeconds))
        return {};
    if (!zoneSet)
        format->adoptTimeZone(toIcu(zone, unixSeconds).release());
    icu::UnicodeString text;
    format->format(unixSeconds * 1000.0, text);
    return toQString(text);
}

QString formatDate(std::unique_ptr<icu::DateFormat> format, double unixSeconds, const QTimeZone& zone)
{
    return formatDate(format.get(), false, unixSeconds, zone);
}

// Every moment with one formatter, set to the zone of the first moment unless `zoneSet`.
QStringList formatTimes(
    icu::DateFormat* format, bool zoneSet, const std::vector<double>& unixSeconds, const QTimeZone& zone)
{
    QStringList texts;
    if (unixSeconds.empty())
        return texts;
    if (format && !zoneSet)
        format->adoptTimeZone(toIcu(zone, unixSeconds.front()).release());
    texts.reserve(static_cast<qsizetype>(unixSeconds.size()));
    for (const double moment : unixSeconds)
        texts.push_back(formatDate(format, true, moment, zone));
    return texts;
}

std::unique_ptr<icu::DateFormat> skeletonFormat(const char* skeleton, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString::fromUTF8(skeleton), toIcu(locale), status));
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

std::unique_ptr<icu::DateFormat> shortTimeFormat(const QLocale& locale)
{
    return std::unique_ptr<icu::DateFormat>(
        icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, toIcu(locale)));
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

QString words(qint64 count, const QLocale& locale)
{
    if (count == 1) {
        return QStringLiteral("1 word");
    }
    return grouped(count, locale) + QStringLiteral(" words");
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
    return formatDate(skeletonFormat(skeleton, locale), unixSeconds, zone);
}

QString shortTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    return formatDate(shortTimeFormat(locale), unixSeconds, zone);
}

QStringList shortTimes(const std::vector<double>& unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    if (unixSeconds.empty())
        return {};
    return formatTimes(shortTimeFormat(locale).get(), false, unixSeconds, zone);
}

QString mediumTime(double unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    return formatDate(
        std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, toIcu(locale))),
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

namespace sayloft {

// A date formatter with its zone, and whether that zone is set once and for all (an IANA zone) or
// must be set for each moment (a bare offset, whose offset ICU is given per moment).
struct KeptDateFormat
{
    std::unique_ptr<icu::DateFormat> format;
    bool zoneSet = false;
};

struct FormatCache::Formatters
{
    // By locale name.
    std::map<QString, icu::number::LocalizedNumberFormatter> numbers;
    // By pattern, locale name and zone id.
    std::map<std::tuple<std::string, QString, QByteArray>, KeptDateFormat> dates;

    template <typename Make>
    KeptDateFormat& date(std::string pattern, const QLocale& locale, const QTimeZone& zone, Make make)
    {
        auto key = std::make_tuple(std::move(pattern), locale.name(), Format::zoneId(zone));
        auto found = dates.find(key);
        if (found == dates.end()) {
            KeptDateFormat kept { make(), false };
            if (kept.format) {
                if (auto named = Format::namedZone(zone)) {
                    kept.format->adoptTimeZone(named.release());
                    kept.zoneSet = true;
                }
            }
            found = dates.emplace(std::move(key), std::move(kept)).first;
        }
        return found->second;
    }
};

FormatCache::FormatCache()
    : m_formatters(std::make_unique<Formatters>())
{
}

FormatCache::~FormatCache() = default;

QString FormatCache::grouped(qint64 value, const QLocale& locale)
{
    auto found = m_formatters->numbers.find(locale.name());
    if (found == m_formatters->numbers.end()) {
        found = m_formatters->numbers
                    .emplace(locale.name(), icu::number::NumberFormatter::withLocale(Format::toIcu(locale)))
                    .first;
    }
    return Format::formatNumber(found->second, value);
}

QString FormatCache::skeleton(double unixSeconds, const char* skeleton, const QLocale& locale, const QTimeZone& zone)
{
    if (!skeleton)
        return {};
    KeptDateFormat& kept
        = m_formatters->date(skeleton, locale, zone, [&] { return Format::skeletonFormat(skeleton, locale); });
    return Format::formatDate(kept.format.get(), kept.zoneSet, unixSeconds, zone);
}

QStringList FormatCache::shortTimes(
    const std::vector<double>& unixSeconds, const QLocale& locale, const QTimeZone& zone)
{
    if (unixSeconds.empty())
        return {};
    // A name no skeleton has, for the locale's short time style.
    KeptDateFormat& kept
        = m_formatters->date("(short time)", locale, zone, [&] { return Format::shortTimeFormat(locale); });
    return Format::formatTimes(kept.format.get(), kept.zoneSet, unixSeconds, zone);
}

} // namespace sayloft
