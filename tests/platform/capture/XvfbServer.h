#pragma once

#include "ChildProcess.h"

#include <string>

namespace sayloft::test {

// A private X server (Xvfb) on a free display number for one test process: started by the
// constructor, stopped by the destructor, and never left running by a test process that dies
// (see ChildProcess). Its messages go to the test's "Xvfb" log file. displayName() is empty when
// it could not start.
class XvfbServer
{
public:
    // `screen`: width x height x depth of its one screen.
    explicit XvfbServer(const std::string& screen = "1600x1000x24");
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& displayName() const { return m_displayName; }
    // Points DISPLAY of this process (and of the programs it starts) at the server. When the server
    // did not start, prints "<who>: Xvfb could not start" and returns false.
    bool becomeDisplay(const std::string& who) const;

private:
    ChildProcess m_process;
    std::string m_displayName;
};

} // namespace sayloft::test
