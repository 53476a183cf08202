#pragma once

#include "capture/ScreenFrameSource.h"

#include <mutex>
#include <optional>
#include <string>

namespace sayloft {

// A stream consumer for tests: serves the scripted frame while started (none when it is unset), or
// plays a stream that streams the pointer's place alone, and records how often it was started,
// stopped and copied from. Any thread.
class FakeScreenFrameSource final : public ScreenFrameSource
{
public:
    std::optional<CaptureError> start(int fd, std::uint32_t node) override;
    void stop() override;
    bool waitForFrame(int timeoutMs) override;
    std::optional<ScreenFrame> latestFrame() override;
    std::optional<ScreenPoint> latestPointer() override;
    std::optional<FrameSize> streamingSize() override;
    std::optional<MonitorPlace> monitorPlace() override;
    std::string progress() override;

    void setFrame(std::optional<ScreenFrame> frame);
    void setStartError(std::optional<CaptureError> error);
    // What progress() says while started.
    void setProgress(std::string progress);
    // What streamingSize() says while started: a stream that streams, with or without a frame.
    void setStreamingSize(std::optional<FrameSize> size);
    // The pointer's place while started and no frame is set, as buffers without pixels bring it.
    void setPointerAlone(std::optional<ScreenPoint> pointer);
    // What monitorPlace() says while started: a source that learns the monitor with each frame.
    void setMonitorPlace(std::optional<MonitorPlace> place);

    bool isStarted() const;
    int startCalls() const;
    int copies() const; // latestFrame() calls that returned a frame

private:
    mutable std::mutex m_mutex;
    std::optional<ScreenFrame> m_frame;
    std::optional<CaptureError> m_startError;
    std::string m_progress;
    std::optional<FrameSize> m_streamingSize;
    std::optional<ScreenPoint> m_pointerAlone;
    std::optional<MonitorPlace> m_monitorPlace;
    bool m_started = false;
    int m_startCalls = 0;
    int m_copies = 0;
};

} // namespace sayloft
