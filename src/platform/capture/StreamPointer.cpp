#include "capture/StreamPointer.h"

namespace sayloft {

void StreamPointer::place(std::int32_t x, std::int32_t y)
{
    m_place = Place { x, y };
}

void StreamPointer::agree(std::uint32_t width, std::uint32_t height)
{
    m_frame = Frame { width, height };
}

void StreamPointer::disagree()
{
    m_frame.reset();
}

std::optional<ScreenPoint> StreamPointer::inFrame() const
{
    if (!m_place || !m_frame || m_place->x < 0 || m_place->y < 0 || std::uint32_t(m_place->x) >= m_frame->width
        || std::uint32_t(m_place->y) >= m_frame->height)
        return std::nullopt;
    return ScreenPoint { double(m_place->x), double(m_place->y) };
}

} // namespace sayloft
