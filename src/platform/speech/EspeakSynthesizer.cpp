#include "speech/EspeakSynthesizer.h"

#include "speech/ChunkMailbox.h"
#include "speech/EspeakText.h"
#include "speech/LanguageTag.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLibrary>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <utility>

namespace sayloft {

namespace {

// Audio per synthesis callback; espeak-ng raises smaller values to its own minimum (about 50 ms).
constexpr int kCallbackMilliseconds = 20;
// How long a caller may wait for the first voice listing before going on without voices.
constexpr auto kListingWait = std::chrono::seconds(10);

struct RatePoint
{
    float rate;
    int wordsPerMinute;
};
constexpr std::array<RatePoint, 8> kRatePoints = { {
    { 0.0f, 80 },
    { 0.30f, 149 },
    { 0.50f, 175 },
    { 0.55f, 201 },
    { 0.60f, 228 },
    { 0.65f, 262 },
    { 0.72f, 306 },
    { 1.0f, 450 },
} };

// espeak-ng cannot be started twice in one process: ended and started again, its next end never
// returns; started again without an end, it renders garbled audio. So the first synthesizer starts
// it and it runs until the process exits; a later synthesizer (never two at once) takes it over.
// The library itself is loaded then, on the synthesizer's worker thread, rather than by the
// program's start.
struct EspeakLibrary
{
    std::mutex mutex;
    bool loaded = false; // every function below found
    bool started = false;

    QLibrary library { QStringLiteral("espeak-ng"), 1 };
    decltype(&espeak_ng_InitializePath) initializePath = nullptr;
    decltype(&espeak_ng_Initialize) initialize = nullptr;
    decltype(&espeak_ng_ClearErrorContext) clearErrorContext = nullptr;
    decltype(&espeak_ng_InitializeOutput) initializeOutput = nullptr;
    decltype(&espeak_ListVoices) listVoices = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_ng_GetSampleRate) sampleRate = nullptr;
    decltype(&espeak_Info) info = nullptr;
    decltype(&espeak_ng_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_ng_SetParameter) setParameter = nullptr;
    decltype(&espeak_ng_Synthesize) synthesize = nullptr;

    // Loads the library and resolves every function; whether all were found.
    bool load()
    {
        if (!library.load())
            return false;
        bool found = true;
        auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            found = found && function;
        };
        resolve(initializePath, "espeak_ng_InitializePath");
        resolve(initialize, "espeak_ng_Initialize");
        resolve(clearErrorContext, "espeak_ng_ClearErrorContext");
        resolve(initializeOutput, "espeak_ng_InitializeOutput");
        resolve(listVoices, "espeak_ListVoices");
        resolve(setSynthCallback, "espeak_SetSynthCallback");
        resolve(sampleRate, "espeak_ng_GetSampleRate");
        resolve(info, "espeak_Info");
        resolve(setVoiceByName, "espeak_ng_SetVoiceByName");
        resolve(setParameter, "espeak_ng_SetParameter");
        resolve(synthesize, "espeak_ng_Synthesize");
        return found;
    }
};

EspeakLibrary& espeakLibrary()
{
    static EspeakLibrary library;
    return library;
}

// Points espeak-ng at its data and starts it unless it already runs; whether it is usable.
bool startEspeak(const std::string& dataPath)
{
    EspeakLibrary& library = espeakLibrary();
    std::lock_guard lock(library.mutex);
    if (!library.loaded)
        library.loaded = library.load();
    if (!library.loaded)
        return false;
    library.initializePath(dataPath.empty() ? nullptr : dataPath.c_str());
    if (!library.started) {
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = library.initialize(&context);
        library.clearErrorContext(&context);
        library.started = status == ENS_OK
            && library.initializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, kCallbackMilliseconds, nullptr) == ENS_OK;
    }
    return library.started;
}

std::vector<VoiceInfo> listEspeakVoices()
{
    std::vector<VoiceInfo> list;
    const espeak_VOICE** voices = espeakLibrary().listVoices(nullptr);
    for (std::size_t i = 0; voices && voices[i]; ++i) {
        const espeak_VOICE& voice = *voices[i];
        if (!voice.identifier)
            continue;
        // `languages` is a run of (priority byte, language) pairs; the first language is the voice's own.
        const char* language = voice.languages && voice.languages[0] ? voice.languages + 1 : "";
        list.push_back({ voice.identifier, voice.name ? voice.name : voice.identifier, LanguageTag::canonical(language),
            "Default" });
    }
    return list;
}

} // namespace

// What a rendering hands its chunks to; shared by the main thread and the worker. The context
// pointer is read on the main thread only.
struct EspeakSynthesizer::Delivery
{
    QPointer<QObject> context;
    ChunkHandler handler;
    // Set for a rendering whose chunks are handed over on the worker; the mailbox is then unused.
    ChunkHandler onWorker;
    // Held while a chunk is handed over on the worker and while the rendering is cancelled, so that
    // a cancel returns only once no chunk of it is being handed over and none will be.
    std::mutex handOver;
    std::atomic<bool> cancelled = false;

    void cancel()
    {
        std::lock_guard lock(handOver);
        cancelled = true;
    }
    // The chunks rendered and not yet taken by the main thread: the first goes out the moment it is
    // rendered, those rendered while it waits follow with it as one.
    ChunkMailbox mailbox;
};

// The thread that owns espeak-ng: initialises it, lists voices and renders, one job at a time.
class EspeakSynthesizer::Worker
{
public:
    struct Job
    {
        enum class Kind { Render, WarmUp, ListVoices };
        Kind kind = Kind::Render;
        std::u16string text;
        std::string voice; // from espeak-ng's own list, or empty for its default
        // A warm-up's voice is picked on the worker, once it has listed the voices, for these
        // languages: the program's start does not wait for the listing.
        std::vector<std::string> preferredLanguages;
        int wordsPerMinute = 175;
        std::shared_ptr<Delivery> delivery;
    };

    Worker(EspeakSynthesizer& owner, std::string dataPath)
        : m_owner(owner)
        , m_dataPath(std::move(dataPath))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            for (const Job& job : m_jobs) {
                if (job.delivery)
                    job.delivery->cancelled = true;
            }
            if (m_running)
                m_running->cancelled = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void post(Job job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    // Whether the first listing is done, without waiting for it.
    bool hasListing() const
    {
        std::lock_guard lock(m_mutex);
        return m_hasListing;
    }

    // Asks for a new listing unless one is already waiting to start: a package install changes
    // many files at once.
    void requestListing()
    {
        if (m_listingQueued.exchange(true))
            return;
        Job job;
        job.kind = Job::Kind::ListVoices;
        post(std::move(job));
    }

    // Waits (bounded) for the first listing.
    std::vector<VoiceInfo> voices() const
    {
        std::unique_lock lock(m_mutex);
        m_listed.wait_for(lock, kListingWait, [this] { return m_hasListing; });
        return m_voices;
    }

    bool isAvailable() const
    {
        std::unique_lock lock(m_mutex);
        m_listed.wait_for(lock, kListingWait, [this] { return m_hasListing; });
        return m_available;
    }

    // The folder espeak-ng reads its data from; empty until it has started.
    std::string dataPath() const
    {
        std::unique_lock lock(m_mutex);
        m_listed.wait_for(lock, kListingWait, [this] { return m_hasListing; });
        return m_resolvedDataPath;
    }

private:
    // One rendering in progress, reached from espeak-ng's callback through the events' user data.
    struct Run
    {
        Worker* worker = nullptr;
        const EspeakText* text = nullptr;
        std::shared_ptr<Delivery> delivery; // empty for the warm-up, whose audio goes nowhere
        bool ended = false;
    };

    void run()
    {
        // As ps and debuggers show it.
        pthread_setname_np(pthread_self(), "Sayloft.speech");
        initialise();
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    break;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                if (job.delivery && job.delivery->cancelled)
                    continue;
                m_running = job.delivery;
            }
            switch (job.kind) {
            case Job::Kind::ListVoices:
                relist();
                break;
            case Job::Kind::WarmUp:
                job.voice = pickDefaultVoice(listedVoices(), job.preferredLanguages);
                renderJob(job);
                break;
            case Job::Kind::Render:
                renderJob(job);
                break;
            }
            std::lock_guard lock(m_mutex);
            m_running.reset();
        }
        // espeak-ng is left running: see startEspeak().
    }

    void initialise()
    {
        const bool available = startEspeak(m_dataPath);
        std::vector<VoiceInfo> voices;
        std::string path;
        if (available) {
            const EspeakLibrary& library = espeakLibrary();
            library.setSynthCallback(&Worker::onSynth);
            m_sampleRate = library.sampleRate();
            voices = listEspeakVoices();
            const char* data = nullptr;
            library.info(&data);
            path = data ? data : "";
        }
        // Asked before anyone waiting for the listing goes on, so that the folders are watched from
        // the first turn of the event loop after it.
        if (available)
            QMetaObject::invokeMethod(
                &m_owner, [owner = &m_owner] { owner->watchVoiceFolders(); }, Qt::QueuedConnection);
        {
            std::lock_guard lock(m_mutex);
            m_available = available;
            m_voices = std::move(voices);
            m_resolvedDataPath = std::move(path);
            m_hasListing = true;
        }
        // Whoever asked for the voices before they were listed learns of them, once hasListing()
        // answers true.
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner] { owner->announceVoicesChanged(); }, Qt::QueuedConnection);
        m_listed.notify_all();
    }

    void relist()
    {
        m_listingQueued = false;
        if (!m_available)
            return;
        std::vector<VoiceInfo> voices = listEspeakVoices();
        {
            std::lock_guard lock(m_mutex);
            m_voices = std::move(voices);
        }
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner] { owner->announceVoicesChanged(); }, Qt::QueuedConnection);
    }

    std::vector<VoiceInfo> listedVoices() const
    {
        std::lock_guard lock(m_mutex);
        return m_voices;
    }

    void renderJob(const Job& job)
    {
        const EspeakText text(job.text);
        Run run { this, &text, job.delivery };
        if (m_available) {
            const EspeakLibrary& library = espeakLibrary();
            if (job.voice != m_voice) {
                // An identifier from espeak-ng's own list; should it vanish, its default voice speaks.
                if (job.voice.empty() || library.setVoiceByName(job.voice.c_str()) != ENS_OK)
                    library.setVoiceByName("en");
                m_voice = job.voice;
            }
            library.setParameter(espeakRATE, job.wordsPerMinute, 0);
            const std::string& utf8 = text.utf8();
            // Plain characters only: no espeakSSML, no espeakPHONEMES.
            library.synthesize(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &run);
        }
        if (!run.ended && run.delivery && !run.delivery->cancelled) {
            SynthesisChunk last;
            last.audio.sampleRate = m_sampleRate;
            last.isLast = true;
            postChunk(run.delivery, std::move(last));
        }
    }

    void postChunk(const std::shared_ptr<Delivery>& delivery, SynthesisChunk chunk)
    {
        if (delivery->onWorker) {
            handOnWorker(delivery, std::move(chunk));
            return;
        }
        if (!delivery->mailbox.put(std::move(chunk)))
            return; // joins the chunk already on its way
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner, delivery] { owner->deliverWaiting(delivery); }, Qt::QueuedConnection);
    }

    void handOnWorker(const std::shared_ptr<Delivery>& delivery, SynthesisChunk chunk)
    {
        const bool last = chunk.isLast;
        {
            std::lock_guard lock(delivery->handOver);
            if (delivery->cancelled)
                return;
            delivery->onWorker(std::move(chunk));
        }
        if (last)
            QMetaObject::invokeMethod(
                &m_owner, [owner = &m_owner, delivery] { owner->forget(delivery); }, Qt::QueuedConnection);
    }

    static int onSynth(short* wav, int count, espeak_EVENT* events)
    {
        auto* run = events ? static_cast<Run*>(events->user_data) : nullptr;
        if (!run || !run->delivery)
            return 0;
        if (run->delivery->cancelled)
            return 1; // abort the rendering
        Worker& worker = *run->worker;
        SynthesisChunk chunk;
        chunk.audio.sampleRate = worker.m_sampleRate;
        for (const espeak_EVENT* event = events; event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            if (event->type != espeakEVENT_WORD)
                continue;
            if (const auto range = run->text->range(event->text_position, event->length)) {
                const auto frame = static_cast<std::int64_t>(event->audio_position) * worker.m_sampleRate / 1000;
                chunk.words.push_back({ frame, *range });
            }
        }
        if (wav && count > 0) {
            chunk.audio.samples.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                chunk.audio.samples[static_cast<std::size_t>(i)] = static_cast<float>(wav[i]) / 32768.0f;
        }
        if (!wav) {
            chunk.isLast = true;
            run->ended = true;
        }
        if (chunk.isLast || !chunk.words.empty() || !chunk.audio.samples.empty())
            worker.postChunk(run->delivery, std::move(chunk));
        return 0;
    }

    EspeakSynthesizer& m_owner;
    const std::string m_dataPath;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    mutable std::condition_variable m_listed;
    std::deque<Job> m_jobs;
    std::shared_ptr<Delivery> m_running;
    bool m_stopping = false;
    bool m_hasListing = false;
    bool m_available = false;
    std::vector<VoiceInfo> m_voices;
    std::string m_resolvedDataPath;
    std::atomic<bool> m_listingQueued = false;

    // The worker's own; the callback reads them on the same thread.
    int m_sampleRate = 22050;
    std::string m_voice = "\n"; // the voice espeak-ng has loaded; no identifier looks like this
};

EspeakSynthesizer::EspeakSynthesizer(PreferredLanguages preferredLanguages, std::string dataPath, QObject* parent)
    : SpeechSynthesizer(parent)
    , m_preferredLanguages(std::move(preferredLanguages))
    , m_watcher(std::make_unique<QFileSystemWatcher>())
    , m_worker(std::make_unique<Worker>(*this, std::move(dataPath)))
{
    connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, this, [this] { onVoiceFoldersChanged(); });
}

EspeakSynthesizer::~EspeakSynthesizer()
{
    for (auto& [id, delivery] : m_deliveries)
        delivery->cancel();
    m_worker.reset();
}

bool EspeakSynthesizer::isAvailable() const
{
    return m_worker->isAvailable();
}

bool EspeakSynthesizer::hasVoiceList() const
{
    return m_worker->hasListing();
}

std::vector<VoiceInfo> EspeakSynthesizer::voices() const
{
    return m_worker->voices();
}

std::string EspeakSynthesizer::defaultVoiceId() const
{
    return pickDefaultVoice(voices(), m_preferredLanguages ? m_preferredLanguages() : std::vector<std::string> {});
}

std::string EspeakSynthesizer::pickDefaultVoice(
    const std::vector<VoiceInfo>& voices, const std::vector<std::string>& preferred)
{
    if (voices.empty())
        return {};
    std::vector<std::string> wanted = preferred;
    wanted.emplace_back("en");
    for (const std::string& language : wanted) {
        for (const VoiceInfo& voice : voices) {
            if (LanguageTag::same(voice.language, language))
                return voice.id;
        }
        if (const VoiceInfo* main = mainVoiceOf(LanguageTag::primary(language), voices))
            return main->id;
    }
    return voices.front().id;
}

int EspeakSynthesizer::wordsPerMinute(float rate)
{
    if (std::isnan(rate))
        rate = 0.5f;
    rate = std::clamp(rate, kMinimumRate, kMaximumRate);
    for (std::size_t i = 1; i < kRatePoints.size(); ++i) {
        const RatePoint& low = kRatePoints[i - 1];
        const RatePoint& high = kRatePoints[i];
        if (rate <= high.rate) {
            const double t = (rate - low.rate) / (high.rate - low.rate);
            return static_cast<int>(std::lround(low.wordsPerMinute + t * (high.wordsPerMinute - low.wordsPerMinute)));
        }
    }
    return kRatePoints.back().wordsPerMinute;
}

void EspeakSynthesizer::warmUp()
{
    Worker::Job job;
    job.kind = Worker::Job::Kind::WarmUp;
    job.text = u" ";
    if (m_preferredLanguages)
        job.preferredLanguages = m_preferredLanguages();
    m_worker->post(std::move(job));
}

SpeechSynthesizer::RenderId EspeakSynthesizer::render(SynthesisRequest request, QObject* context, ChunkHandler onChunk)
{
    auto delivery = std::make_shared<Delivery>();
    delivery->context = context;
    delivery->handler = std::move(onChunk);
    return queue(std::move(request), std::move(delivery));
}

SpeechSynthesizer::RenderId EspeakSynthesizer::renderOnWorker(SynthesisRequest request, ChunkHandler onChunk)
{
    auto delivery = std::make_shared<Delivery>();
    delivery->onWorker = std::move(onChunk);
    return queue(std::move(request), std::move(delivery));
}

SpeechSynthesizer::RenderId EspeakSynthesizer::queue(SynthesisRequest request, std::shared_ptr<Delivery> delivery)
{
    const RenderId id = ++m_lastId;
    m_deliveries.emplace(id, delivery);

    const std::vector<VoiceInfo> installed = voices();
    const bool known = request.voiceIdentifier
        && std::any_of(installed.begin(), installed.end(),
            [&](const VoiceInfo& voice) { return voice.id == *request.voiceIdentifier; });
    Worker::Job job;
    job.kind = Worker::Job::Kind::Render;
    job.text = std::move(request.text);
    job.voice = known
        ? *request.voiceIdentifier
        : pickDefaultVoice(installed, m_preferredLanguages ? m_preferredLanguages() : std::vector<std::string> {});
    job.wordsPerMinute = wordsPerMinute(request.rate);
    job.delivery = std::move(delivery);
    m_worker->post(std::move(job));
    return id;
}

void EspeakSynthesizer::cancel(RenderId id)
{
    const auto found = m_deliveries.find(id);
    if (found == m_deliveries.end())
        return;
    found->second->cancel();
    m_deliveries.erase(found);
}

void EspeakSynthesizer::deliverWaiting(const std::shared_ptr<Delivery>& delivery)
{
    for (SynthesisChunk& chunk : delivery->mailbox.take())
        deliver(delivery, std::move(chunk));
}

void EspeakSynthesizer::deliver(const std::shared_ptr<Delivery>& delivery, SynthesisChunk chunk)
{
    if (delivery->cancelled)
        return;
    if (chunk.isLast)
        forget(delivery);
    if (delivery->context)
        delivery->handler(std::move(chunk));
}

void EspeakSynthesizer::forget(const std::shared_ptr<Delivery>& delivery)
{
    for (auto it = m_deliveries.begin(); it != m_deliveries.end(); ++it) {
        if (it->second == delivery) {
            m_deliveries.erase(it);
            return;
        }
    }
}

void EspeakSynthesizer::watchVoiceFolders()
{
    const QString data = QString::fromStdString(m_worker->dataPath());
    if (data.isEmpty())
        return;
    QStringList folders;
    for (const QString& top : { QStringLiteral("voices"), QStringLiteral("lang") }) {
        const QString root = data + QLatin1Char('/') + top;
        folders << root;
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
    }
    const QStringList watched = m_watcher->directories();
    for (const QString& folder : folders) {
        if (!watched.contains(folder) && QFileInfo::exists(folder))
            m_watcher->addPath(folder);
    }
}

void EspeakSynthesizer::onVoiceFoldersChanged()
{
    watchVoiceFolders();
    m_worker->requestListing();
}

void EspeakSynthesizer::announceVoicesChanged()
{
    emit voicesChanged();
}

} // namespace sayloft
