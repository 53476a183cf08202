#include "speech/SpeechdService.h"

#include "Clock.h"

#include <libspeechd.h>

#include <QPointer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <tuple>
#include <cstdlib>
#include <mutex>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <pthread.h>
#include <sys/socket.h>

namespace sayloft {

namespace {

constexpr int kWatchMilliseconds = 100;
constexpr unsigned long kWorkerEndMilliseconds = 1000;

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

void dispatch(std::size_t messageId, std::size_t clientId, ServiceEvent::Kind kind, const char* mark)
{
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

} // namespace

// What the main thread and the worker share about one connection: a duplicate of its socket (the
// library closes its own descriptor when the service hangs up, and the number may then be reused), so
// that the main thread can see the service hang up, or cut a connection that hangs and so free a
// worker blocked on it.
struct SpeechdService::Link
{
    std::mutex mutex;
    int socket = -1;
    std::optional<std::size_t> clientId; // its entry in the callback table
    bool retired = false; // the service let go of it: no entry may be added any more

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
    void adopt(int librarySocket)
    {
        std::lock_guard lock(mutex);
        socket = ::fcntl(librarySocket, F_DUPFD_CLOEXEC, 0);
    }
    void release()
    {
        std::lock_guard lock(mutex);
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
    ~Link() { release(); }
    void cut()
    {
        std::lock_guard lock(mutex);
        if (socket >= 0)
            ::shutdown(socket, SHUT_RDWR);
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

    // Opens the connection and lists the voices; nothing when it could not.
    std::optional<std::vector<ServiceVoice>> open(std::function<void(std::size_t, ServiceEvent::Kind, std::string)> sink)
    {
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
        } else {
            own.method = SPD_METHOD_UNIX_SOCKET;
            own.unix_socket_name = socketPath.data();
        }
        m_connection = spd_open2("sayloft", "main", nullptr, SPD_MODE_THREADED, address ? address : &own,
            m_options.autospawn ? 1 : 0, &error);
        if (address)
            SPDConnectionAddress__free(address);
        std::free(error);
        if (!m_connection)
            return std::nullopt;
        m_link->adopt(m_connection->socket);
        const int clientId = spd_get_client_id(m_connection);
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
            SPDVoice** listed = spd_list_synthesis_voices(m_connection);
            for (SPDVoice** voice = listed; voice && *voice; ++voice) {
                ServiceVoice entry { *module, (*voice)->name ? (*voice)->name : "",
                    (*voice)->language ? (*voice)->language : "", (*voice)->variant ? (*voice)->variant : "" };
                if (isOffered(entry))
                    voices.push_back(std::move(entry));
            }
            if (listed)
                free_spd_voices(listed);
        }
        free_spd_modules(modules);
        m_module.clear();
        return voices;
    }

    // The service's id for the message, or -1 when it did not take it.
    long say(const ServiceMessage& message)
    {
        if (!m_connection)
            return -1;
        if (message.module != m_module) {
            if (spd_set_output_module(m_connection, message.module.c_str()) != 0)
                return -1;
            m_module = message.module;
            m_voice.clear();
            m_language.clear();
        }
        // Language first: the service picks the module's voice for a language it is given.
        if (!message.language.empty() && message.language != m_language) {
            spd_set_language(m_connection, message.language.c_str());
            m_language = message.language;
            m_voice.clear();
        }
        if (!message.voice.empty() && message.voice != m_voice) {
            spd_set_synthesis_voice(m_connection, message.voice.c_str());
            m_voice = message.voice;
        }
        if (message.rate != m_rate) {
            spd_set_voice_rate(m_connection, message.rate);
            m_rate = message.rate;
        }
        // A reading hands over its next sentence while one is spoken. The service drops a text-priority
        // message for the next one of its kind; messages of message priority wait their turn.
        return spd_say(m_connection, SPD_MESSAGE, message.ssml.c_str());
    }

    bool cancel() { return m_connection && spd_cancel(m_connection) == 0; }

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
    std::shared_ptr<Link> m_link;
    Options m_options;
    SPDConnection* m_connection = nullptr;
    std::string m_module; // what the connection is set to, so that each is sent only when it changes
    std::string m_voice;
    std::string m_language;
    int m_rate = 0;
};

namespace {

double steadyNow()
{
    static const SteadyClock clock;
    return clock.now();
}

} // namespace

SpeechdService::SpeechdService(Options options, QObject* parent)
    : SpeechService(parent)
    , m_options(std::move(options))
{
    m_watchdog.setInterval(kWatchMilliseconds);
    connect(&m_watchdog, &QTimer::timeout, this, &SpeechdService::watch);
}

SpeechdService::~SpeechdService()
{
    m_watchdog.stop();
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

template <typename Work, typename Done> void SpeechdService::ask(double seconds, Work work, Done done)
{
    const std::uint64_t request = beginRequest(seconds);
    const QPointer<SpeechdService> self(this);
    Worker* worker = m_worker;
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
    retireWorker();
    const std::uint64_t generation = ++m_generation;
    m_link = std::make_shared<Link>();
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("speechd"));
    m_worker = new Worker(m_link, m_options);
    m_worker->moveToThread(m_thread.get());
    connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    setState(SpeechServiceState::Starting);
    m_watchdog.start();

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
        m_options.connectSeconds, [sink](Worker& worker) { return worker.open(sink); },
        [this, generation](std::optional<std::vector<ServiceVoice>> voices) {
            if (voices)
                onConnected(generation, std::move(*voices));
            else
                onConnectFailed(generation);
        });
}

void SpeechdService::onConnected(std::uint64_t generation, std::vector<ServiceVoice> voices)
{
    if (generation != m_generation || m_state != SpeechServiceState::Starting)
        return;
    const bool changed = voices != m_voices;
    m_voices = std::move(voices);
    setState(SpeechServiceState::Running);
    if (changed)
        emit voicesChanged();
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
    const std::uint64_t generation = m_generation;
    ask(
        m_options.requestSeconds, [message = std::move(message)](Worker& worker) { return worker.say(message); },
        [this, generation, id](long serviceId) { onSaid(generation, id, serviceId); });
    return id;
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
    const auto found = m_byServiceId.find(key);
    if (found == m_byServiceId.end()) {
        // The worker has not yet said which message this is; keep it while one is on its way.
        if (!m_waiting.empty())
            m_early.emplace_back(key, kind, std::move(mark));
        return;
    }
    const MessageId id = found->second;
    if (kind == ServiceEvent::Kind::End || kind == ServiceEvent::Kind::Cancelled)
        m_byServiceId.erase(found);
    deliver(id, kind, std::move(mark));
}

void SpeechdService::deliver(MessageId id, ServiceEvent::Kind kind, std::string mark)
{
    emit eventArrived(ServiceEvent { id, kind, std::move(mark) });
}

void SpeechdService::cancelAll()
{
    // Nothing of what was sent reaches the caller from now on, whatever the service answers.
    m_byServiceId.clear();
    m_early.clear();
    m_cancelled.insert(m_waiting.begin(), m_waiting.end());
    if (m_state != SpeechServiceState::Running || !m_worker)
        return;
    ask(m_options.requestSeconds, [](Worker& worker) { return worker.cancel(); }, [](bool) {});
}

std::uint64_t SpeechdService::beginRequest(double seconds)
{
    const std::uint64_t request = ++m_lastRequest;
    m_requests[request] = steadyNow() + seconds;
    return request;
}

void SpeechdService::endRequest(std::uint64_t request)
{
    m_requests.erase(request);
}

void SpeechdService::watch()
{
    if (m_state != SpeechServiceState::Running && m_state != SpeechServiceState::Starting) {
        m_watchdog.stop();
        return;
    }
    const double now = steadyNow();
    for (const auto& [request, deadline] : m_requests) {
        if (now > deadline) {
            lose(lostState());
            return;
        }
    }
    if (m_state == SpeechServiceState::Running && m_link && m_link->isHungUp())
        lose(SpeechServiceState::Dead);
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
    retireWorker();
    m_watchdog.stop();
    setState(state);
    std::sort(failed.begin(), failed.end());
    for (const MessageId id : failed)
        postFailure(id);
}

void SpeechdService::retireWorker()
{
    if (!m_thread)
        return;
    // Cut first: a worker blocked on the service gets its answer (an error) and can end.
    if (m_link) {
        m_link->forget();
        m_link->cut();
    }
    Worker* worker = m_worker;
    QMetaObject::invokeMethod(worker, [worker] { worker->close(); });
    m_thread->quit();
    m_worker = nullptr;
    m_link.reset();
    m_retired.push_back(std::move(m_thread));
    std::erase_if(m_retired, [](const std::unique_ptr<QThread>& thread) { return thread->isFinished(); });
}

} // namespace sayloft
