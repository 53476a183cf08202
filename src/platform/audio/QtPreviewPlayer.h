#pragma once

#include "audio/PreviewPlayer.h"

#include <QObject>
#include <QUrl>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace sayloft {

// Previews on Qt Multimedia: a new QMediaPlayer with its own QAudioOutput for every preview, the
// previous one released. Which formats play depends on the installed media backend. Main thread.
class QtPreviewPlayer final : public QObject, public PreviewPlayer
{
    Q_OBJECT

public:
    explicit QtPreviewPlayer(QObject* parent = nullptr);
    ~QtPreviewPlayer() override;

    void play(const QUrl& url) override;

    // The address of the preview playing (or loading) now; empty when there is none.
    QUrl source() const;

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_audio;
};

} // namespace sayloft
