/*
 * Allows a preview address only with a host, and only over https or over http to a loopback host.
 */
#include "audio/PreviewPlayer.h"

#include <QHostAddress>
#include <QUrl>

namespace sayloft {

PreviewPlayer::~PreviewPlayer() = default;

bool PreviewPlayer::isPlayable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    QHostAddress address;
    // A host name such as localhost fails setAddress, so only numeric loopback addresses pass.
    return scheme == QLatin1String("http") && address.setAddress(url.host()) && address.isLoopback();
}

} // namespace sayloft
