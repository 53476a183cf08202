#include "PrivateBus.h"

#include <fstream>

namespace sayloft::test {

PrivateBus::PrivateBus()
{
    const std::filesystem::path config = m_folder.path() / "bus.conf";
    {
        std::ofstream out(config);
        out << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir="
            << m_folder.path().string()
            << "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n";
    }
    ChildProcess::Options options;
    options.arguments = { "--nofork", "--print-address=1", "--config-file=" + config.string() };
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
