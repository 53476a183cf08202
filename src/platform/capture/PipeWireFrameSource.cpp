/*
 * Consumes a screen-cast PipeWire stream on a thread loop of its own and turns its newest buffer
 * into an RGBA frame on demand. start() builds loop, context, core and stream around the portal's
 * descriptor and node, offering four 32-bit formats. The stream's callbacks, run on the loop's
 * thread with the loop locked, record state, accept the agreed format, ask for cursor metadata and
 * keep only the newest buffer with pixels while handing the rest back. Public methods take the
 * object's mutex and then the loop lock; stop() and destruction tear everything down in reverse
 * order.
 */
#include "capture/PipeWireFrameSource.h"

#include "capture/StreamPointer.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace sayloft {
namespace {

// Bounds both the size range offered in start() and any format accepted in formatChanged().
constexpr std::uint32_t kMaxSide = 16384; // larger than any monitor's side
// Room for a pointer image beside its place, which desktops send whether asked or not, and some
// insist on a fixed room for (GNOME 43: 384 × 384 pixels). Were the room offered here smaller than
// the desktop's, the two would agree on no pointer metadata at all: frames would come, but never
// the pointer's place.
constexpr std::uint32_t kCursorBitmapSide = 1024;

constexpr int cursorMetaSize(std::uint32_t side)
{
    // Bytes of one cursor meta: its header, the bitmap header and a square image of 4 bytes per
    // pixel. Example: side 64 gives the two headers plus 16384 bytes.
    return int(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + side * side * 4);
}

// Whether the red byte comes third in each pixel, and whether the fourth byte is no alpha.
bool isBgr(spa_video_format format)
{
    return format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_BGRA;
}

bool hasNoAlpha(spa_video_format format)
{
    return format == SPA_VIDEO_FORMAT_BGRx || format == SPA_VIDEO_FORMAT_RGBx;
}

// The formats negotiated here, by the names PipeWire's own tools give them.
const char* formatName(spa_video_format format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
        return "BGRx";
    case SPA_VIDEO_FORMAT_RGBx:
        return "RGBx";
    case SPA_VIDEO_FORMAT_BGRA:
        return "BGRA";
    case SPA_VIDEO_FORMAT_RGBA:
        return "RGBA";
    default:
        return "other";
    }
}

// Everything of one started stream; its callbacks run on the loop's thread with the loop locked.
struct PipeWireStream
{
    // All five handles are owned here and released in the destructor in reverse order of creation.
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_stream* stream = nullptr;
    spa_hook coreListener {};
    spa_hook streamListener {};
    spa_video_info_raw format {};
    // Cleared on every format change; set only for one of the four handled formats with both sides
    // in 1..kMaxSide.
    bool negotiated = false;
    bool failed = false;
    std::string failure; // PipeWire's reason, when it gave one
    pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;
    int buffers = 0; // delivered since the start
    int buffersWithPixels = 0;
    int buffersWithPointer = 0; // that carried cursor metadata, valid or not
    // At most one buffer is held; an older one is queued back as soon as a newer one with pixels
    // arrives, and onRemoveBuffer() forgets it if PipeWire takes it away.
    pw_buffer* newest = nullptr; // held back from the stream until a newer one comes
    StreamPointer pointer; // answered only within the agreed frame

    PipeWireStream() = default;
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;
    ~PipeWireStream()
    {
        // The loop thread stops first, so no callback can run while the stream and core are torn
        // down.
        if (loop)
            pw_thread_loop_stop(loop);
        if (stream) {
            // A held buffer goes back to the stream before the stream is destroyed.
            if (newest)
                pw_stream_queue_buffer(stream, newest);
            pw_stream_destroy(stream);
        }
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }

    void fail(const char* reason)
    {
        failed = true;
        // Only the first reason is kept, so a later state change cannot overwrite the error that
        // caused it.
        if (reason && failure.empty())
            failure = reason;
        // Wakes a waitForFrame() blocked on the loop so it can give up.
        pw_thread_loop_signal(loop, false);
    }

    // See ScreenFrameSource::progress(); the loop is locked.
    std::string progress() const
    {
        if (failed)
            return "failed" + (failure.empty() ? std::string() : ": " + failure);
        // Example of a healthy line: "streaming, format 1920x1080 BGRx, 12 buffers, 10 with
        // pixels".
        std::string line = pw_stream_state_as_string(state);
        if (!negotiated)
            return line + ", no format agreed";
        line += ", format " + std::to_string(format.size.width) + "x" + std::to_string(format.size.height) + " "
            + formatName(format.format) + ", " + std::to_string(buffers) + " buffers, "
            + std::to_string(buffersWithPixels) + " with pixels";
        // Buffers came but none carried cursor meta, a sign that the two sides agreed on no
        // pointer metadata.
        if (buffers > 0 && buffersWithPointer == 0)
            line += ", no pointer metadata";
        return line;
    }

    void notePointer(spa_buffer* buffer)
    {
        const auto* cursor = static_cast<const spa_meta_cursor*>(
            spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
        // Counted even when the meta is invalid, to tell apart a stream without cursor meta from
        // one whose pointer simply has not moved.
        if (cursor)
            ++buffersWithPointer;
        // An id of 0 brings no news of the pointer: the last place stands.
        if (!cursor || !spa_meta_cursor_is_valid(cursor))
            return;
        // A place off the frame says the pointer is on another monitor.
        pointer.place(cursor->position.x, cursor->position.y);
    }

    static bool hasPixels(const pw_buffer* buffer)
    {
        const spa_buffer* b = buffer->buffer;
        // Only the first data plane is looked at; without mapped memory, without a chunk, or with
        // an empty or corrupted chunk, the buffer brings nothing to copy.
        if (b->n_datas < 1 || !b->datas[0].data || !b->datas[0].chunk)
            return false;
        const spa_chunk* chunk = b->datas[0].chunk;
        return chunk->size > 0 && (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0;
    }

    void process()
    {
        bool fresh = false;
        // Drains every queued buffer on each call, so the one held afterwards is the last with
        // pixels.
        while (pw_buffer* buffer = pw_stream_dequeue_buffer(stream)) {
            ++buffers;
            notePointer(buffer->buffer);
            // Buffers before a format is agreed, or without pixels, have still updated the pointer
            // above and go straight back to the stream.
            if (!negotiated || !hasPixels(buffer)) {
                pw_stream_queue_buffer(stream, buffer);
                continue;
            }
            ++buffersWithPixels;
            // The previously held buffer returns to PipeWire for reuse, keeping the hold to one.
            if (newest)
                pw_stream_queue_buffer(stream, newest);
            newest = buffer;
            fresh = true;
        }
        // Signals only when a new frame was kept, waking waitForFrame().
        if (fresh)
            pw_thread_loop_signal(loop, false);
    }

    void formatChanged(const spa_pod* param)
    {
        // A held buffer belongs to the old format, so it is handed back before anything else.
        if (newest) {
            pw_stream_queue_buffer(stream, newest);
            newest = nullptr;
        }
        negotiated = false;
        // The pointer's place matches no frame until a new size is agreed.
        pointer.disagree();
        spa_video_info_raw info {};
        std::uint32_t mediaType = 0;
        std::uint32_t mediaSubtype = 0;
        // A cleared or unparsable format leaves the stream unnegotiated; process() then returns
        // every buffer unused.
        if (!param || spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
            || mediaSubtype != SPA_MEDIA_SUBTYPE_raw || spa_format_video_raw_parse(param, &info) < 0)
            return;
        const bool known = info.format == SPA_VIDEO_FORMAT_BGRx || info.format == SPA_VIDEO_FORMAT_RGBx
            || info.format == SPA_VIDEO_FORMAT_BGRA || info.format == SPA_VIDEO_FORMAT_RGBA;
        if (!known || info.size.width == 0 || info.size.height == 0 || info.size.width > kMaxSide
            || info.size.height > kMaxSide)
            return;
        format = info;
        negotiated = true;
        pointer.agree(info.size.width, info.size.height);

        // Answers the agreed format with buffer and meta params: memory the stream can map, either
        // MemPtr or MemFd, and room for cursor metadata from a 1-pixel bitmap up to
        // kCursorBitmapSide, preferring 64.
        std::uint8_t storage[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
        const spa_pod* params[2];
        params[0] = static_cast<const spa_pod*>(
            spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers,
                SPA_PARAM_BUFFERS_dataType, SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
        params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_ParamMeta,
            SPA_PARAM_Meta, SPA_PARAM_META_type, SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(cursorMetaSize(64), cursorMetaSize(1), cursorMetaSize(kCursorBitmapSide))));
        pw_stream_update_params(stream, params, 2);
    }

    // The newest frame as RGBA; the loop is locked.
    std::optional<ScreenFrame> copyNewest() const
    {
        if (!newest || !negotiated)
            return std::nullopt;
        const spa_data& data = newest->buffer->datas[0];
        const std::uint32_t width = format.size.width;
        const std::uint32_t height = format.size.height;
        const std::size_t row = std::size_t(width) * 4;
        // A stride of zero or less is taken as rows packed back to back.
        const std::size_t stride = data.chunk->stride > 0 ? std::size_t(data.chunk->stride) : row;
        // The offset is taken modulo maxsize, which the max keeps from being zero.
        const std::size_t offset = data.chunk->offset % std::max<std::uint32_t>(data.maxsize, 1);
        // Rejects a buffer whose last row would run past its memory or whose rows overlap.
        // Example: 1920 wide gives rows of 7680 bytes; with stride 7680, offset 0 and height 1080
        // the frame needs 7680 × 1079 + 7680 = 8294400 bytes of maxsize.
        if (stride < row || offset + stride * (height - 1) + row > data.maxsize)
            return std::nullopt;
        const auto* source = static_cast<const std::uint8_t*>(data.data) + offset;
        ScreenFrame frame;
        frame.image.width = int(width);
        frame.image.height = int(height);
        frame.image.bytes.resize(row * height);
        const bool bgr = isBgr(format.format);
        const bool opaque = hasNoAlpha(format.format);
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* in = source + stride * y;
            std::uint8_t* out = frame.image.bytes.data() + row * y;
            std::memcpy(out, in, row);
            // RGBA rows stay as copied; BGR formats swap red and blue, and the x formats force
            // alpha to opaque.
            if (!bgr && !opaque)
                continue;
            for (std::uint32_t x = 0; x < width; ++x, out += 4) {
                if (bgr)
                    std::swap(out[0], out[2]);
                if (opaque)
                    out[3] = 255;
            }
        }
        // Read under the same loop lock as the pixels, so no callback moves the pointer in
        // between.
        frame.pointer = pointer.inFrame();
        return frame;
    }
};

void onProcess(void* data)
{
    // The user data is the PipeWireStream that start() registered with both listeners.
    static_cast<PipeWireStream*>(data)->process();
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    if (id == SPA_PARAM_Format)
        static_cast<PipeWireStream*>(data)->formatChanged(param);
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* stream = static_cast<PipeWireStream*>(data);
    stream->state = state;
    // An unconnected state counts as failure too, so a waiter wakes when the stream drops.
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        stream->fail(error ? error : pw_stream_state_as_string(state));
}

void onRemoveBuffer(void* data, pw_buffer* buffer)
{
    auto* stream = static_cast<PipeWireStream*>(data);
    // PipeWire is taking this buffer away; forgetting it keeps copyNewest() and the destructor off
    // memory the stream no longer gives out.
    if (stream->newest == buffer)
        stream->newest = nullptr;
}

void onCoreError(void* data, std::uint32_t id, int, int, const char* message)
{
    // Only an error on the core object itself ends the stream; errors about other ids are ignored.
    if (id == PW_ID_CORE)
        static_cast<PipeWireStream*>(data)->fail(message);
}

pw_stream_events streamEvents()
{
    pw_stream_events events {};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.remove_buffer = onRemoveBuffer;
    events.process = onProcess;
    return events;
}

pw_core_events coreEvents()
{
    pw_core_events events {};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = onCoreError;
    return events;
}

// Built once at namespace scope, since the listeners keep pointers to these tables for the
// stream's whole life.
const pw_stream_events kStreamEvents = streamEvents();
const pw_core_events kCoreEvents = coreEvents();

} // namespace

struct PipeWireFrameSource::Stream : PipeWireStream
{
};

PipeWireFrameSource::PipeWireFrameSource()
{
    // PipeWire must be initialised before any loop or context is made here.
    pw_init(nullptr, nullptr);
}

PipeWireFrameSource::~PipeWireFrameSource()
{
    stop();
}

std::optional<CaptureError> PipeWireFrameSource::start(int fd, std::uint32_t node)
{
    const std::lock_guard lock(m_mutex);
    // Any earlier stream is torn down first, so a restart never runs two loops at once.
    m_stream.reset();
    auto stream = std::make_unique<Stream>();
    stream->loop = pw_thread_loop_new("sayloft-screencast", nullptr);
    if (!stream->loop) {
        // Before the core exists the descriptor still belongs to this method, so it is closed
        // here; the half-built stream is destroyed as `stream` goes out of scope.
        if (fd >= 0)
            ::close(fd);
        return CaptureError::CaptureFailed;
    }
    stream->context = pw_context_new(pw_thread_loop_get_loop(stream->loop), nullptr, 0);
    if (!stream->context || pw_thread_loop_start(stream->loop) < 0) {
        if (fd >= 0)
            ::close(fd);
        return CaptureError::CaptureFailed;
    }
    pw_thread_loop_lock(stream->loop);
    // The core owns the descriptor from here, and closes it when it disconnects or fails to connect.
    stream->core = fd >= 0 ? pw_context_connect_fd(stream->context, fd, nullptr, 0) : nullptr;
    // From here a failure only unlocks: the core has taken the descriptor, and destroying `stream`
    // stops the loop and disconnects the core.
    if (!stream->core) {
        pw_thread_loop_unlock(stream->loop);
        return CaptureError::CaptureFailed;
    }
    // Both listeners get the base pointer, because the callbacks cast their data back to
    // PipeWireStream.
    pw_core_add_listener(stream->core, &stream->coreListener, &kCoreEvents, static_cast<PipeWireStream*>(stream.get()));
    // The node is named by its id, in pw_stream_connect() below, as the portal hands it over: the
    // session manager reads "target.object" as a node's name or serial, never as an id, and finds
    // no node by the id there ("no node available").
    stream->stream = pw_stream_new(stream->core, "sayloft-screencast",
        pw_properties_new(
            PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    if (!stream->stream) {
        pw_thread_loop_unlock(stream->loop);
        return CaptureError::CaptureFailed;
    }
    pw_stream_add_listener(
        stream->stream, &stream->streamListener, &kStreamEvents, static_cast<PipeWireStream*>(stream.get()));

    std::uint8_t storage[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(storage, sizeof(storage));
    // Offers any size up to kMaxSide a side, preferring 1920 × 1080, and any rate from 0/1 up to
    // 360/1.
    spa_rectangle defaultSize = SPA_RECTANGLE(1920, 1080);
    spa_rectangle minSize = SPA_RECTANGLE(1, 1);
    spa_rectangle maxSize = SPA_RECTANGLE(kMaxSide, kMaxSide);
    spa_fraction defaultRate = SPA_FRACTION(0, 1);
    spa_fraction minRate = SPA_FRACTION(0, 1);
    spa_fraction maxRate = SPA_FRACTION(360, 1);
    const spa_pod* params[1];
    // The first id of an enum choice is its default, which is why BGRx appears twice among the
    // five.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(&builder, SPA_TYPE_OBJECT_Format,
        SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_RGBx,
            SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    // MAP_BUFFERS has PipeWire map each buffer's memory, which hasPixels() and copyNewest() read
    // through datas[0].data.
    const int connected = pw_stream_connect(stream->stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(stream->loop);
    // The stream is kept only once connected; on failure it is destroyed on return.
    if (connected < 0)
        return CaptureError::CaptureFailed;
    m_stream = std::move(stream);
    return std::nullopt;
}

void PipeWireFrameSource::stop()
{
    const std::lock_guard lock(m_mutex);
    m_stream.reset();
}

bool PipeWireFrameSource::waitForFrame(int timeoutMs)
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return false;
    Stream& stream = *m_stream;
    pw_thread_loop_lock(stream.loop);
    timespec deadline {};
    // The deadline is absolute on the loop's clock, so wake-ups without news do not stretch the
    // wait.
    pw_thread_loop_get_time(stream.loop, &deadline, std::int64_t(timeoutMs) * SPA_NSEC_PER_MSEC);
    // Ends once a frame is held, the stream fails or the deadline passes; a frame held from before
    // returns at once.
    while (!stream.newest && !stream.failed) {
        if (pw_thread_loop_timed_wait_full(stream.loop, &deadline) != 0)
            break;
    }
    // A stream that failed with no frame answers false; one holding a frame from before its
    // failure still answers true.
    const bool arrived = stream.newest != nullptr;
    pw_thread_loop_unlock(stream.loop);
    return arrived;
}

std::optional<ScreenFrame> PipeWireFrameSource::latestFrame()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return std::nullopt;
    pw_thread_loop_lock(m_stream->loop);
    std::optional<ScreenFrame> frame = m_stream->copyNewest();
    pw_thread_loop_unlock(m_stream->loop);
    return frame;
}

std::string PipeWireFrameSource::progress()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return {};
    pw_thread_loop_lock(m_stream->loop);
    std::string line = m_stream->progress();
    pw_thread_loop_unlock(m_stream->loop);
    return line;
}

std::optional<FrameSize> PipeWireFrameSource::streamingSize()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return std::nullopt;
    pw_thread_loop_lock(m_stream->loop);
    const Stream& stream = *m_stream;
    std::optional<FrameSize> size;
    // Only a streaming, unfailed stream with an agreed format reports a size, whether or not a
    // frame has arrived yet.
    if (stream.negotiated && !stream.failed && stream.state == PW_STREAM_STATE_STREAMING)
        size = FrameSize { int(stream.format.size.width), int(stream.format.size.height) };
    pw_thread_loop_unlock(m_stream->loop);
    return size;
}

std::optional<ScreenPoint> PipeWireFrameSource::latestPointer()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stream)
        return std::nullopt;
    pw_thread_loop_lock(m_stream->loop);
    // Nothing when the pointer is off the agreed frame or no format is agreed, as StreamPointer
    // answers only within it.
    const std::optional<ScreenPoint> pointer = m_stream->pointer.inFrame();
    pw_thread_loop_unlock(m_stream->loop);
    return pointer;
}

} // namespace sayloft
