#pragma once

#include "capture/RgbaImage.h"
#include "capture/WindowCapture.h"

#include <cstdint>
#include <optional>
#include <string>

namespace sayloft {

// The latest picture of one monitor as a screen-cast stream delivers it: its pixels, and where the
// compositor draws the pointer in them (stream pixels from the top-left), when the stream says.
struct ScreenFrame
{
    RgbaImage image;
    std::optional<ScreenPoint> pointer;

    bool operator==(const ScreenFrame&) const = default;
};

// The size of a stream's frames, in pixels.
struct FrameSize
{
    int width = 0;
    int height = 0;

    bool operator==(const FrameSize&) const = default;
};

// Where the monitor of the newest frame or pointer lies, for a source that learns it with each
// (a compositor's own copy follows every change of the monitor's scale, mode or position).
struct MonitorPlace
{
    ScreenRect area; // in global points
    FrameSize size; // the frame's, in pixels

    bool operator==(const MonitorPlace&) const = default;
};

// The consumer of one screen-cast video stream. It keeps only the newest frame the stream
// delivered (and the newest pointer place) and copies it out only when asked, so an idle screen
// costs no copying. Frames stay in memory; nothing of them reaches a file. Every call may come from
// any thread; the backend serialises them. Owned by ScreenCastSession.
class ScreenFrameSource
{
public:
    ScreenFrameSource() = default;
    virtual ~ScreenFrameSource() = default;
    ScreenFrameSource(const ScreenFrameSource&) = delete;
    ScreenFrameSource& operator=(const ScreenFrameSource&) = delete;

    // Starts consuming stream node `node` of the remote reached through `fd`, which this object
    // owns from now on (it is closed even on failure). Returns without waiting for a frame;
    // CaptureFailed when the remote cannot be reached.
    virtual std::optional<CaptureError> start(int fd, std::uint32_t node) = 0;
    // Stops consuming and lets the frames go; nothing happens when not started.
    virtual void stop() = 0;
    // Whether a frame has arrived since start(), waiting up to `timeoutMs` for the first.
    virtual bool waitForFrame(int timeoutMs) = 0;
    // A copy of the newest frame; nothing before the first frame or when not started.
    virtual std::optional<ScreenFrame> latestFrame() = 0;
    // The newest pointer place alone, in stream pixels, without copying a frame; nothing while the
    // pointer is not on this monitor, before the stream says, or when not started.
    virtual std::optional<ScreenPoint> latestPointer() = 0;
    // The frames' size once the stream has agreed on a format and while it is streaming; nothing
    // before, after it failed or ended, or when not started. A stream can stream without having sent
    // a picture: some desktops send one only when they repaint the monitor, and between two
    // pictures buffers with the pointer's place alone.
    virtual std::optional<FrameSize> streamingSize() = 0;
    // The monitor as the newest frame or pointer place showed it, where the source learns it with
    // each; nothing where only the desktop's grant says (a stream), or when not started.
    virtual std::optional<MonitorPlace> monitorPlace() = 0;
    // How far the stream got since start(), for the log: one short lower-case line that says
    // whether a format was agreed, how many buffers came and how many had pixels, whether they
    // carry the pointer's place, or why the stream failed; empty when not started.
    virtual std::string progress() = 0;
};

} // namespace sayloft
