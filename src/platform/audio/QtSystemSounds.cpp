#include "audio/QtSystemSounds.h"

#include <QSoundEffect>

namespace sayloft {

namespace {

QSoundEffect* makeEffect(SystemSound sound, QObject* parent)
{
    auto* effect = new QSoundEffect(parent);
    effect->setSource(QtSystemSounds::source(sound));
    return effect;
}

} // namespace

QtSystemSounds::QtSystemSounds(QObject* parent)
    : QObject(parent)
    , m_tink(makeEffect(SystemSound::Tink, this))
    , m_pop(makeEffect(SystemSound::Pop, this))
{
}

QtSystemSounds::~QtSystemSounds() = default;

void QtSystemSounds::play(SystemSound sound)
{
    QSoundEffect* effect = sound == SystemSound::Pop ? m_pop : m_tink;
    // Playing again while the sound still plays starts it over, as a fresh event should sound.
    effect->stop();
    effect->play();
}

QUrl QtSystemSounds::source(SystemSound sound)
{
    return QUrl(sound == SystemSound::Pop ? QStringLiteral("qrc:/sayloft/sounds/pop.wav")
                                          : QStringLiteral("qrc:/sayloft/sounds/tink.wav"));
}

} // namespace sayloft
