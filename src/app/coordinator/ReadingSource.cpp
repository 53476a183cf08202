#include "coordinator/ReadingSource.h"

namespace sayloft {

std::string_view toString(ReadingSource source)
{
    return source == ReadingSource::Pointer ? "pointer" : "focus";
}

ReadingSource readingSource(SessionKind session, bool readFromTextCursor, bool pointerOnActiveWindow)
{
    if (session == SessionKind::Wayland)
        return pointerOnActiveWindow ? ReadingSource::Pointer : ReadingSource::Focus;
    return readFromTextCursor ? ReadingSource::Focus : ReadingSource::Pointer;
}

} // namespace sayloft
