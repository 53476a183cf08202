/*
 * Serves scripted stream state to tests behind one mutex. start() counts every call and either
 * returns the scripted error or marks the source started; each query then answers its scripted
 * value only while started and nothing otherwise, so a stopped source looks like no stream at all.
 * Setters take effect at once, started or not, and stop() keeps everything scripted for the next
 * start.
 */
#include "capture/FakeScreenFrameSource.h"

namespace sayloft {

std::optional<CaptureError> FakeScreenFrameSource::start(int, std::uint32_t)
{
    const std::lock_guard lock(m_mutex);
    ++m_startCalls;
    // A failing start still counts in startCalls() and leaves the started flag as it was.
    if (m_startError)
        return m_startError;
    m_started = true;
    return std::nullopt;
}

void FakeScreenFrameSource::stop()
{
    const std::lock_guard lock(m_mutex);
    m_started = false;
}

bool FakeScreenFrameSource::waitForFrame(int)
{
    const std::lock_guard lock(m_mutex);
    // Answers at once and ignores the timeout: a frame has arrived exactly when one is scripted
    // and the source is started.
    return m_started && m_frame.has_value();
}

std::optional<ScreenFrame> FakeScreenFrameSource::latestFrame()
{
    const std::lock_guard lock(m_mutex);
    if (!m_started || !m_frame)
        return std::nullopt;
    // Counted only when a frame is actually handed out.
    ++m_copies;
    return m_frame;
}

std::optional<ScreenPoint> FakeScreenFrameSource::latestPointer()
{
    const std::lock_guard lock(m_mutex);
    if (!m_started)
        return std::nullopt;
    // A scripted frame's own pointer takes precedence, even when that pointer is empty; the
    // pointer set alone shows only while no frame is set.
    return m_frame ? m_frame->pointer : m_pointerAlone;
}

std::optional<FrameSize> FakeScreenFrameSource::streamingSize()
{
    const std::lock_guard lock(m_mutex);
    return m_started ? m_streamingSize : std::nullopt;
}

void FakeScreenFrameSource::setStreamingSize(std::optional<FrameSize> size)
{
    const std::lock_guard lock(m_mutex);
    m_streamingSize = size;
}

std::optional<MonitorPlace> FakeScreenFrameSource::monitorPlace()
{
    const std::lock_guard lock(m_mutex);
    return m_started ? m_monitorPlace : std::nullopt;
}

void FakeScreenFrameSource::setMonitorPlace(std::optional<MonitorPlace> place)
{
    const std::lock_guard lock(m_mutex);
    m_monitorPlace = place;
}

void FakeScreenFrameSource::setPointerAlone(std::optional<ScreenPoint> pointer)
{
    const std::lock_guard lock(m_mutex);
    m_pointerAlone = pointer;
}

std::string FakeScreenFrameSource::progress()
{
    const std::lock_guard lock(m_mutex);
    return m_started ? m_progress : std::string();
}

void FakeScreenFrameSource::setProgress(std::string progress)
{
    const std::lock_guard lock(m_mutex);
    m_progress = std::move(progress);
}

void FakeScreenFrameSource::setFrame(std::optional<ScreenFrame> frame)
{
    const std::lock_guard lock(m_mutex);
    m_frame = std::move(frame);
}

void FakeScreenFrameSource::setStartError(std::optional<CaptureError> error)
{
    const std::lock_guard lock(m_mutex);
    m_startError = error;
}

bool FakeScreenFrameSource::isStarted() const
{
    const std::lock_guard lock(m_mutex);
    return m_started;
}

int FakeScreenFrameSource::startCalls() const
{
    const std::lock_guard lock(m_mutex);
    return m_startCalls;
}

int FakeScreenFrameSource::copies() const
{
    const std::lock_guard lock(m_mutex);
    return m_copies;
}

} // namespace sayloft
