#pragma once

#include "capture/ScreenFrameSource.h"

#include <memory>
#include <mutex>

namespace sayloft {

// The screen-cast stream read through libpipewire: a stream consumer on a PipeWire thread loop of
// its own, which negotiates raw video in memory (BGRx, RGBx, BGRA or RGBA, in ordinary or
// file-descriptor memory, no GPU buffers) and the pointer as metadata. Of the buffers the stream
// delivers it holds back only the newest that has pixels and hands the others back at once;
// latestFrame() copies from that one while the loop is locked. Any thread. Owned by the capture's
// composition root, beside its ScreenCastSession.
class PipeWireFrameSource final : public ScreenFrameSource
{
public:
    PipeWireFrameSource();
    ~PipeWireFrameSource() override;

    std::optional<CaptureError> start(int fd, std::uint32_t node) override;
    void stop() override;
    bool waitForFrame(int timeoutMs) override;
    std::optional<ScreenFrame> latestFrame() override;
    std::optional<ScreenPoint> latestPointer() override;
    std::optional<FrameSize> streamingSize() override;
    // A stream carries no place: the desktop's grant says where the monitor is.
    std::optional<MonitorPlace> monitorPlace() override { return std::nullopt; }
    std::string progress() override;

private:
    struct Stream;

    std::mutex m_mutex; // start and stop, against each other and the readers
    std::unique_ptr<Stream> m_stream;
};

} // namespace sayloft
