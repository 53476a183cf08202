#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace sayloft {

// The address a voice's sample may be played from: the text parsed strictly as a URL, kept only
// when the preview player may open it (https with a host; plain http only to a loopback address,
// which the tests' local server uses). Sample addresses come from server replies, so anything else
// (no address, an unparseable one, a local file, another scheme) gives nothing: no sample button.
std::optional<QUrl> previewAddress(const std::optional<QString>& text);

} // namespace sayloft
