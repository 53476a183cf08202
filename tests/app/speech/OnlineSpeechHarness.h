#pragma once

#include "Clock.h"
#include "FakeHttpServer.h"
#include "HttpTestSupport.h"
#include "SpeechSynthesizing.h"
#include "audio/FakeAudioOutput.h"
#include "audio/FakePreviewPlayer.h"
#include "common/HttpClient.h"
#include "common/Scheduler.h"
#include "log/FakeLogger.h"
#include "settings/ElevenLabsClient.h"
#include "speech/ElevenLabsSpeechEngine.h"
#include "speech/ElevenLabsStreaming.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sayloft::test {

inline constexpr const char* kVoiceID = "voice-1";
inline constexpr const char* kModel = "eleven_flash_v2_5";
inline constexpr const char* kStreamPath = "/v1/text-to-speech/voice-1/stream";

// `count` bytes of 16-bit PCM: a ramp, so that chunks differ from each other.
inline std::string pcmBytes(std::size_t count, unsigned seed = 0)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return bytes;
}

// `seconds` of audio at 24000 Hz, as bytes.
inline std::size_t pcmByteCount(double seconds)
{
    return static_cast<std::size_t>(seconds * 48000.0);
}

// `body` sent in pieces of `pieceSize` bytes, each `delay` after the one before.
inline FakeReply pcmReply(const std::string& body, std::size_t pieceSize = 0,
    std::chrono::milliseconds delay = std::chrono::milliseconds(0),
    FakeReply::Ending ending = FakeReply::Ending::Complete)
{
    FakeReply reply;
    reply.contentType = "application/octet-stream";
    reply.ending = ending;
    const std::size_t size = pieceSize == 0 ? std::max<std::size_t>(body.size(), 1) : pieceSize;
    for (std::size_t at = 0; at < body.size(); at += size) {
        reply.pieces.push_back({ body.substr(at, size), delay });
    }
    return reply;
}

// Writes each delegate call as a line: "start A", "word A 14", "finish A", "cancel A".
class RecordingDelegate final : public SpeechSynthesizerDelegate
{
public:
    void speechDidStart(const std::string& id) override { events.push_back("start " + id); }
    void speechDidFinish(const std::string& id) override { events.push_back("finish " + id); }
    void speechDidCancel(const std::string& id) override { events.push_back("cancel " + id); }
    void speechWillSpeak(const std::string& id, Utf16Range range) override
    {
        events.push_back("word " + id + " " + std::to_string(range.location));
    }

    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }

    std::vector<std::string> events;
};

// The online engine against the fake server, playing into a fake output on a manual clock.
struct OnlineSpeechHarness
{
    OnlineSpeechHarness()
    {
        engine->setConfig([this] { return config; });
        engine->setOnFailure([this](ElevenLabsSpeechEngine::Utterances utterances, std::exception_ptr error) {
            failures.push_back({ std::move(utterances), ElevenLabsStreaming::errorDescription(error) });
        });
        engine->setDelegate(&delegate);
    }

    // Requests that reached the streaming path.
    std::size_t streamRequests() const
    {
        std::size_t count = 0;
        for (const FakeRequest& request : server.requests()) {
            count += request.path == kStreamPath ? 1 : 0;
        }
        return count;
    }

    // Frames handed to the output so far.
    std::int64_t inputFrames() const
    {
        std::int64_t frames = 0;
        for (const AudioBuffer& buffer : output.input()) {
            frames += static_cast<std::int64_t>(buffer.samples.size());
        }
        return frames;
    }

    static bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

    // Waits until `count` streams have ended well (each logs its end).
    bool waitForStreamsDone(std::size_t count) const
    {
        return waitFor([&] {
            std::size_t done = 0;
            for (const std::string& message : logger.messages("elevenlabs")) {
                done += message.starts_with("stream: done") ? 1 : 0;
            }
            return done >= count;
        });
    }

    // Plays `seconds` of what is scheduled, then lets the posted completions run.
    void play(double seconds)
    {
        output.renderSeconds(seconds);
        QCoreApplication::processEvents();
    }

    struct Failure
    {
        ElevenLabsSpeechEngine::Utterances utterances;
        QString description;
    };

    FakeHttpServer server; // outlives the manager, whose connections then close first
    QNetworkAccessManager manager;
    HttpClient http { manager };
    ElevenLabsClient account { http, urlOf(server, "") };
    ManualClock clock;
    ManualScheduler scheduler { clock };
    FakeLogger logger;
    ElevenLabsStreaming streaming { http, account, clock, logger };
    FakeAudioOutput output { clock };
    FakePreviewPlayer previews;
    std::optional<ElevenLabsConfig> config = ElevenLabsConfig { ElevenLabsRoute::ownKey(QStringLiteral("sk-key")),
        QString::fromLatin1(kVoiceID), QString::fromLatin1(kModel), PacePreset::Normal };
    std::vector<Failure> failures;
    RecordingDelegate delegate;
    std::shared_ptr<ElevenLabsSpeechEngine> engine
        = std::make_shared<ElevenLabsSpeechEngine>(streaming, output, previews, scheduler, clock, logger);
};

} // namespace sayloft::test
