#include "audio/QtPreviewPlayer.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace sayloft {

QtPreviewPlayer::QtPreviewPlayer(QObject* parent)
    : QObject(parent)
{
}

QtPreviewPlayer::~QtPreviewPlayer()
{
    // The player goes before the output it plays through.
    m_player.reset();
}

void QtPreviewPlayer::play(const QUrl& url)
{
    m_player.reset();
    m_audio.reset();
    // QMediaPlayer opens any scheme it knows (file, rtsp ...), and these addresses come from servers.
    if (!isPlayable(url)) {
        return;
    }
    m_audio = std::make_unique<QAudioOutput>();
    m_player = std::make_unique<QMediaPlayer>();
    m_player->setAudioOutput(m_audio.get());
    m_player->setSource(url);
    m_player->play();
}

QUrl QtPreviewPlayer::source() const
{
    return m_player ? m_player->source() : QUrl();
}

} // namespace sayloft
