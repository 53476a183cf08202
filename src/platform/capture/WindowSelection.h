#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>

namespace sayloft {

// The text that a window shows highlighted, as the window system hands it to other programs: for
// programs that show no text to accessibility (a terminal), whose highlight is known only this way.
// On X11 it is the PRIMARY selection. Owned by the application's composition root; main thread.
class WindowSelection
{
public:
    WindowSelection() = default;
    virtual ~WindowSelection() = default;
    WindowSelection(const WindowSelection&) = delete;
    WindowSelection& operator=(const WindowSelection&) = delete;

    // The selected text (UTF-16) when the selection belongs to the top-level window `window` (a
    // number of the window list: the selection's owner is that window or one inside it) or to
    // another window of process `pid`. Nothing when no program or another program owns the
    // selection, when the owner hands over no text or takes longer than half a second to, and
    // without a display. The waiting happens off the calling thread.
    virtual QCoro::Task<std::optional<std::u16string>> selectedText(std::uint32_t window, std::int32_t pid) = 0;
};

} // namespace sayloft
