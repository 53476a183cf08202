#pragma once

#include "Logger.h"

namespace sayloft {

// Writes to the system log (journald picks syslog up) as "[category] message" under the ident
// "com.sayloft.app"; optionally mirrors lines to standard error: a terminal that started the
// program shows only what the user should act on (errors), and every line when asked for detail.
class SyslogLogger final : public Logger
{
public:
    enum class Mirror { None, Errors, Everything };

    explicit SyslogLogger(Mirror mirror = Mirror::None);
    ~SyslogLogger() override;

    void log(std::string_view category, LogLevel level, std::string_view message) override;

private:
    Mirror m_mirror;
};

} // namespace sayloft
