#pragma once

#include "capture/WindowSelection.h"

#include <QThreadPool>

#include <memory>
#include <mutex>
#include <string>

namespace sayloft {

// The PRIMARY selection of an X11 server, read through a connection of its own (opened on first use
// and again after it was lost) and a hidden window that receives the owner's answer. The owner is
// asked on a worker thread of this object's own, so a slow owner never holds up the caller; the
// destructor waits for a request that is still running.
class X11WindowSelection final : public WindowSelection
{
public:
    // `displayName` as in $DISPLAY; empty means the environment's display.
    explicit X11WindowSelection(std::string displayName = {});
    ~X11WindowSelection() override;

    QCoro::Task<std::optional<std::u16string>> selectedText(std::uint32_t window, std::int32_t pid) override;

private:
    struct Connection;
    // Worker thread: the whole request, blocking for up to the owner's allowance.
    std::optional<std::u16string> read(std::uint32_t window, std::int32_t pid);
    Connection* connection();

    std::string m_displayName;
    std::mutex m_mutex;
    std::unique_ptr<Connection> m_connection;
    QThreadPool m_pool;
};

} // namespace sayloft
