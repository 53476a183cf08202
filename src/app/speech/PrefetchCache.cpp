/*
 * Builds prefetch lookup keys from the voice, model, pace and text, and keeps started streams in a
 * hash until taken or aged out by expire().
 */
#include "speech/PrefetchCache.h"

#include "speech/StreamedAudio.h"

namespace sayloft {

QString PrefetchCache::key(const std::u16string& text, const ElevenLabsConfig& config)
{
    const QChar bar(u'|');
    const std::string_view pace = toString(config.pace);
    return config.voiceID + bar + config.model + bar + QString::fromLatin1(pace.data(), qsizetype(pace.size())) + bar
        + QString::fromStdU16String(text);
}

void PrefetchCache::expire(double now)
{
    // Age is now minus creation time; created at 2.0 and checked at 10.0 gives 8.0, not under
    // kLifetime, so it is dropped.
    m_entries.removeIf([now](const auto& entry) { return !(now - entry.value()->createdAt() < kLifetime); });
}

void PrefetchCache::insert(const QString& key, std::shared_ptr<StreamedAudio> audio)
{
    m_entries.insert(key, std::move(audio));
}

std::shared_ptr<StreamedAudio> PrefetchCache::take(const QString& key)
{
    return m_entries.take(key);
}

} // namespace sayloft
