#pragma once

class QUrl;

namespace sayloft {

// Plays a voice's short preview recording from its address. Preview addresses arrive in server
// replies, so only https is opened, and plain http only to a loopback address; anything else (a
// local file, another scheme) is not played. Main thread; owned by the online speech engine's owner.
class PreviewPlayer
{
public:
    PreviewPlayer() = default;
    virtual ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;
    PreviewPlayer(PreviewPlayer&&) = delete;
    PreviewPlayer& operator=(PreviewPlayer&&) = delete;

    // Ends the preview playing now, if any, and plays the recording at `url` from its start when the
    // address may be opened. Returns at once; loading, playing and its end are not reported.
    virtual void play(const QUrl& url) = 0;

    // Whether play() may open the address: https, or http to a loopback address.
    static bool isPlayable(const QUrl& url);
};

} // namespace sayloft
