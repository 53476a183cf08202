#include "XvfbServer.h"

#include <cstdio>
#include <cstdlib>

namespace sayloft::test {

namespace {

ChildProcess::Options serverOptions(const std::string& screen)
{
    ChildProcess::Options options;
    // -displayfd 1: the server picks a free display and writes its number to standard output
    // once it accepts connections.
    options.arguments = { "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset" };
    options.readsOutput = true;
    return options;
}

} // namespace

XvfbServer::XvfbServer(const std::string& screen)
    : m_process("Xvfb", serverOptions(screen))
{
    constexpr int kStartMs = 10000;
    if (const auto number = m_process.readLine(kStartMs); number && !number->empty()) {
        m_displayName = ":" + *number;
    }
}

XvfbServer::~XvfbServer() = default;

bool XvfbServer::becomeDisplay(const std::string& who) const
{
    if (m_displayName.empty()) {
        std::fprintf(stderr, "%s: Xvfb could not start\n", who.c_str());
        return false;
    }
    setenv("DISPLAY", m_displayName.c_str(), 1);
    return true;
}

} // namespace sayloft::test
