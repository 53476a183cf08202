#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace sayloft::test {

// A session bus of one test's own: a dbus-daemon with the tests' bus configuration, which starts
// no service installed on the machine, only the accessibility bus (and its settings store), so a call to another name
// nobody holds fails at once and never starts an installed service (a desktop portal, say) in the test's place. The
// constructor waits (at most 10 s) until it listens; the destructor stops it. Create and use it on one thread.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address clients connect to ("unix:path=..."); empty when the bus did not start.
    const std::string& address() const { return m_address; }

private:
    TempDir m_folder;
    std::unique_ptr<ChildProcess> m_daemon;
    std::string m_address;
};

} // namespace sayloft::test
