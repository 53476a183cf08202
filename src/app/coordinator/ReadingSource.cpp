/*
 * Names each reading source for traces and picks the source of one request from the session kind
 * and two flags.
 */
#include "coordinator/ReadingSource.h"

namespace sayloft {

std::string_view toString(ReadingSource source)
{
    switch (source) {
    case ReadingSource::Pointer:
        return "pointer";
    case ReadingSource::Focus:
        return "focus";
    case ReadingSource::Screen:
        return "screen";
    }
    // Reached only for a value outside the enum; gives an empty name.
    return {};
}

ReadingSource readingSource(SessionKind session, bool readFromTextCursor, bool pointerOnActiveWindow)
{
    if (session == SessionKind::Wayland)
        return pointerOnActiveWindow ? ReadingSource::Pointer : ReadingSource::Focus;
    return readFromTextCursor ? ReadingSource::Focus : ReadingSource::Pointer;
}

} // namespace sayloft
