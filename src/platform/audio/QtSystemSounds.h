#pragma once

#include "audio/SystemSounds.h"

#include <QObject>
#include <QUrl>

class QSoundEffect;

namespace sayloft {

// The feedback sounds through QSoundEffect, from short WAV files built into the program (made by
// this project's own generator at build time). Each sound is loaded once, at construction; a device
// that cannot be opened leaves the sounds silent. Main thread; owned by the composition root.
class QtSystemSounds final : public QObject, public SystemSounds
{
    Q_OBJECT

public:
    explicit QtSystemSounds(QObject* parent = nullptr);
    ~QtSystemSounds() override;

    void play(SystemSound sound) override;

    // Where the sound's WAV file is, inside the program's resources.
    static QUrl source(SystemSound sound);

private:
    QSoundEffect* m_tink; // children of this object
    QSoundEffect* m_pop;
};

} // namespace sayloft
