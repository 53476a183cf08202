/*
 * Plays the part of a screen-casting compositor: a PipeWire output stream of BGRx video at one
 * fixed size, carrying cursor metadata to video capture streams. Every callback runs on the thread
 * loop and works on State, and each public method locks the loop before touching State. Registry
 * callbacks record this stream's node, the capture nodes and their ports, and linkWaiting() links
 * the output port to each new capture input. An active link, show() or movePointer() calls
 * sendRepeated(), which sends one buffer at once and three more 100 ms apart.
 */
#include "PipeWireTestProducer.h"

#include <pipewire/link.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <unistd.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

namespace sayloft::test {
namespace {

constexpr const char* kNodeName = "sayloft-test-screen";

// The cursor header, the bitmap header and room for a square bitmap of 4 bytes per pixel; a side
// of 32 gives 4096 bitmap bytes plus both headers.
int cursorMetaSize(std::uint32_t side)
{
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + side * side * 4);
}

// A port seen in the registry: its own id, the node that owns it and whether it is an output.
struct Port
{
    std::uint32_t id = 0;
    std::uint32_t node = 0;
    bool output = false;
};

} // namespace

// Every field is used only on the loop thread or while the loop lock is held.
struct PipeWireTestProducer::State
{
    int width = 0;
    int height = 0;
    int cursorSide = 0;
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    pw_stream* stream = nullptr;
    spa_hook registryListener {};
    spa_hook streamListener {};
    std::vector<std::uint8_t> pixels; // BGRx
    // Absent means an invisible pointer, which fillCursor() sends as position (-1, -1).
    std::optional<std::pair<int, int>> pointer;
    bool pointerOnly = false; // the buffers carry the pointer alone until the next picture
    // Counts only first sends of a picture; buffers sent with pointerOnly set and buffers from
    // repeat() are not counted.
    int sent = 0;
    // Set either by a stream state change or by the registry announcing a node named kNodeName.
    std::optional<std::uint32_t> ownNode;
    std::set<std::uint32_t> captureNodes; // video capture streams
    std::vector<Port> ports;
    // Capture nodes a link was requested for, so each one is linked at most once.
    std::set<std::uint32_t> linkedInputs;
    std::vector<pw_proxy*> links;
    // Held through unique_ptr so that each hook keeps its address while the vector grows.
    std::vector<std::unique_ptr<spa_hook>> linkListeners;
    spa_source* repeatTimer = nullptr;
    int repeatsLeft = 0;
    bool repeating = false; // the next buffer repeats the picture

    void fillCursor(spa_buffer* buffer)
    {
        auto* cursor = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        // A buffer without cursor metadata still gets its pixels below.
        if (!cursor)
            return;
        // An invisible pointer still has an id; its place is off the monitor.
        cursor->id = 1;
        cursor->flags = 0;
        cursor->position.x = pointer ? pointer->first : -1;
        cursor->position.y = pointer ? pointer->second : -1;
        cursor->hotspot.x = 0;
        cursor->hotspot.y = 0;
        // Zero means the metadata carries no bitmap.
        cursor->bitmap_offset = 0;
    }

    void process()
    {
        pw_buffer* buffer = pw_stream_dequeue_buffer(stream);
        // No buffer is free, so this cycle sends nothing.
        if (!buffer)
            return;
        spa_buffer* b = buffer->buffer;
        fillCursor(b);
        spa_data& data = b->datas[0];
        const std::uint32_t stride = std::uint32_t(width) * 4;
        // Also taken when the buffer is not mapped or no picture has been shown yet.
        if (pointerOnly || !data.data || pixels.empty()) {
            // As KWin marks its buffers that carry the pointer alone: "do not look at the pixels".
            data.chunk->offset = 0;
            data.chunk->size = 0;
            data.chunk->stride = int32_t(stride);
            data.chunk->flags = SPA_CHUNK_FLAG_CORRUPTED;
        } else {
            // Clamped to the buffer's capacity; a 4 by 2 picture copies 32 bytes.
            const std::size_t bytes = std::min<std::size_t>(pixels.size(), data.maxsize);
            std::memcpy(data.data, pixels.data(), bytes);
            data.chunk->offset = 0;
            data.chunk->size = std::uint32_t(bytes);
            data.chunk->stride = int32_t(stride);
            data.chunk->flags = SPA_CHUNK_FLAG_NONE;
            if (!repeating)
                ++sent;
        }
        // Cleared so that a buffer started by a trigger other than repeat() is counted.
        repeating = false;
        pw_stream_queue_buffer(stream, buffer);
        // Wakes a thread waiting on the loop, such as nodeId().
        pw_thread_loop_signal(loop, false);
    }

    void formatChanged(const spa_pod* param)
    {
        // A null param clears the format, and no buffer parameters are sent for it.
        if (!param)
            return;
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        const int stride = width * 4;
        const spa_pod* params[2];
        // Between 2 and 8 buffers, preferably 4, each one block of stride * height bytes in memfd
        // memory; a width of 640 gives a stride of 2560 bytes.
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers,
            SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers, SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks,
            SPA_POD_Int(1), SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * height), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
        // Asks for cursor metadata big enough for a cursorSide by cursorSide bitmap.
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_Int(cursorMetaSize(std::uint32_t(cursorSide)))));
        pw_stream_update_params(stream, params, 2);
    }

    void stateChanged(pw_stream_state state)
    {
        // The node id is available from PAUSED on, which can come before the registry reports the
        // node.
        if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) {
            const std::uint32_t id = pw_stream_get_node_id(stream);
            if (id != SPA_ID_INVALID)
                ownNode = id;
        }
        // The stream is the driver, so nothing is produced until it is triggered.
        if (state == PW_STREAM_STATE_STREAMING)
            pw_stream_trigger_process(stream);
        // Links may now be possible because ownNode has just become known.
        linkWaiting();
        pw_thread_loop_signal(loop, false);
    }

    void global(std::uint32_t id, const char* type, const spa_dict* props)
    {
        if (!props)
            return;
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
            const char* mediaClass = spa_dict_lookup(props, PW_KEY_MEDIA_CLASS);
            const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
            if (name && std::strcmp(name, kNodeName) == 0)
                ownNode = id;
            else if (mediaClass && std::strcmp(mediaClass, "Stream/Input/Video") == 0)
                captureNodes.insert(id);
        } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
            const char* node = spa_dict_lookup(props, PW_KEY_NODE_ID);
            const char* direction = spa_dict_lookup(props, PW_KEY_PORT_DIRECTION);
            if (!node || !direction)
                return;
            // The node id arrives as a decimal string property.
            ports.push_back({ id, std::uint32_t(std::stoul(node)), std::strcmp(direction, "out") == 0 });
        }
        linkWaiting();
        pw_thread_loop_signal(loop, false);
    }

    // A capture stream gets the picture once its link carries frames, as a compositor sends the
    // screen to a stream that has just started.
    // The first may still go out before the new stream takes buffers, so it is sent again a few
    // times, a tenth of a second apart; these repeats do not count as frames sent.
    void linkChanged(const pw_link_info* info)
    {
        if (!info || info->state != PW_LINK_STATE_ACTIVE)
            return;
        // A new capture stream gets the full picture, even after movePointer().
        pointerOnly = false;
        sendRepeated();
    }

    // Sends the picture, or the pointer alone, now and again a few times a tenth of a second apart:
    // a buffer queued in one cycle of the graph may reach the capture stream only with the next.
    void sendRepeated()
    {
        pw_stream_trigger_process(stream);
        // The timer fires at 100, 200 and 300 ms with one repeat each; the tick at 400 ms finds
        // repeatsLeft at zero and disarms it.
        repeatsLeft = 3;
        timespec first { 0, 100'000'000 };
        timespec interval { 0, 100'000'000 };
        pw_loop_update_timer(pw_thread_loop_get_loop(loop), repeatTimer, &first, &interval, false);
    }

    void repeat()
    {
        if (repeatsLeft <= 0) {
            pw_loop_update_timer(pw_thread_loop_get_loop(loop), repeatTimer, nullptr, nullptr, false);
            return;
        }
        --repeatsLeft;
        repeating = true;
        pw_stream_trigger_process(stream);
    }

    static const pw_link_events& linkEvents();

    void globalRemoved(std::uint32_t id)
    {
        captureNodes.erase(id);
        linkedInputs.erase(id);
        // Drops a port that was removed itself and every port of a removed node.
        std::erase_if(ports, [id](const Port& port) { return port.id == id || port.node == id; });
    }

    // Links the stream's output port to the input port of each capture stream not linked yet.
    void linkWaiting()
    {
        if (!ownNode)
            return;
        const Port* output = nullptr;
        for (const Port& port : ports) {
            // When the node has several output ports, the last one listed is used.
            if (port.node == *ownNode && port.output)
                output = &port;
        }
        if (!output)
            return;
        for (const Port& port : ports) {
            // Skips output ports, ports of nodes other than capture nodes, and nodes already
            // linked.
            if (port.output || !captureNodes.count(port.node) || linkedInputs.count(port.node))
                continue;
            // Marked before the link is created, so a node whose link could not be created is not
            // tried again.
            linkedInputs.insert(port.node);
            const std::string outNode = std::to_string(*ownNode);
            const std::string outPort = std::to_string(output->id);
            const std::string inNode = std::to_string(port.node);
            const std::string inPort = std::to_string(port.id);
            pw_properties* props = pw_properties_new(PW_KEY_LINK_OUTPUT_NODE, outNode.c_str(), PW_KEY_LINK_OUTPUT_PORT,
                outPort.c_str(), PW_KEY_LINK_INPUT_NODE, inNode.c_str(), PW_KEY_LINK_INPUT_PORT, inPort.c_str(),
                PW_KEY_OBJECT_LINGER, "false", nullptr);
            auto* link = static_cast<pw_proxy*>(
                pw_core_create_object(core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            pw_properties_free(props);
            if (!link)
                continue;
            links.push_back(link);
            linkListeners.push_back(std::make_unique<spa_hook>());
            *linkListeners.back() = {};
            pw_link_add_listener(reinterpret_cast<pw_link*>(link), linkListeners.back().get(), &linkEvents(), this);
        }
    }
};

namespace {

using State = PipeWireTestProducer::State;

void onProcess(void* data)
{
    static_cast<State*>(data)->process();
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    if (id == SPA_PARAM_Format)
        static_cast<State*>(data)->formatChanged(param);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    static_cast<State*>(data)->stateChanged(state);
}

void onGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t, const spa_dict* props)
{
    static_cast<State*>(data)->global(id, type, props);
}

void onLinkInfo(void* data, const pw_link_info* info)
{
    static_cast<State*>(data)->linkChanged(info);
}

pw_link_events makeLinkEvents()
{
    pw_link_events events {};
    events.version = PW_VERSION_LINK_EVENTS;
    events.info = onLinkInfo;
    return events;
}

void onGlobalRemove(void* data, std::uint32_t id)
{
    static_cast<State*>(data)->globalRemoved(id);
}

pw_stream_events streamEvents()
{
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}

pw_registry_events registryEvents()
{
    pw_registry_events events {};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = onGlobal;
    events.global_remove = onGlobalRemove;
    return events;
}

// Built once at namespace scope because each attached listener keeps a pointer to its table.
const pw_stream_events kStreamEvents = streamEvents();
const pw_registry_events kRegistryEvents = registryEvents();

} // namespace

// A function-local static, since makeLinkEvents() is declared after State, inside the anonymous
// namespace.
const pw_link_events& PipeWireTestProducer::State::linkEvents()
{
    static const pw_link_events events = makeLinkEvents();
    return events;
}

PipeWireTestProducer::PipeWireTestProducer(int fd, int width, int height, int cursorSide)
    : m_state(std::make_unique<State>())
{
    pw_init(nullptr, nullptr);
    State& s = *m_state;
    s.width = width;
    s.height = height;
    s.cursorSide = cursorSide;
    s.loop = pw_thread_loop_new("test-screen", nullptr);
    s.context = pw_context_new(pw_thread_loop_get_loop(s.loop), nullptr, 0);
    // Starts disarmed; only sendRepeated() arms it, and repeat() disarms it.
    s.repeatTimer = pw_loop_add_timer(
        pw_thread_loop_get_loop(s.loop), [](void* data, std::uint64_t) { static_cast<State*>(data)->repeat(); }, &s);
    // Once the loop runs, callbacks may fire on its thread, so the setup below holds the loop
    // lock.
    pw_thread_loop_start(s.loop);
    pw_thread_loop_lock(s.loop);
    // When this fails, core, registry and stream stay null; show() and movePointer() then only
    // store their values and nodeId() waits until its timeout.
    s.core = pw_context_connect_fd(s.context, fd, nullptr, 0);
    if (s.core) {
        s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
        pw_registry_add_listener(s.registry, &s.registryListener, &kRegistryEvents, &s);
        s.stream = pw_stream_new(s.core, kNodeName,
            pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_NODE_NAME, kNodeName, nullptr));
        pw_stream_add_listener(s.stream, &s.streamListener, &kStreamEvents, &s);
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        spa_rectangle size = SPA_RECTANGLE(std::uint32_t(width), std::uint32_t(height));
        // A rate of 0/1 declares no fixed frame rate: buffers go out only when process is
        // triggered.
        spa_fraction rate = SPA_FRACTION(0, 1);
        const spa_pod* params[1];
        params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format,
            SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(SPA_VIDEO_FORMAT_BGRx),
            SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&rate)));
        // DRIVER lets pw_stream_trigger_process() start a cycle; MAP_BUFFERS makes data.data point
        // at mapped memory that process() can write into.
        pw_stream_connect(s.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    }
    pw_thread_loop_unlock(s.loop);
}

PipeWireTestProducer::~PipeWireTestProducer()
{
    State& s = *m_state;
    // Stopped first so that no callback runs while the objects below are destroyed.
    pw_thread_loop_stop(s.loop);
    if (s.repeatTimer)
        pw_loop_destroy_source(pw_thread_loop_get_loop(s.loop), s.repeatTimer);
    for (pw_proxy* link : s.links) {
        if (link)
            pw_proxy_destroy(link);
    }
    if (s.stream)
        pw_stream_destroy(s.stream);
    if (s.registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(s.registry));
    if (s.core)
        pw_core_disconnect(s.core);
    pw_context_destroy(s.context);
    pw_thread_loop_destroy(s.loop);
}

std::optional<std::uint32_t> PipeWireTestProducer::nodeId(int timeoutMs)
{
    State& s = *m_state;
    pw_thread_loop_lock(s.loop);
    timespec deadline {};
    // The deadline is taken from the loop's clock, timeoutMs from now.
    pw_thread_loop_get_time(s.loop, &deadline, std::int64_t(timeoutMs) * SPA_NSEC_PER_MSEC);
    while (!s.ownNode) {
        // Each signal from a callback rechecks ownNode; a non-zero result means the deadline
        // passed.
        if (pw_thread_loop_timed_wait_full(s.loop, &deadline) != 0)
            break;
    }
    const std::optional<std::uint32_t> node = s.ownNode;
    pw_thread_loop_unlock(s.loop);
    return node;
}

void PipeWireTestProducer::show(std::vector<std::uint8_t> rgba, std::optional<std::pair<int, int>> pointer)
{
    State& s = *m_state;
    // RGBA to BGRx: swaps the first and third bytes and zeroes the padding, so (10, 20, 30, 255)
    // becomes (30, 20, 10, 0); trailing bytes short of a whole pixel stay as they are.
    for (std::size_t at = 0; at + 3 < rgba.size(); at += 4) {
        std::swap(rgba[at], rgba[at + 2]);
        rgba[at + 3] = 0;
    }
    pw_thread_loop_lock(s.loop);
    s.pixels = std::move(rgba);
    s.pointer = pointer;
    s.pointerOnly = false;
    if (s.stream)
        s.sendRepeated();
    pw_thread_loop_unlock(s.loop);
}

void PipeWireTestProducer::movePointer(std::pair<int, int> pointer)
{
    State& s = *m_state;
    pw_thread_loop_lock(s.loop);
    s.pointer = pointer;
    // The stored pixels are kept, but buffers are flagged corrupted until the next show() or
    // active link.
    s.pointerOnly = true;
    if (s.stream)
        s.sendRepeated();
    pw_thread_loop_unlock(s.loop);
}

int PipeWireTestProducer::framesSent() const
{
    pw_thread_loop_lock(m_state->loop);
    const int sent = m_state->sent;
    pw_thread_loop_unlock(m_state->loop);
    return sent;
}

} // namespace sayloft::test
