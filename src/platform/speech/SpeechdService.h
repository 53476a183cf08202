#pragma once

#include "audio/StreamMuter.h"
#include "speech/SpeechService.h"

#include <QTimer>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class QSocketNotifier;
class QThread;

namespace sayloft {

class Clock;

// The speech service through libspeechd (Speech Dispatcher's client library). Each connection has
// a worker thread of its own that makes every library call, since any of them may block for as long
// as the service or one of its modules takes; the library's event thread reports begin, marks, end
// and cancel, which are posted here. A second connection (the stop line), with its own worker, only
// stops the first one's speech, so that a stop goes out at once, never behind a message still being
// handed over. A request a worker has not finished within its bound (on the injected clock), or a
// connection the service closed, makes the service Dead: the connections are cut (which frees a
// blocked worker), their messages fail, and the next connectToService() starts afresh on new workers,
// so a service that restarts is reached again. Only a worker still opening its connection cannot be
// freed (the library makes the socket inside the call that hangs): while one is blocked so, the
// service stays Absent (or Dead), no other connection is begun, and it is reached again once that
// call returns. The service plays its sound itself and goes on playing what it holds of
// a stopped message for a moment; with a stream muter, a stop mutes the service's streams at the
// sound server until the service reports the stopped message gone, speaks the next one, or a bound
// passed. Main thread; one per program.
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
        // How long a stop may keep the service's sound muted when the service does not report the
        // stopped message gone (another client's speech through the same stream is lost meanwhile).
        double unmuteSeconds = 1.5;
    };

    // `clock` (which bounds every request) and `muter` (none: stops are not muted) must outlive the
    // service.
    SpeechdService(Options options, const Clock& clock, StreamMuter* muter = nullptr, QObject* parent = nullptr);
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
    void onConnected(
        std::uint64_t generation, std::vector<ServiceVoice> voices, int clientId, std::optional<int> serviceProcess);
    void openStopLine(std::uint64_t generation);
    // Stops on the connection itself, behind what its worker was asked before: the `stops`-th stop.
    void cancelOnConnection(std::uint64_t stops);
    void onConnectFailed(std::uint64_t generation);
    // Hands the message to the worker, which gives it to the service.
    void send(MessageId id, ServiceMessage message);
    // Sends what was held back while a stop on the stop line was on its way.
    void sendHeldBack();
    void onSaid(std::uint64_t generation, MessageId id, long serviceId);
    void onServiceEvent(std::uint64_t generation, std::size_t serviceId, ServiceEvent::Kind kind, std::string mark);
    void deliver(MessageId id, ServiceEvent::Kind kind, std::string mark);
    // A stop mutes the service's streams of the modules this reading used while something of it may
    // sound; the mute is taken back once the service reports what sounded gone (stoppedMessageEnded)
    // or begins the next message, or when the bound passed.
    void muteService();
    void stoppedMessageEnded(long serviceId);
    void unmute(StreamMuter::Unmute when);
    // Runs `work` with `worker` on its thread as a request bounded by `seconds`, then `done` with its
    // result on this thread, unless the service is gone by then.
    template <typename Work, typename Done> void ask(Worker* worker, double seconds, Work work, Done done);
    // A request starts or ends on the worker; the watchdog wakes when the first bound runs out, and
    // sleeps while no request is open.
    std::uint64_t beginRequest(double seconds);
    void endRequest(std::uint64_t request);
    void watch();
    void armWatchdog();
    // What losing the connection now makes the service: Absent when it was never reached, else Dead.
    SpeechServiceState lostState() const;
    // The connection is gone or hung: fail what waits and retire the worker.
    void lose(SpeechServiceState state);
    // A worker on a thread of its own for a connection that `link` describes.
    Worker* startWorker(std::shared_ptr<Link> link, std::unique_ptr<QThread>& thread, const QString& name);
    // Calls `hungUp` on this thread when the service closes the connection of `link`; none when the
    // connection was not made.
    std::unique_ptr<QSocketNotifier> watchHangUp(Link& link, void (SpeechdService::*hungUp)());
    void serviceHungUp();
    // The stop line is gone: stops go on the connection itself from now on.
    void closeStopLine();
    void retireWorker();
    void retire(std::shared_ptr<Link>& link, std::unique_ptr<QThread>& thread, Worker*& worker,
        std::unique_ptr<QSocketNotifier>& hangUp);
    // A worker that was blocked opening its connection when it was retired has ended.
    void openingReturned(QThread* thread);

    Options m_options;
    const Clock& m_clock;
    SpeechServiceState m_state = SpeechServiceState::Absent;
    std::vector<ServiceVoice> m_voices;
    std::uint64_t m_generation = 0; // changed by every connection, so late answers of old ones are dropped
    MessageId m_lastId = 0;
    std::map<long, MessageId> m_byServiceId; // messages the service accepted and has not ended
    std::set<MessageId> m_waiting; // sent to the worker, not yet accepted
    std::set<MessageId> m_cancelled; // cancelled while waiting to be accepted
    // Events that came before the worker said which message the service gave them.
    std::vector<std::tuple<long, ServiceEvent::Kind, std::string>> m_early;
    std::map<std::uint64_t, double> m_requests; // open requests and their deadlines (on m_clock)
    std::uint64_t m_lastRequest = 0;
    QTimer m_watchdog;
    std::shared_ptr<Link> m_link;
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr; // lives on m_thread, deleted there when it finishes
    std::unique_ptr<QSocketNotifier> m_hangUp; // the service closed the connection
    int m_clientId = -1; // the service's id for the connection, which the stop line names
    std::shared_ptr<Link> m_stopLink;
    std::unique_ptr<QThread> m_stopThread;
    Worker* m_stopWorker = nullptr; // lives on m_stopThread
    std::unique_ptr<QSocketNotifier> m_stopHangUp;
    bool m_stopLineOpen = false; // until it is, stops go on the connection itself
    std::uint64_t m_stopOnLine = 0; // the stop sent on the stop line and not yet done; 0: none
    // Messages given while that stop is on its way (of m_waiting), sent once it is done.
    std::vector<std::pair<MessageId, ServiceMessage>> m_heldBack;
    StreamMuter* m_muter = nullptr;
    std::optional<int> m_serviceProcess; // the service's process, when it was found
    std::set<std::string> m_modulesSinceStop; // the modules of the messages given since the last stop
    std::set<long> m_sounding; // messages the service began and has not ended
    std::set<long> m_stopped; // messages that sounded when muted, until each is reported gone
    bool m_muting = false;
    QTimer m_unmuteBound;
    std::vector<std::unique_ptr<QThread>> m_retired; // workers of lost connections still finishing
    std::set<QThread*> m_opening; // of m_retired: blocked opening their connection, beyond any cut
};

} // namespace sayloft
