#pragma once

#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>

namespace sayloft {

// Building request addresses from a configured base and from ids that arrive in server replies.
namespace UrlPath {

// `base` with `path` ("api/voices", "v1/user/subscription") added after the base's own path, one
// "/" between them: "https://host/prefix" and "api/voices" give "https://host/prefix/api/voices".
// The path is written by the program, not taken from outside input.
QUrl appended(const QUrl& base, QStringView path);

// `url` with one more path segment holding `segment` percent-encoded, so that a "/", "?" or "#"
// in it stays inside the segment. Absent for an empty segment, "." or "..", which would name
// another resource than the one meant.
std::optional<QUrl> withSegment(const QUrl& url, const QString& segment);

} // namespace UrlPath
} // namespace sayloft
