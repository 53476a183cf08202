#pragma once

#include "speech/SpeechService.h"

#include <QTimer>

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>
#include <vector>

class QThread;

namespace sayloft {

// The speech service through libspeechd (Speech Dispatcher's client library). Each connection has
// a worker thread of its own that makes every library call, since any of them may block for as long
// as the service or one of its modules takes; the library's event thread reports begin, marks, end
// and cancel, which are posted here. A request the worker has not finished within its bound, or a
// connection the service closed, makes the service Dead: the connection is cut (which frees the
// blocked worker), its messages fail, and the next connectToService() starts afresh on a new worker,
// so a service that restarts is reached again. Main thread; one per program.
class SpeechdService final : public SpeechService
{
    Q_OBJECT

public:
    struct Options
    {
        // The service's socket; empty: the user's own service (SPEECHD_ADDRESS, else the socket in
        // the user's runtime folder).
        std::string socketPath;
        // Whether a service that is not running is started (as every desktop client does).
        bool autospawn = true;
        // How long a request to the service may take: connecting and listing every voice (some
        // modules list thousands), and any other request.
        double connectSeconds = 20.0;
        double requestSeconds = 2.0;
    };

    explicit SpeechdService(Options options, QObject* parent = nullptr);
    // Cuts the connection and waits (bounded) for its worker; a worker stuck in the library is
    // left behind rather than waited for.
    ~SpeechdService() override;

    SpeechServiceState state() const override { return m_state; }
    void connectToService() override;
    const std::vector<ServiceVoice>& voices() const override { return m_voices; }
    MessageId say(ServiceMessage message) override;
    void cancelAll() override;

    // The voices a module lists that this program offers: the base voices, not every variant of
    // each (espeak-ng's module lists each voice with each of its ~100 variants).
    static bool isOffered(const ServiceVoice& voice);

private:
    class Worker;
    struct Link;

    void setState(SpeechServiceState state);
    // The worker reached the service (or could not).
    void onConnected(std::uint64_t generation, std::vector<ServiceVoice> voices);
    void onConnectFailed(std::uint64_t generation);
    void onSaid(std::uint64_t generation, MessageId id, long serviceId);
    void onServiceEvent(std::uint64_t generation, std::size_t serviceId, ServiceEvent::Kind kind, std::string mark);
    void deliver(MessageId id, ServiceEvent::Kind kind, std::string mark);
    // Runs `work` with the worker on its thread as a request bounded by `seconds`, then `done` with
    // its result on this thread, unless the service is gone by then.
    template <typename Work, typename Done> void ask(double seconds, Work work, Done done);
    // A request starts or ends on the worker; the watchdog bounds the oldest.
    std::uint64_t beginRequest(double seconds);
    void endRequest(std::uint64_t request);
    void watch();
    // What losing the connection now makes the service: Absent when it was never reached, else Dead.
    SpeechServiceState lostState() const;
    // The connection is gone or hung: fail what waits and retire the worker.
    void lose(SpeechServiceState state);
    void retireWorker();

    Options m_options;
    SpeechServiceState m_state = SpeechServiceState::Absent;
    std::vector<ServiceVoice> m_voices;
    std::uint64_t m_generation = 0; // changed by every connection, so late answers of old ones are dropped
    MessageId m_lastId = 0;
    std::map<long, MessageId> m_byServiceId; // messages the service accepted and has not ended
    std::set<MessageId> m_waiting; // sent to the worker, not yet accepted
    std::set<MessageId> m_cancelled; // cancelled while waiting to be accepted
    // Events that came before the worker said which message the service gave them.
    std::vector<std::tuple<long, ServiceEvent::Kind, std::string>> m_early;
    std::map<std::uint64_t, double> m_requests; // open requests and their deadlines (steady seconds)
    std::uint64_t m_lastRequest = 0;
    QTimer m_watchdog;
    std::shared_ptr<Link> m_link;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread, deleted there when it finishes
    std::vector<std::unique_ptr<QThread>> m_retired; // workers of lost connections still finishing
};

} // namespace sayloft
