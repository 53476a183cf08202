/*
 * Adds path text to a base URL. Both functions take the base's encoded path, make it end in one
 * "/", append their text and set the path back tolerantly. Scheme, host, query and fragment are
 * kept.
 */
#include "common/UrlPath.h"

namespace sayloft::UrlPath {

namespace {

// The base's path as sent on the wire, ready for one more segment.
QString pathWithTrailingSlash(const QUrl& url)
{
    QString path = url.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    return path;
}

} // namespace

QUrl appended(const QUrl& base, QStringView path)
{
    while (path.startsWith(QLatin1Char('/'))) {
        path = path.mid(1);
    }
    QUrl url = base;
    url.setPath(pathWithTrailingSlash(base) + path.toString(), QUrl::TolerantMode);
    return url;
}

std::optional<QUrl> withSegment(const QUrl& url, const QString& segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) {
        return std::nullopt;
    }
    QUrl result = url;
    result.setPath(
        pathWithTrailingSlash(url) + QString::fromLatin1(QUrl::toPercentEncoding(segment)), QUrl::TolerantMode);
    return result;
}

} // namespace sayloft::UrlPath
