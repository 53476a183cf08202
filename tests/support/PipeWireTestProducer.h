#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace sayloft::test {

// A screen-cast stream for tests, as a compositor would offer it: a PipeWire video source of
// `width` × `height` BGRx frames in shared memory that drives its own graph, with the pointer as
// cursor metadata, whose room (a pointer image of `cursorSide` × `cursorSide` pixels beside the
// place) it insists on, as GNOME does with 384. With no session manager on the test's daemon it also links every video
// capture stream that appears to itself. Runs on a PipeWire thread loop of its own; the calls may come from any one
// thread.
class PipeWireTestProducer
{
public:
    static constexpr int kDefaultCursorSide = 64;

    // Connects through `fd` (a connection to the daemon, owned from now on).
    PipeWireTestProducer(int fd, int width, int height, int cursorSide = kDefaultCursorSide);
    ~PipeWireTestProducer();
    PipeWireTestProducer(const PipeWireTestProducer&) = delete;
    PipeWireTestProducer& operator=(const PipeWireTestProducer&) = delete;

    // The stream's node id once the daemon knows it (waiting up to `timeoutMs`); nothing before.
    std::optional<std::uint32_t> nodeId(int timeoutMs);
    // Until the first show(), the stream sends only the pointer's place (off the monitor until
    // movePointer()), in buffers without pixels, as KWin does for a monitor it has not repainted.
    // Shows `rgba` (width × height × 4 bytes, red first) with the pointer at `pointer` (stream
    // pixels; nothing: the pointer is not on this monitor), sent now and with every later frame.
    void show(std::vector<std::uint8_t> rgba, std::optional<std::pair<int, int>> pointer);
    // Moves the pointer alone: buffers without pixels that carry only the cursor metadata, until the
    // next show() or a new capture stream, which gets the picture as a compositor repaints for it.
    void movePointer(std::pair<int, int> pointer);
    // Buffers sent with pixels so far.
    int framesSent() const;

    // What the loop's callbacks share; defined with them.
    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace sayloft::test
