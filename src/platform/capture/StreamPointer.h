#pragma once

#include "Geometry.h"

#include <cstdint>
#include <optional>

namespace sayloft {

// Where a screen-cast stream last said the pointer is, answered only as a place within the frame
// the stream has agreed on. The cursor metadata comes from another process and is not bound by the
// format: it may come before a format is agreed, name a place off the frame, or stay from a larger
// frame after a new format. Not thread-safe: the stream consumer guards it with its loop's lock.
class StreamPointer
{
public:
    // The place a buffer's cursor metadata names, in stream pixels from the frame's top-left.
    void place(std::int32_t x, std::int32_t y);
    // A format is agreed: frames of `width` × `height` pixels.
    void agree(std::uint32_t width, std::uint32_t height);
    // The format is given up; no frame is agreed until the next one.
    void disagree();

    // The last place, when it lies within the agreed frame; nothing while no format is agreed,
    // before the stream has said, or while its last place lies off the frame (the pointer is on
    // another monitor).
    std::optional<ScreenPoint> inFrame() const;

private:
    struct Place
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    struct Frame
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    std::optional<Place> m_place;
    std::optional<Frame> m_frame;
};

} // namespace sayloft
