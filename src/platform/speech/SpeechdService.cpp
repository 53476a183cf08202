#include "speech/SpeechdService.h"

#include "Clock.h"
#include "audio/StreamMuter.h"
#include "speech/SpeechdPeer.h"

#include <libspeechd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <tuple>
#include <unistd.h>

namespace sayloft {

namespace {

constexpr unsigned long kWorkerEndMilliseconds = 1000;
// Longer than any bound; keeps the watchdog's interval within an int of milliseconds.
constexpr double kLongestWatchSeconds = 86400.0;

// libspeechd calls its event callbacks with the client's id and no context pointer, so the only way
// back to the service object is a table by client id. Entries are added when a connection opens and
// removed, under the same lock, before it closes: a callback running meanwhile holds the lock, so it
// never reaches a service that is gone.
struct CallbackTable
{
    std::mutex mutex;
    std::map<std::size_t, std::function<void(std::size_t, ServiceEvent::Kind, std::string)>> receivers;
};

CallbackTable& callbackTable()
{
    static CallbackTable table;
    return table;
}

// The library ends its event thread with pthread_cancel, which may come while that thread is in one
// of our callbacks. Cancelled there, it would unwind through our locks and Qt's event posting, which
// cannot be unwound (a noexcept frame ends the program), or leave them held. Held off while the
// callback runs, the cancellation takes effect at the library's own next cancellation point.
class CancellationHeldOff
{
public:
    CancellationHeldOff() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_previous); }
    ~CancellationHeldOff() { pthread_setcancelstate(m_previous, nullptr); }
    CancellationHeldOff(const CancellationHeldOff&) = delete;
    CancellationHeldOff& operator=(const CancellationHeldOff&) = delete;

private:
    int m_previous = PTHREAD_CANCEL_ENABLE;
};

void dispatch(std::size_t messageId, std::size_t clientId, ServiceEvent::Kind kind, const char* mark)
{
    const CancellationHeldOff heldOff;
    CallbackTable& table = callbackTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.receivers.find(clientId);
    if (found != table.receivers.end())
        found->second(messageId, kind, mark ? std::string(mark) : std::string());
}

void onEvent(std::size_t messageId, std::size_t clientId, SPDNotificationType type)
{
    switch (type) {
    case SPD_EVENT_BEGIN:
        dispatch(messageId, clientId, ServiceEvent::Kind::Begin, nullptr);
        break;
    case SPD_EVENT_END:
        dispatch(messageId, clientId, ServiceEvent::Kind::End, nullptr);
        break;
    case SPD_EVENT_CANCEL:
        dispatch(messageId, clientId, ServiceEvent::Kind::Cancelled, nullptr);
        break;
    default:
        // Pause and resume are never asked for: pausing is done by stopping and saying the rest again.
        break;
    }
}

void onIndexMark(std::size_t messageId, std::size_t clientId, SPDNotificationType, char* mark)
{
    dispatch(messageId, clientId, ServiceEvent::Kind::Mark, mark);
}

// Adds the offered voices of a module's voice list as the service sends it: a line
// "249-<name>\t<language>\t<variant>" for each voice, then "249 OK VOICE LIST SENT".
void offeredVoices(const std::string& module, std::string_view reply, std::vector<ServiceVoice>& voices)
{
    constexpr std::string_view kVoiceLine = "249-";
    while (!reply.empty()) {
        const std::size_t end = std::min(reply.find("\r\n"), reply.size());
        std::string_view line = reply.substr(0, end);
        reply.remove_prefix(std::min(end + 2, reply.size()));
        if (!line.starts_with(kVoiceLine))
            continue;
        line.remove_prefix(kVoiceLine.size());
        std::string_view fields[3];
        for (std::string_view& field : fields) {
            const std::size_t tab = std::min(line.find('\t'), line.size());
            field = line.substr(0, tab);
            line.remove_prefix(std::min(tab + 1, line.size()));
        }
        ServiceVoice voice { module, std::string(fields[0]), std::string(fields[1]), std::string(fields[2]) };
        if (SpeechdService::isOffered(voice))
            voices.push_back(std::move(voice));
    }
}

} // namespace

// What the main thread and the worker share about one connection: a duplicate of its socket (the
// library closes its own descriptor when the service hangs up, and the number may then be reused), so
// that the main thread can see the service hang up, or cut a connection that hangs and so free a
// worker blocked on it. Until the library has made the connection, there is nothing to cut.
struct SpeechdService::Link
{
    std::mutex mutex;
    int socket = -1;
    int hangUps = -1; // an epoll set that is ready once the service closed its end of `socket`
    bool opening = false; // the worker is inside the library's call that makes the connection
    std::optional<std::size_t> clientId; // its entry in the callback table
    bool retired = false; // the service let go of it: no entry may be added any more
    // Stops asked for so far: a message handed over before the latest one is not sent, or is stopped
    // as soon as the service took it, since the stop may have reached the service before it did.
    std::atomic<std::uint64_t> stops = 0;

    // Routes the client's events to `sink` unless the connection was let go already.
    bool enrol(std::size_t client, std::function<void(std::size_t, ServiceEvent::Kind, std::string)> sink)
    {
        std::lock_guard lock(mutex);
        if (retired)
            return false;
        CallbackTable& table = callbackTable();
        std::lock_guard tableLock(table.mutex);
        table.receivers[client] = std::move(sink);
        clientId = client;
        return true;
    }
    // No event reaches the service after this returns.
    void forget()
    {
        std::lock_guard lock(mutex);
        retired = true;
        if (!clientId)
            return;
        CallbackTable& table = callbackTable();
        std::lock_guard tableLock(table.mutex);
        table.receivers.erase(*clientId);
        clientId.reset();
    }

    // Whether the service closed its end (without reading or waiting).
    bool isHungUp()
    {
        std::lock_guard lock(mutex);
        if (socket < 0)
            return false;
        pollfd entry { socket, POLLRDHUP, 0 };
        return ::poll(&entry, 1, 0) > 0 && (entry.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
    // The worker is about to make the connection; false when it was let go already.
    bool beginOpening()
    {
        std::lock_guard lock(mutex);
        opening = !retired;
        return opening;
    }
    // The library's call returned: with the connection's socket, or -1 when it made none. False when
    // the connection was let go meanwhile: it is cut at once, so that nothing more waits on it.
    bool adopt(int librarySocket)
    {
        std::lock_guard lock(mutex);
        opening = false;
        if (librarySocket < 0)
            return false;
        socket = ::fcntl(librarySocket, F_DUPFD_CLOEXEC, 0);
        if (retired) {
            if (socket >= 0)
                ::shutdown(socket, SHUT_RDWR);
            return false;
        }
        hangUps = ::epoll_create1(EPOLL_CLOEXEC);
        epoll_event hangUp {};
        hangUp.events = EPOLLRDHUP; // a hang-up and an error are reported always; what comes to read never
        if (socket < 0 || hangUps < 0 || ::epoll_ctl(hangUps, EPOLL_CTL_ADD, socket, &hangUp) != 0) {
            if (hangUps >= 0)
                ::close(hangUps);
            hangUps = -1;
        }
        return true;
    }
    int hangUpSet()
    {
        std::lock_guard lock(mutex);
        return hangUps;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
    ~Link()
    {
        release();
        if (hangUps >= 0)
            ::close(hangUps);
    }
    // Lets the connection go and cuts it; true when the worker is still making it, beyond the cut's
    // reach, so that it may stay blocked for as long as the service does not answer.
    bool letGo()
    {
        forget();
        std::lock_guard lock(mutex);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
        return opening;
    }
};

// Owns one libspeechd connection on its own thread; every call into the library happens here.
class SpeechdService::Worker final : public QObject
{
public:
    Worker(std::shared_ptr<Link> link, Options options)
        : m_link(std::move(link))
        , m_options(std::move(options))
    {
    }
    ~Worker() override { close(); }

    struct Opened
    {
        std::vector<ServiceVoice> voices;
        int clientId = -1;
        std::optional<int> serviceProcess; // the service's own process, which plays its sound
    };

    // Opens the connection and lists the voices; nothing when it could not.
    std::optional<Opened> open(std::function<void(std::size_t, ServiceEvent::Kind, std::string)> sink)
    {
        if (!reach("main", SPD_MODE_THREADED, m_options.autospawn))
            return std::nullopt;
        const int clientId = askClientId();
        if (clientId < 0 || !m_link->enrol(static_cast<std::size_t>(clientId), std::move(sink)))
            return std::nullopt;
        m_connection->callback_begin = onEvent;
        m_connection->callback_end = onEvent;
        m_connection->callback_cancel = onEvent;
        m_connection->callback_im = onIndexMark;
        if (spd_set_notification_on(m_connection, SPD_ALL) != 0 || spd_set_data_mode(m_connection, SPD_DATA_SSML) != 0)
            return std::nullopt;
        // Page text is read as written: no punctuation names, no spelt capitals.
        spd_set_punctuation(m_connection, SPD_PUNCT_NONE);

        std::vector<ServiceVoice> voices;
        char** modules = spd_list_modules(m_connection);
        if (!modules)
            return std::nullopt;
        for (char** module = modules; *module; ++module) {
            if (spd_set_output_module(m_connection, *module) != 0)
                continue;
            // The library's own listing walks the reply from its start for every voice: seconds of
            // work for a module that lists thousands of variants, which a busy machine makes many more.
            char* reply = nullptr;
            if (spd_execute_command_with_reply(m_connection, "LIST SYNTHESIS_VOICES", &reply) == 0 && reply)
                offeredVoices(*module, reply, voices);
            std::free(reply);
        }
        free_spd_modules(modules);
        m_module.clear();
        return Opened { std::move(voices), clientId, SpeechdPeer::processOf(m_connection->socket) };
    }

    // Opens a connection that only stops another one's speech: it reports nothing, so it needs no
    // thread of the library's. The service runs already.
    bool openStopLine() { return reach("stop", SPD_MODE_SINGLE, false); }

    // The service's id for the message, or -1 when it did not take it, or when a stop came after the
    // message was handed over with `stops` asked for before it.
    long say(const ServiceMessage& message, std::uint64_t stops)
    {
        if (!m_connection || m_link->stops != stops)
            return -1;
        // Whatever the stop line did, nothing from before a stop goes on once a later message is sent.
        cancelBefore(stops);
        if (message.module != m_module) {
            if (spd_set_output_module(m_connection, message.module.c_str()) != 0)
                return -1;
            m_module = message.module;
            m_voice.clear();
            m_language.clear();
        }
        // Language first: the service picks the module's voice for a language it is given. A setting
        // the service refused is not noted as set, so the next message asks for it again; the message
        // itself is spoken with what the service has.
        if (!message.language.empty() && message.language != m_language) {
            m_voice.clear();
            if (spd_set_language(m_connection, message.language.c_str()) == 0)
                m_language = message.language;
        }
        if (!message.voice.empty() && message.voice != m_voice) {
            if (spd_set_synthesis_voice(m_connection, message.voice.c_str()) == 0)
                m_voice = message.voice;
        }
        if (message.rate != m_rate) {
            if (spd_set_voice_rate(m_connection, message.rate) == 0)
                m_rate = message.rate;
        }
        // A reading hands over its next sentence while one is spoken. The service drops a text-priority
        // message for the next one of its kind; messages of message priority wait their turn.
        const long id = spd_say(m_connection, SPD_MESSAGE, message.ssml.c_str());
        if (m_link->stops != stops) {
            // The stop may have reached the service on the stop line before this message did.
            cancelBefore(m_link->stops);
            return -1;
        }
        return id;
    }

    // Stops the connection's speech and drops what the service holds of it, unless that was done for
    // the `stops`-th stop already (before a message handed over after it went out).
    bool cancelBefore(std::uint64_t stops)
    {
        if (stops <= m_stopsDone)
            return true;
        m_stopsDone = stops;
        return m_connection && spd_cancel(m_connection) == 0;
    }
    // Stops the speech of the connection the service knows by `clientId`, and drops what it holds.
    bool cancel(int clientId) { return m_connection && spd_cancel_uid(m_connection, clientId) == 0; }

    void close()
    {
        m_link->forget();
        if (!m_connection)
            return;
        spd_close(m_connection);
        m_link->release();
        m_connection = nullptr;
    }

private:
    // The service's id for this connection, or -1. The library's own request for it reads the reply
    // without checking that one came, and so crashes on a service that ended just after it accepted the
    // connection.
    int askClientId()
    {
        char* reply = nullptr;
        int id = -1;
        if (spd_execute_command_with_reply(m_connection, "HISTORY GET CLIENT_ID", &reply) == 0 && reply) {
            constexpr std::string_view kIdLine = "245-";
            const std::string_view text(reply);
            if (text.starts_with(kIdLine)) {
                const std::string_view digits = text.substr(kIdLine.size());
                const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
                if (error != std::errc() || id < 0)
                    id = -1;
            }
        }
        std::free(reply);
        return id;
    }

    // Opens the connection as the client named `name`.
    bool reach(const char* name, SPDConnectionMode mode, bool autospawn)
    {
        if (!m_link->beginOpening())
            return false;
        // A write to a service that just ended must fail with an error, not end the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        char* error = nullptr;
        SPDConnectionAddress* address = nullptr;
        SPDConnectionAddress own {};
        std::string socketPath = m_options.socketPath;
        if (socketPath.empty()) {
            address = spd_get_default_address(&error);
            std::free(error);
            error = nullptr;
            if (!address) {
                m_link->adopt(-1);
                return false; // SPEECHD_ADDRESS names a kind of address the library does not know
            }
        } else {
            own.method = SPD_METHOD_UNIX_SOCKET;
            own.unix_socket_name = socketPath.data();
        }
        m_connection = spd_open2("sayloft", name, nullptr, mode, address ? address : &own, autospawn ? 1 : 0, &error);
        if (address)
            SPDConnectionAddress__free(address);
        std::free(error);
        return m_link->adopt(m_connection ? m_connection->socket : -1);
    }

    std::shared_ptr<Link> m_link;
    Options m_options;
    SPDConnection* m_connection = nullptr;
    std::string m_module; // what the connection is set to, so that each is sent only when it changes
    std::string m_voice;
    std::string m_language;
    int m_rate = 0;
    std::uint64_t m_stopsDone = 0; // stops whose cancel this connection has sent, or made needless
};

SpeechdService::SpeechdService(Options options, const Clock& clock, StreamMuter* muter, QObject* parent)
    : SpeechService(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_muter(muter)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &SpeechdService::watch);
    m_unmuteBound.setSingleShot(true);
    m_unmuteBound.setInterval(static_cast<int>(m_options.unmuteSeconds * 1000.0));
    connect(&m_unmuteBound, &QTimer::timeout, this, [this] { unmute(StreamMuter::Unmute::Now); });
}

SpeechdService::~SpeechdService()
{
    m_watchdog.stop();
    unmute(StreamMuter::Unmute::Now);
    retireWorker();
    for (std::unique_ptr<QThread>& thread : m_retired) {
        if (!thread->wait(kWorkerEndMilliseconds))
            (void)thread.release(); // blocked inside the library for good: left to end with the process
    }
}

bool SpeechdService::isOffered(const ServiceVoice& voice)
{
    return !voice.name.empty() && (voice.variant.empty() || voice.variant == "none");
}

void SpeechdService::setState(SpeechServiceState state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

template <typename Work, typename Done> void SpeechdService::ask(Worker* worker, double seconds, Work work, Done done)
{
    const std::uint64_t request = beginRequest(seconds);
    const QPointer<SpeechdService> self(this);
    QMetaObject::invokeMethod(worker, [self, worker, request, work = std::move(work), done = std::move(done)] {
        auto result = work(*worker);
        QMetaObject::invokeMethod(
            self.data(),
            [self, request, done, result = std::move(result)]() mutable {
                if (!self)
                    return;
                self->endRequest(request);
                done(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

void SpeechdService::connectToService()
{
    if (m_state == SpeechServiceState::Running || m_state == SpeechServiceState::Starting)
        return;
    // A service that never answered a connection would take one more thread for each reading; it is
    // reached again once that one connection returns (openingReturned).
    if (!m_opening.empty())
        return;
    retireWorker();
    const std::uint64_t generation = ++m_generation;
    m_link = std::make_shared<Link>();
    m_worker = startWorker(m_link, m_thread, QStringLiteral("speechd"));
    setState(SpeechServiceState::Starting);

    const QPointer<SpeechdService> self(this);
    auto sink = [self, generation](std::size_t id, ServiceEvent::Kind kind, std::string mark) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, id, kind, mark = std::move(mark)]() mutable {
                if (self)
                    self->onServiceEvent(generation, id, kind, std::move(mark));
            },
            Qt::QueuedConnection);
    };
    ask(
        m_worker, m_options.connectSeconds, [sink](Worker& worker) { return worker.open(sink); },
        [this, generation](std::optional<Worker::Opened> opened) {
            if (opened)
                onConnected(generation, std::move(opened->voices), opened->clientId, opened->serviceProcess);
            else
                onConnectFailed(generation);
        });
}

SpeechdService::Worker* SpeechdService::startWorker(
    std::shared_ptr<Link> link, std::unique_ptr<QThread>& thread, const QString& name)
{
    thread = std::make_unique<QThread>();
    thread->setObjectName(name);
    auto* worker = new Worker(std::move(link), m_options);
    worker->moveToThread(thread.get());
    connect(thread.get(), &QThread::finished, worker, &QObject::deleteLater);
    thread->start();
    return worker;
}

void SpeechdService::onConnected(
    std::uint64_t generation, std::vector<ServiceVoice> voices, int clientId, std::optional<int> serviceProcess)
{
    if (generation != m_generation || m_state != SpeechServiceState::Starting)
        return;
    const bool changed = voices != m_voices;
    m_voices = std::move(voices);
    m_clientId = clientId;
    m_serviceProcess = serviceProcess;
    m_hangUp = watchHangUp(*m_link, &SpeechdService::serviceHungUp);
    openStopLine(generation);
    setState(SpeechServiceState::Running);
    if (changed)
        emit voicesChanged();
}

void SpeechdService::openStopLine(std::uint64_t generation)
{
    m_stopLink = std::make_shared<Link>();
    m_stopWorker = startWorker(m_stopLink, m_stopThread, QStringLiteral("speechd-stop"));
    ask(
        m_stopWorker, m_options.requestSeconds, [](Worker& worker) { return worker.openStopLine(); },
        [this, generation](bool opened) {
            if (generation != m_generation)
                return;
            if (!opened) {
                closeStopLine();
                return;
            }
            m_stopLineOpen = true;
            m_stopHangUp = watchHangUp(*m_stopLink, &SpeechdService::closeStopLine);
        });
}

std::unique_ptr<QSocketNotifier> SpeechdService::watchHangUp(Link& link, void (SpeechdService::*hungUp)())
{
    const int hangUps = link.hangUpSet();
    if (hangUps < 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(hangUps, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, hungUp);
    return notifier;
}

void SpeechdService::serviceHungUp()
{
    if (m_state == SpeechServiceState::Running)
        lose(SpeechServiceState::Dead);
}

void SpeechdService::closeStopLine()
{
    m_stopLineOpen = false;
    retire(m_stopLink, m_stopThread, m_stopWorker, m_stopHangUp);
    // A stop on its way there may never be done: it goes on the connection, ahead of what it held back.
    if (const std::uint64_t stops = std::exchange(m_stopOnLine, 0); stops != 0 && m_worker) {
        cancelOnConnection(stops);
        sendHeldBack();
    }
}

void SpeechdService::onConnectFailed(std::uint64_t generation)
{
    if (generation != m_generation || m_state != SpeechServiceState::Starting)
        return;
    lose(lostState());
}

SpeechService::MessageId SpeechdService::say(ServiceMessage message)
{
    const MessageId id = ++m_lastId;
    if (m_state != SpeechServiceState::Running || !m_worker) {
        postFailure(id);
        return id;
    }
    m_waiting.insert(id);
    m_modulesSinceStop.insert(message.module);
    if (m_muter && m_serviceProcess)
        m_muter->prepare();
    if (m_stopOnLine != 0) {
        // The service stops everything this program gave it when the stop line's stop reaches it,
        // which may be after a message sent now on the connection: it is sent once the stop is done.
        m_heldBack.emplace_back(id, std::move(message));
        return id;
    }
    send(id, std::move(message));
    return id;
}

void SpeechdService::send(MessageId id, ServiceMessage message)
{
    const std::uint64_t generation = m_generation;
    const std::uint64_t stops = m_link->stops;
    ask(
        m_worker, m_options.requestSeconds,
        [message = std::move(message), stops](Worker& worker) { return worker.say(message, stops); },
        [this, generation, id](long serviceId) { onSaid(generation, id, serviceId); });
}

void SpeechdService::sendHeldBack()
{
    std::vector<std::pair<MessageId, ServiceMessage>> held;
    std::swap(held, m_heldBack);
    for (auto& [id, message] : held)
        send(id, std::move(message));
}

void SpeechdService::onSaid(std::uint64_t generation, MessageId id, long serviceId)
{
    if (generation != m_generation || m_waiting.erase(id) == 0)
        return;
    if (m_cancelled.erase(id) > 0) {
        std::erase_if(m_early, [&](const auto& early) { return std::get<0>(early) == serviceId; });
        return;
    }
    if (serviceId < 0) {
        // Refused while the connection stands: the module or the settings; the message alone fails.
        deliver(id, ServiceEvent::Kind::Failed, {});
        return;
    }
    m_byServiceId[serviceId] = id;
    std::vector<std::tuple<long, ServiceEvent::Kind, std::string>> early;
    std::swap(early, m_early);
    for (auto& [service, kind, mark] : early) {
        if (service == serviceId)
            onServiceEvent(generation, static_cast<std::size_t>(service), kind, std::move(mark));
        else
            m_early.emplace_back(service, kind, std::move(mark));
    }
    if (m_waiting.empty())
        m_early.clear(); // events of messages cancelled before they were known
}

void SpeechdService::onServiceEvent(
    std::uint64_t generation, std::size_t serviceId, ServiceEvent::Kind kind, std::string mark)
{
    if (generation != m_generation)
        return;
    const long key = static_cast<long>(serviceId);
    const bool ends = kind == ServiceEvent::Kind::End || kind == ServiceEvent::Kind::Cancelled;
    const auto found = m_byServiceId.find(key);
    if (m_muting && ends && found == m_byServiceId.end())
        stoppedMessageEnded(key);
    if (found == m_byServiceId.end()) {
        // The worker has not yet said which message this is; keep it while one is on its way.
        if (!m_waiting.empty())
            m_early.emplace_back(key, kind, std::move(mark));
        return;
    }
    const MessageId id = found->second;
    if (ends) {
        m_byServiceId.erase(found);
        m_sounding.erase(key);
    } else if (kind == ServiceEvent::Kind::Begin) {
        m_sounding.insert(key);
        // The service speaks a message given after the stop: what was stopped sounds no more.
        unmute(StreamMuter::Unmute::Now);
    }
    deliver(id, kind, std::move(mark));
}

void SpeechdService::deliver(MessageId id, ServiceEvent::Kind kind, std::string mark)
{
    emit eventArrived(ServiceEvent { id, kind, std::move(mark) });
}

void SpeechdService::cancelAll()
{
    if (m_state == SpeechServiceState::Running && m_worker)
        muteService();
    // Nothing of what was sent reaches the caller from now on, whatever the service answers; what
    // was held back is never sent.
    m_byServiceId.clear();
    m_early.clear();
    for (const auto& [id, message] : m_heldBack)
        m_waiting.erase(id);
    m_heldBack.clear();
    m_cancelled.insert(m_waiting.begin(), m_waiting.end());
    if (m_state != SpeechServiceState::Running || !m_worker)
        return;
    const std::uint64_t stops = ++m_link->stops;
    // A stop line the service closed a moment ago, before its hang-up was seen, is not tried first.
    if (m_stopLineOpen && m_stopLink->isHungUp())
        closeStopLine();
    if (!m_stopLineOpen) {
        cancelOnConnection(stops);
        return;
    }
    // The connection's worker may be busy handing a message over: the stop line does not wait for it.
    const std::uint64_t generation = m_generation;
    const int clientId = m_clientId;
    m_stopOnLine = stops;
    ask(
        m_stopWorker, m_options.requestSeconds, [clientId](Worker& worker) { return worker.cancel(clientId); },
        [this, generation, stops](bool stopped) {
            if (generation != m_generation)
                return;
            if (!stopped) {
                // The stop line broke while the connection stands: stops go on the connection from now on.
                closeStopLine();
                cancelOnConnection(stops);
                return;
            }
            // Done: what was given after it goes to the service now, unless a later stop is on its way.
            if (stops == m_stopOnLine) {
                m_stopOnLine = 0;
                sendHeldBack();
            }
        });
}

void SpeechdService::muteService()
{
    const bool speaking = !m_byServiceId.empty() || !m_waiting.empty();
    if (!m_muter || !m_serviceProcess || !speaking) {
        m_modulesSinceStop.clear();
        return;
    }
    // The service plays every client's speech through its own stream, one per output module (named
    // after the module); an older service lets each module play it. Only the streams of the modules
    // this reading used are muted, unless one of its messages named no module.
    StreamSelection selection { SpeechdPeer::withChildren(*m_serviceProcess), {} };
    if (!m_modulesSinceStop.contains(std::string())) {
        for (const std::string& module : m_modulesSinceStop)
            selection.applicationNames.push_back("speech-dispatcher-" + module);
    }
    m_modulesSinceStop.clear();
    m_muter->mute(std::move(selection));
    m_muting = true;
    // The service reports a message stopped once it has handed the last of its sound to the sound
    // server, which may still play that a moment later: what sounds now is waited for (or, when
    // nothing was heard yet, whichever message of before the stop ends first), and then what the
    // stream holds.
    m_stopped.insert(m_sounding.begin(), m_sounding.end());
    m_sounding.clear();
    m_unmuteBound.start();
}

void SpeechdService::stoppedMessageEnded(long serviceId)
{
    if (m_stopped.empty() || m_stopped.erase(serviceId) > 0) {
        if (m_stopped.empty())
            unmute(StreamMuter::Unmute::OncePlayedOut);
    }
}

void SpeechdService::unmute(StreamMuter::Unmute when)
{
    m_unmuteBound.stop();
    m_stopped.clear();
    if (!m_muting)
        return;
    m_muting = false;
    m_muter->unmute(when);
}

void SpeechdService::cancelOnConnection(std::uint64_t stops)
{
    ask(
        m_worker, m_options.requestSeconds, [stops](Worker& worker) { return worker.cancelBefore(stops); },
        [](bool) {});
}

std::uint64_t SpeechdService::beginRequest(double seconds)
{
    const std::uint64_t request = ++m_lastRequest;
    m_requests[request] = m_clock.now() + seconds;
    armWatchdog();
    return request;
}

void SpeechdService::endRequest(std::uint64_t request)
{
    m_requests.erase(request);
    armWatchdog();
}

void SpeechdService::watch()
{
    if (m_state != SpeechServiceState::Running && m_state != SpeechServiceState::Starting)
        return;
    const double now = m_clock.now();
    for (const auto& [request, deadline] : m_requests) {
        if (now >= deadline) {
            lose(lostState());
            return;
        }
    }
    armWatchdog();
}

void SpeechdService::armWatchdog()
{
    if (m_requests.empty()) {
        m_watchdog.stop();
        return;
    }
    double first = m_requests.begin()->second;
    for (const auto& [request, deadline] : m_requests)
        first = std::min(first, deadline);
    const double seconds = std::isfinite(first) ? std::clamp(first - m_clock.now(), 0.0, kLongestWatchSeconds)
                                                : kLongestWatchSeconds;
    m_watchdog.start(static_cast<int>(std::ceil(seconds * 1000.0)));
}

SpeechServiceState SpeechdService::lostState() const
{
    // Never reached at all is Absent; reached before and not now is Dead.
    return m_state == SpeechServiceState::Starting && m_voices.empty() ? SpeechServiceState::Absent
                                                                       : SpeechServiceState::Dead;
}

void SpeechdService::lose(SpeechServiceState state)
{
    ++m_generation;
    m_requests.clear();
    m_early.clear();
    std::vector<MessageId> failed;
    for (const auto& [service, id] : m_byServiceId)
        failed.push_back(id);
    for (const MessageId id : m_waiting) {
        if (!m_cancelled.contains(id))
            failed.push_back(id);
    }
    m_byServiceId.clear();
    m_waiting.clear();
    m_cancelled.clear();
    m_heldBack.clear();
    m_stopOnLine = 0;
    m_sounding.clear();
    m_modulesSinceStop.clear();
    unmute(StreamMuter::Unmute::Now);
    retireWorker();
    m_watchdog.stop();
    setState(state);
    std::sort(failed.begin(), failed.end());
    for (const MessageId id : failed)
        postFailure(id);
}

void SpeechdService::retireWorker()
{
    closeStopLine();
    retire(m_link, m_thread, m_worker, m_hangUp);
}

void SpeechdService::retire(std::shared_ptr<Link>& link, std::unique_ptr<QThread>& thread, Worker*& worker,
    std::unique_ptr<QSocketNotifier>& hangUp)
{
    if (hangUp) {
        // Retiring may come from the notifier's own signal: it goes once that has returned.
        hangUp->setEnabled(false);
        hangUp.release()->deleteLater();
    }
    if (!thread)
        return;
    // Cut first: a worker blocked on the service gets its answer (an error) and can end.
    const bool opening = link && link->letGo();
    Worker* retiring = worker;
    QThread* retiringThread = thread.get();
    if (opening) {
        m_opening.insert(retiringThread);
        connect(retiringThread, &QThread::finished, this, [this, retiringThread] { openingReturned(retiringThread); });
    }
    QMetaObject::invokeMethod(retiring, [retiring] { retiring->close(); });
    thread->quit();
    worker = nullptr;
    link.reset();
    m_retired.push_back(std::move(thread));
    std::erase_if(m_retired, [this](const std::unique_ptr<QThread>& finished) {
        return finished->isFinished() && !m_opening.contains(finished.get());
    });
}

void SpeechdService::openingReturned(QThread* thread)
{
    if (m_opening.erase(thread) == 0 || !m_opening.empty())
        return;
    if (m_state == SpeechServiceState::Absent || m_state == SpeechServiceState::Dead)
        connectToService();
}

} // namespace sayloft
