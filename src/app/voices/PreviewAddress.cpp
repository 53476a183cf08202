/*
 * Yields a URL only for text that is non-empty, parses in strict mode and that PreviewPlayer
 * accepts as playable; otherwise nothing.
 */
#include "voices/PreviewAddress.h"

#include "audio/PreviewPlayer.h"

namespace sayloft {

std::optional<QUrl> previewAddress(const std::optional<QString>& text)
{
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || !PreviewPlayer::isPlayable(url)) {
        return std::nullopt;
    }
    return url;
}

} // namespace sayloft
