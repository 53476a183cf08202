#pragma once

#include "speech/ElevenLabsConfig.h"

#include <QHash>
#include <QString>

#include <memory>
#include <string>

namespace sayloft {

class StreamedAudio;

// The streams started ahead of their utterances, by voice, model, pace and text, so that speaking
// a prefetched text takes its stream instead of asking again. The route is not part of the key.
// Entries expire only when expire() is called; taking one never checks its age. Main thread;
// held by the online speech engine.
class PrefetchCache
{
public:
    // An entry this old (in seconds on the clock) or older is dropped by expire().
    static constexpr double kLifetime = 8.0;

    // "voice|model|pace|text", nothing escaped: "V|M|normal|T".
    static QString key(const std::u16string& text, const ElevenLabsConfig& config);

    // Drops the entries created kLifetime or more before `now`; their streams run on unwatched.
    void expire(double now);
    bool contains(const QString& key) const { return m_entries.contains(key); }
    void insert(const QString& key, std::shared_ptr<StreamedAudio> audio);
    // Removes and returns the entry; null when there is none.
    std::shared_ptr<StreamedAudio> take(const QString& key);
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QString, std::shared_ptr<StreamedAudio>> m_entries;
};

} // namespace sayloft
