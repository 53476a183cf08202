#pragma once

#include "audio/AudioBuffer.h"
#include "common/CancellationFlag.h"
#include "common/HttpClient.h"
#include "speech/ElevenLabsConfig.h"

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <string>

namespace sayloft {

class Clock;
class ElevenLabsClient;
class Logger;

// A transport error that ended a streamed body (or error body) part-way: a dropped connection or an
// idle time-out. Passed on as it is, never turned into an ElevenLabs error.
class HttpStreamError : public std::exception
{
public:
    explicit HttpStreamError(HttpFailure failure);
    const HttpFailure& failure() const { return m_failure; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    HttpFailure m_failure;
    std::string m_what;
};

// Streamed synthesis: turns the text of one utterance into 16-bit PCM at 24000 Hz with an online
// voice, on either route (own key or relay), and hands it on in float chunks while the reply is
// still arriving. Also keeps when the last request completed, so that the connection can be warmed
// up before a reading. Main thread: every stream runs as a task there, and several may run at once.
// Created once by the coordinator; a stream that outlives it ends as cancelled.
class ElevenLabsStreaming final : public QObject
{
    Q_OBJECT

public:
    // Handed each chunk, in order, on the main thread; the stream reads on only after it returns.
    using ChunkHandler = std::function<void(AudioBuffer)>;

    static constexpr std::chrono::seconds kRequestTimeout { 20 };
    // A warm-up is sent only when nothing was sent for longer than this.
    static constexpr double kWarmUpAfterSeconds = 20.0;
    // Longest error body read; one byte more than this is read, and no more.
    static constexpr qsizetype kErrorBodyLimit = 4096;
    static constexpr const char* kLogCategory = "elevenlabs";

    // `account` gives the ElevenLabs origin and the warm-up request; `clock` times the requests.
    // All four must outlive this object.
    ElevenLabsStreaming(
        HttpClient& http, ElevenLabsClient& account, const Clock& clock, Logger& logger, QObject* parent = nullptr);

    // Streams `text` spoken by `voiceID` (and `model`, own key only) at `speed`, sent as given, and
    // hands the audio to `onChunk`. Throws ElevenLabsClient::APIError for a failed answer or an
    // unreachable service, HttpStreamError when the body breaks off, RequestCancelled when
    // `cancellation` is set (or this object goes away). Chunks handed over stay handed over.
    QCoro::Task<> stream(QString text, ElevenLabsRoute route, QString voiceID, QString model, double speed,
        ChunkHandler onChunk, CancellationFlag cancellation = {});

    // 16-bit little-endian PCM as float samples (value / 32768) at 24000 Hz; a trailing odd byte
    // is ignored. Throws ElevenLabsClient::APIError::badAudio() for fewer than 2 bytes.
    static AudioBuffer pcmBuffer(QByteArrayView bytes);

    // Sends a small account request with `key` ahead of the first synthesis, unless anything was
    // sent within the last 20 seconds. Returns at once; the request's result is ignored.
    void warmUp(QString key);

    // When a stream last completed or a warm-up was last sent, on the clock; minus infinity before.
    double lastRequestAt() const { return m_lastRequestAt; }

    // What the user is told about an error a stream ended with.
    static QString errorDescription(const std::exception_ptr& error);
    // Whether the error is a cancellation, which ends a stream quietly.
    static bool isCancellation(const std::exception_ptr& error);

private:
    HttpRequest request(const QString& text, const ElevenLabsRoute& route, const QString& voiceID, const QString& model,
        double speed) const;
    // Whether `piece`, just read, marks the end of the body; throws what ended the body early.
    static bool isEnd(const QByteArray& piece, const HttpStream& reply);

    HttpClient& m_http;
    ElevenLabsClient& m_account;
    const Clock& m_clock;
    Logger& m_logger;
    double m_lastRequestAt;
};

} // namespace sayloft
