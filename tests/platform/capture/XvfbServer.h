#pragma once

#include <string>
#include <sys/types.h>

namespace sayloft::test {

// A private X server (Xvfb) on a free display number for one test process: started by the
// constructor, stopped by the destructor. displayName() is empty when it could not start.
class XvfbServer
{
public:
    // `screen`: width x height x depth of its one screen.
    explicit XvfbServer(const std::string& screen = "1600x1000x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& displayName() const { return m_displayName; }

private:
    pid_t m_pid = -1;
    std::string m_displayName;
};

} // namespace sayloft::test
