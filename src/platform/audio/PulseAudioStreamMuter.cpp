#include "audio/PulseAudioStreamMuter.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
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
        playOut = 0;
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

    static void stateChanged(pa_context* context, void* self)
    {
        auto* connection = static_cast<Connection*>(self);
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY) {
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
        connection->playOut
            = std::max(connection->playOut, std::min(info->buffer_usec + info->sink_usec, kLongestPlayOut));
    }
};

namespace {

// The library's lock, held for one scope.
class LoopLock
{
public:
    explicit LoopLock(pa_threaded_mainloop* loop)
        : m_loop(loop)
    {
        pa_threaded_mainloop_lock(m_loop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(m_loop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* m_loop;
};

} // namespace

PulseAudioStreamMuter::PulseAudioStreamMuter()
    : m_connection(std::make_unique<Connection>())
{
}

PulseAudioStreamMuter::~PulseAudioStreamMuter() = default;

void PulseAudioStreamMuter::prepare()
{
    if (!m_connection->start())
        return;
    LoopLock lock(m_connection->loop);
    m_connection->reach();
}

void PulseAudioStreamMuter::mute(StreamSelection selection)
{
    if (!m_connection->start())
        return;
    LoopLock lock(m_connection->loop);
    m_connection->mute(std::move(selection));
}

void PulseAudioStreamMuter::unmute(Unmute when)
{
    if (!m_connection->loop)
        return;
    LoopLock lock(m_connection->loop);
    m_connection->unmute(when);
}

} // namespace sayloft
