#include "PrivateBus.h"

namespace sayloft::test {

PrivateBus::PrivateBus()
{
    ChildProcess::Options options;
    // The tests' bus configuration, listening in a folder of this bus's own.
    options.arguments = { "--nofork", "--print-address=1", std::string("--config-file=") + SAYLOFT_SESSION_BUS_CONFIG,
        "--address=unix:dir=" + m_folder.path().string() };
    options.readsOutput = true;
    m_daemon = std::make_unique<ChildProcess>("dbus-daemon", std::move(options));
    if (!m_daemon->error().empty())
        return;
    if (const std::optional<std::string> line = m_daemon->readLine(10000))
        m_address = *line;
}

PrivateBus::~PrivateBus()
{
    if (m_daemon)
        m_daemon->stop();
}

} // namespace sayloft::test
