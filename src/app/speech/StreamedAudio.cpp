#include "speech/StreamedAudio.h"

#include "Clock.h"
#include "common/HttpClient.h"
#include "speech/ElevenLabsStreaming.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

namespace sayloft {

// Lets only start() make one, while make_shared still can.
struct StreamedAudio::Private
{
    double createdAt = 0.0;
};

// The stream task: it holds the reply (inside the client's stream) and only a weak reference to
// the audio it fills. Each step holds the object only while it runs, so that onChange may drop
// the last owner.
struct StreamedAudioTask
{
    static QCoro::Task<> run(QPointer<ElevenLabsStreaming> client, std::weak_ptr<StreamedAudio> box, QString text,
        ElevenLabsConfig config, double speed, CancellationFlag cancellation)
    {
        std::exception_ptr error;
        try {
            if (!client) {
                throw RequestCancelled();
            }
            // Made before it is awaited: GCC 12 destroys a lambda written inside an awaited call twice.
            QCoro::Task<> streaming = client->stream(
                std::move(text), config.route, config.voiceID, config.model, speed,
                [box](AudioBuffer chunk) {
                    if (const auto audio = box.lock()) {
                        audio->append(std::move(chunk));
                    }
                },
                cancellation);
            co_await std::move(streaming);
        } catch (const RequestCancelled&) {
            error = std::make_exception_ptr(RequestCancelled());
        } catch (...) {
            error = std::current_exception();
        }
        if (const auto audio = box.lock()) {
            audio->finish(error);
        }
    }
};

StreamedAudio::StreamedAudio(Private data)
    : m_createdAt(data.createdAt)
{
}

std::shared_ptr<StreamedAudio> StreamedAudio::start(
    QString text, const ElevenLabsConfig& config, ElevenLabsStreaming& client, const Clock& clock)
{
    auto audio = std::make_shared<StreamedAudio>(Private { clock.now() });
    QCoro::connect(
        StreamedAudioTask::run(&client, audio, std::move(text), config, config.speeds().providerSpeed, audio->m_task),
        &client, [] {});
    return audio;
}

void StreamedAudio::append(AudioBuffer chunk)
{
    if (m_isDone) {
        return;
    }
    m_receivedFrames += static_cast<std::int64_t>(chunk.samples.size());
    m_chunks.push_back(std::move(chunk));
    changed();
}

void StreamedAudio::finish(std::exception_ptr error)
{
    if (m_isDone) {
        return;
    }
    m_isDone = true;
    m_error = std::move(error);
    changed();
}

void StreamedAudio::changed()
{
    // A copy: the callback may replace itself.
    if (const auto onChange = m_onChange) {
        onChange();
    }
}

} // namespace sayloft
