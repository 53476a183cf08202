#include "audio/PulseAudioStreamMuter.h"

#include "audio/PulseLoopLock.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace sayloft {

namespace {

// How long the destructor waits for the server to take back the mutes that still hold.
constexpr pa_usec_t kFarewellBound = 300 * PA_USEC_PER_MSEC;
// The longest a mute is held for what a stream may still play; a server that claims more is not
// believed, since another program's speech is lost meanwhile.
constexpr pa_usec_t kLongestPlayOut = 1000 * PA_USEC_PER_MSEC;
// A ledger holds a few application names; anything longer is not ours.
constexpr std::size_t kMostLedgerNames = 16;
constexpr std::size_t kLongestLedgerName = 256;

std::vector<std::string> readLedger(const std::filesystem::path& ledger)
{
    std::vector<std::string> names;
    std::ifstream in(ledger);
    std::string line;
    while (names.size() < kMostLedgerNames && std::getline(in, line)) {
        if (!line.empty() && line.size() <= kLongestLedgerName
            && std::find(names.begin(), names.end(), line) == names.end())
            names.push_back(line);
    }
    return names;
}

// Writes `names`, one per line, or removes the ledger when there are none. A ledger that cannot be
// written costs only the repair after a crash.
void writeLedger(const std::filesystem::path& ledger, const std::vector<std::string>& names)
{
    if (ledger.empty())
        return;
    std::error_code ignored;
    if (names.empty()) {
        std::filesystem::remove(ledger, ignored);
        return;
    }
    std::filesystem::create_directories(ledger.parent_path(), ignored);
    std::ofstream out(ledger, std::ios::trunc);
    for (const auto& name : names)
        out << name << '\n';
}

int processIdOf(const pa_proplist* properties)
{
    const char* text = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
    int id = 0;
    const std::string_view value = text ? text : "";
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
    return error == std::errc() && end == value.data() + value.size() ? id : 0;
}

void release(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

void wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* loop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0);
}

} // namespace

// The connection and what the event thread and the calls share; every field is used under the
// library's lock.
struct PulseAudioStreamMuter::Connection
{
    // One mute() on its way: its selection and the unmute() count it belongs to.
    struct Listing
    {
        Connection* connection;
        StreamSelection selection;
        std::uint64_t unmutes;
    };

    pa_threaded_mainloop* loop = nullptr; // made by the first call that needs the server
    pa_context* context = nullptr;
    std::filesystem::path ledger; // none when empty
    std::vector<std::string> owed; // names an earlier muter left muted: unmuted as they appear
    std::vector<std::string> noted; // names of the streams in `muted`, as the ledger has them
    std::vector<std::uint32_t> muted; // streams this muter muted and has not unmuted
    pa_usec_t playOut = 0; // the longest latency of those streams when they were muted
    pa_time_event* playedOut = nullptr; // takes the mutes back once what the streams held played
    std::optional<StreamSelection> owedMute; // asked for while the connection was being made
    bool owedUnmute = false; // unmute() found no connection: done once there is one
    std::uint64_t unmutes = 0; // a listing from before the latest unmute() mutes nothing

    // Starts the event thread, the first time only (a program that never mutes needs none); false
    // when it cannot run.
    bool start()
    {
        if (loop)
            return true;
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_threaded_mainloop_set_name(loop, "Sayloft.mute");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
        }
        return loop != nullptr;
    }

    ~Connection()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        farewell();
        drop();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }

    bool isReady() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // Starts connecting unless a connection stands or is being made.
    void reach()
    {
        if (context && PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            return;
        drop();
        pa_proplist* properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Sayloft");
        pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "com.sayloft.app");
        context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "Sayloft", properties);
        pa_proplist_free(properties);
        if (!context)
            return;
        pa_context_set_state_callback(context, &Connection::stateChanged, this);
        // Never start a server of our own: without one there is nothing to mute.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            drop();
    }

    void drop()
    {
        stopWaiting();
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }

    // A delayed unmute is not sent: a mute came first, or it is sent now.
    void stopWaiting()
    {
        if (playedOut)
            pa_threaded_mainloop_get_api(loop)->time_free(playedOut);
        playedOut = nullptr;
    }

    void mute(StreamSelection selection)
    {
        stopWaiting();
        if (!isReady()) {
            owedMute = std::move(selection);
            reach();
            return;
        }
        auto* listing = new Listing { this, std::move(selection), unmutes };
        pa_operation* operation = pa_context_get_sink_input_info_list(context, &Connection::listed, listing);
        if (!operation)
            delete listing;
        release(operation);
    }

    // Sends the unmutes; returns the last one's operation (the caller unrefs it), or null.
    pa_operation* sendUnmutes()
    {
        pa_operation* last = nullptr;
        for (const std::uint32_t index : muted) {
            release(last);
            last = pa_context_set_sink_input_mute(context, index, 0, nullptr, nullptr);
        }
        muted.clear();
        noted.clear();
        playOut = 0;
        keepLedger();
        return last;
    }

    void unmute(Unmute when)
    {
        ++unmutes;
        owedMute.reset();
        stopWaiting();
        if (isReady() && when == Unmute::OncePlayedOut && !muted.empty()) {
            playedOut = pa_context_rttime_new(context, pa_rtclock_now() + playOut, &Connection::playOutEnded, this);
            if (playedOut)
                return;
        }
        if (isReady()) {
            release(sendUnmutes());
        } else if (!muted.empty()) {
            owedUnmute = true;
            reach();
        }
    }

    static void playOutEnded(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        connection->stopWaiting();
        if (connection->isReady())
            release(connection->sendUnmutes());
    }

    // Takes back what still holds and waits for the server to confirm it, within a bound.
    void farewell()
    {
        ++unmutes;
        owedMute.reset();
        stopWaiting();
        if (!isReady() || muted.empty())
            return;
        pa_operation* last = sendUnmutes();
        if (!last)
            return;
        const pa_usec_t deadline = pa_rtclock_now() + kFarewellBound;
        pa_time_event* bound = pa_context_rttime_new(context, deadline, wake, loop);
        while (pa_operation_get_state(last) == PA_OPERATION_RUNNING && isReady() && pa_rtclock_now() < deadline)
            pa_threaded_mainloop_wait(loop);
        if (bound)
            pa_threaded_mainloop_get_api(loop)->time_free(bound);
        pa_operation_unref(last);
    }

    // Writes the ledger as it stands: the names still owed and those of the streams muted now.
    void keepLedger() const
    {
        std::vector<std::string> names = owed;
        for (const auto& name : noted) {
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
        writeLedger(ledger, names);
    }

    // Keeps the name of a stream just muted in the ledger before anything else can happen.
    void note(const std::string& name)
    {
        if (std::find(noted.begin(), noted.end(), name) != noted.end())
            return;
        noted.push_back(name);
        keepLedger();
    }

    // While names are owed, every stream is looked at now and as it appears.
    void watchOwed()
    {
        if (owed.empty())
            return;
        pa_context_set_subscribe_callback(context, &Connection::streamChanged, this);
        release(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
        release(pa_context_get_sink_input_info_list(context, &Connection::repair, this));
    }

    static void streamChanged(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* self)
    {
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && type == PA_SUBSCRIPTION_EVENT_NEW)
            release(pa_context_get_sink_input_info(context, index, &Connection::repair, self));
    }

    // Unmutes a stream left muted under an owed name; once one is, the server remembers it unmuted.
    static void repair(pa_context* context, const pa_sink_input_info* info, int last, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        if (last != 0 || !info || !info->mute)
            return;
        const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
        auto& owed = connection->owed;
        const auto found = std::find(owed.begin(), owed.end(), std::string(name ? name : ""));
        if (found == owed.end())
            return;
        release(pa_context_set_sink_input_mute(context, info->index, 0, nullptr, nullptr));
        owed.erase(found);
        connection->keepLedger();
        if (owed.empty()) {
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
            release(pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_NULL, nullptr, nullptr));
        }
    }

    static void stateChanged(pa_context* context, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
            connection->watchOwed();
            if (connection->owedUnmute) {
                connection->owedUnmute = false;
                release(connection->sendUnmutes());
            }
            if (connection->owedMute) {
                StreamSelection selection = std::move(*connection->owedMute);
                connection->owedMute.reset();
                connection->mute(std::move(selection));
            }
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            // A mute asked for meanwhile is given up: the stop goes on without it.
            connection->owedMute.reset();
        }
        pa_threaded_mainloop_signal(connection->loop, 0);
    }

    static void listed(pa_context* context, const pa_sink_input_info* info, int last, void* data)
    {
        auto* listing = static_cast<Listing*>(data);
        Connection* connection = listing->connection;
        if (last != 0) {
            delete listing;
            return;
        }
        // An unmute() came after this mute() was asked for: muting now would outlast it.
        if (!info || info->mute || listing->unmutes != connection->unmutes)
            return;
        const char* name = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_NAME);
        if (!listing->selection.picks(processIdOf(info->proplist), name ? name : ""))
            return;
        release(pa_context_set_sink_input_mute(context, info->index, 1, nullptr, nullptr));
        connection->muted.push_back(info->index);
        connection->note(name ? name : "");
        connection->playOut
            = std::max(connection->playOut, std::min(info->buffer_usec + info->sink_usec, kLongestPlayOut));
    }
};

PulseAudioStreamMuter::PulseAudioStreamMuter(std::filesystem::path ledger)
    : m_connection(std::make_unique<Connection>())
{
    m_connection->ledger = std::move(ledger);
    if (m_connection->ledger.empty())
        return;
    m_connection->owed = readLedger(m_connection->ledger);
    if (m_connection->owed.empty() || !m_connection->start())
        return;
    PulseLoopLock lock(m_connection->loop);
    m_connection->reach();
}

PulseAudioStreamMuter::~PulseAudioStreamMuter() = default;

void PulseAudioStreamMuter::prepare()
{
    if (!m_connection->start())
        return;
    PulseLoopLock lock(m_connection->loop);
    m_connection->reach();
}

void PulseAudioStreamMuter::mute(StreamSelection selection)
{
    if (!m_connection->start())
        return;
    PulseLoopLock lock(m_connection->loop);
    m_connection->mute(std::move(selection));
}

void PulseAudioStreamMuter::unmute(Unmute when)
{
    if (!m_connection->loop)
        return;
    PulseLoopLock lock(m_connection->loop);
    m_connection->unmute(when);
}

} // namespace sayloft
