/*
 * Plays queued utterances one at a time: speak() queues each with a prefetched or fresh stream,
 * and playHead() hooks the head's stream to pump(), which hands each newly arrived chunk to the
 * output. Each played chunk calls chunkPlayed(), which pumps again, and the head finishes once its
 * stream is done and all its chunks have played. Callbacks carry the epoch and id they were made
 * for, so a stop, which bumps the epoch, silences them; separate serials end the progress ticks
 * and cancel a pending idle stop.
 */
#include "speech/ElevenLabsSpeechEngine.h"

#include "Clock.h"
#include "UTF16Text.h"
#include "audio/AudioOutput.h"
#include "audio/PreviewPlayer.h"
#include "common/Scheduler.h"
#include "log/Logger.h"
#include "settings/ElevenLabsClient.h"
#include "speech/ElevenLabsStreaming.h"
#include "speech/StreamedAudio.h"

#include <QPointer>

#include <algorithm>

namespace sayloft {

ElevenLabsSpeechEngine::ElevenLabsSpeechEngine(ElevenLabsStreaming& client, AudioOutput& output,
    PreviewPlayer& previews, Scheduler& scheduler, const Clock& clock, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_output(output)
    , m_previews(previews)
    , m_scheduler(scheduler)
    , m_clock(clock)
    , m_logger(logger)
{
    // The output reports failures through this callback; the guard makes a report after this
    // engine is gone do nothing.
    m_output.setOnFailure([self = QPointer<ElevenLabsSpeechEngine>(this)] {
        if (self) {
            self->outputBroke();
        }
    });
}

ElevenLabsSpeechEngine::~ElevenLabsSpeechEngine()
{
    m_output.setOnFailure({});
    for (const Item& item : m_queue) {
        item.audio->cancel();
    }
}

void ElevenLabsSpeechEngine::speak(
    const std::string& id, const std::u16string& text, const std::optional<std::string>&, float)
{
    // Asked for each utterance, so a changed voice or pace applies from the next one; no provider
    // counts as no configuration.
    const std::optional<Config> config = m_config ? m_config() : std::nullopt;
    if (!config) {
        if (m_onFailure) {
            m_onFailure({ { id, text } }, std::make_exception_ptr(ElevenLabsClient::APIError::invalidKey()));
        }
        return;
    }
    // Reuses a stream prefetched under the same text-and-configuration key, if the cache holds
    // one; otherwise the stream starts now, before the utterance reaches the head.
    std::shared_ptr<StreamedAudio> audio = m_prefetched.take(PrefetchCache::key(text, *config));
    if (!audio) {
        audio = StreamedAudio::start(QString::fromStdU16String(text), *config, m_client, m_clock);
    }
    m_queue.push_back({ id, text, config->speeds().playbackRate, std::move(audio) });
    // Behind a playing utterance it waits; finished() starts it.
    if (!m_playingID) {
        playHead();
    }
}

void ElevenLabsSpeechEngine::playHead()
{
    if (m_playingID || m_queue.empty()) {
        return;
    }
    const Item& head = m_queue.front();
    const std::string id = head.id;
    m_playingID = id;
    m_scheduled = 0;
    m_inPlayer = 0;
    m_started = false;
    m_output.setTempo(head.rate);
    // Captured so that this stream's callbacks stop counting once any stop bumps the epoch.
    const std::uint64_t epoch = m_epoch;
    head.audio->setOnChange([self = QPointer<ElevenLabsSpeechEngine>(this), id, epoch] {
        if (self) {
            self->pump(id, epoch);
        }
    });
    // A prefetched stream may already hold audio, or have ended.
    pump(id, epoch);
}

void ElevenLabsSpeechEngine::pump(const std::string& id, std::uint64_t epoch)
{
    if (epoch != m_epoch || m_playingID != id || !isHead(id)) {
        return;
    }
    // Kept alive here: the delegate may drop the queue.
    const std::shared_ptr<StreamedAudio> audio = m_queue.front().audio;
    // Only a failure before any chunk was scheduled hands the queue back; a cancellation never
    // does.
    if (audio->error() && !ElevenLabsStreaming::isCancellation(audio->error()) && m_scheduled == 0) {
        fail(audio->error());
        return;
    }
    // A failure after some audio was played ends the utterance early, once that audio has played.
    const auto& chunks = audio->chunks();
    const auto available = static_cast<std::int64_t>(chunks.size());
    if (m_scheduled == 0 && available > 0) {
        // Marks where this utterance starts in the output's running count: if 12.5 s played before
        // it, progress later subtracts 12.5.
        m_headPlayedFrom = m_output.playedSeconds();
    }
    // m_scheduled indexes the first chunk not yet handed over; each goes with a callback for when
    // it has played.
    while (m_scheduled < available) {
        const AudioBuffer& chunk = chunks[static_cast<std::size_t>(m_scheduled)];
        ++m_scheduled;
        ++m_inPlayer;
        m_output.schedule(chunk, [self = QPointer<ElevenLabsSpeechEngine>(this), id, epoch] {
            if (self) {
                self->chunkPlayed(id, epoch);
            }
        });
    }
    if (!m_started && m_scheduled > 0) {
        m_started = true;
        ensureEngineRunning();
        if (!m_paused) {
            m_output.play();
        }
        if (m_delegate) {
            m_delegate->speechDidStart(id);
        }
        // The delegate may have stopped speech.
        if (epoch != m_epoch || m_playingID != id || !isHead(id)) {
            return;
        }
        startProgress(id, UTF16Text::length(m_queue.front().text));
    }
    // Finishes only when the stream is done, every chunk is scheduled and none is still playing.
    if (audio->isDone() && m_scheduled == available && m_inPlayer == 0) {
        finished(id);
    }
}

void ElevenLabsSpeechEngine::chunkPlayed(const std::string& id, std::uint64_t epoch)
{
    // A stale epoch or another playing id means the chunk belongs to a dropped utterance, which
    // must not touch the counters.
    if (epoch != m_epoch || m_playingID != id) {
        return;
    }
    --m_inPlayer;
    pump(id, epoch);
}

void ElevenLabsSpeechEngine::fail(std::exception_ptr error)
{
    m_logger.error(ElevenLabsStreaming::kLogCategory,
        "synthesis failed: " + ElevenLabsStreaming::errorDescription(error).toStdString());
    Utterances handedBack;
    // Every held utterance is handed back in order with its stream cancelled, and the queue
    // emptied before the handler runs, so the handler may speak again at once.
    for (const Item& item : m_queue) {
        handedBack.emplace_back(item.id, item.text);
        item.audio->cancel();
    }
    m_queue.clear();
    m_playingID.reset();
    if (m_onFailure) {
        m_onFailure(std::move(handedBack), error);
    }
}

void ElevenLabsSpeechEngine::outputBroke()
{
    if (!m_playingID && m_queue.empty()) {
        return;
    }
    stopImmediately();
    emit outputFailed();
}

void ElevenLabsSpeechEngine::finished(const std::string& id)
{
    // Progress ends and the id clears before the delegate hears, so a speak() from
    // speechDidFinish() can start.
    stopProgress();
    m_playingID.reset();
    if (isHead(id)) {
        m_queue.pop_front();
    }
    // The delegate may hand over the next utterance from inside this call; it then starts at once.
    if (m_delegate) {
        m_delegate->speechDidFinish(id);
    }
    playHead();
    if (!m_playingID) {
        scheduleIdleStop();
    }
}

void ElevenLabsSpeechEngine::startProgress(const std::string& id, std::int64_t length)
{
    // Bumping the serial ends any earlier tick chain; each tick reschedules itself while serial
    // and id still match.
    const std::uint64_t serial = ++m_progressSerial;
    m_scheduler.schedule(kProgressInterval, this, [this, id, length, serial] { progressTick(id, length, serial); });
}

void ElevenLabsSpeechEngine::progressTick(const std::string& id, std::int64_t length, std::uint64_t serial)
{
    if (serial != m_progressSerial || m_playingID != id) {
        return;
    }
    // Rescheduled before the checks below, so a pause or a stopped output only skips a tick.
    m_scheduler.schedule(kProgressInterval, this, [this, id, length, serial] { progressTick(id, length, serial); });
    if (m_paused || !isHead(id) || !m_output.isRunning()) {
        return;
    }
    // Each utterance counts from its own first audio: the output's count runs on across utterances.
    const double played = m_output.playedSeconds() - m_headPlayedFrom;
    if (played <= 0.0) {
        return;
    }
    const StreamedAudio& audio = *m_queue.front().audio;
    const double received = audio.receivedSeconds();
    // For 140 units while streaming with 4 s received, expected is max(4, 140 / 14) = 10 s, and 5
    // s played gives 0.5, location 70; once done with 8 s received, 5 s gives 0.625, location 87.
    const double expected
        = audio.isDone() ? received : std::max(received, static_cast<double>(length) / kUnitsPerSecond);
    // The 0.1 s floor keeps a tiny or zero expected length from blowing up the fraction, capped at
    // 1.
    const double fraction = std::min(played / (expected <= 0.1 ? 0.1 : expected), 1.0);
    const auto location = std::min(static_cast<std::int64_t>(fraction * static_cast<double>(length)), length);
    if (m_delegate) {
        m_delegate->speechWillSpeak(id, Utf16Range { location, 0 });
    }
}

void ElevenLabsSpeechEngine::scheduleIdleStop()
{
    // A later ensureEngineRunning() or idle stop bumps the serial and cancels this one; it also
    // holds off while anything is queued.
    const std::uint64_t serial = ++m_idleSerial;
    m_scheduler.schedule(kIdleStopDelay, this, [this, serial] {
        if (serial == m_idleSerial && !m_playingID && m_queue.empty()) {
            m_output.stop();
        }
    });
}

void ElevenLabsSpeechEngine::ensureEngineRunning()
{
    ++m_idleSerial;
    if (!m_output.isRunning()) {
        m_output.start();
    }
}

void ElevenLabsSpeechEngine::pause()
{
    m_paused = true;
    m_output.pause();
}

void ElevenLabsSpeechEngine::resume()
{
    m_paused = false;
    if (!m_playingID) {
        playHead();
    } else {
        m_output.play();
    }
}

void ElevenLabsSpeechEngine::stopImmediately()
{
    // The new epoch silences every chunk and stream callback already made.
    ++m_epoch;
    m_paused = false;
    stopProgress();
    for (const Item& item : m_queue) {
        item.audio->cancel();
    }
    m_queue.clear();
    m_playingID.reset();
    m_output.stopPlayer();
    // The output itself closes only after the idle delay, unless speech comes first.
    scheduleIdleStop();
}

void ElevenLabsSpeechEngine::prefetch(const std::vector<std::u16string>& texts)
{
    const std::optional<Config> config = m_config ? m_config() : std::nullopt;
    if (!config) {
        return;
    }
    ensureEngineRunning();
    m_prefetched.expire(m_clock.now());
    for (const std::u16string& text : texts) {
        const QString key = PrefetchCache::key(text, *config);
        // A text already cached keeps its running stream; no second request is sent.
        if (!m_prefetched.contains(key)) {
            m_prefetched.insert(key, StreamedAudio::start(QString::fromStdU16String(text), *config, m_client, m_clock));
        }
    }
}

void ElevenLabsSpeechEngine::playPreview(const QUrl& url)
{
    stopImmediately();
    m_previews.play(url);
}

} // namespace sayloft
