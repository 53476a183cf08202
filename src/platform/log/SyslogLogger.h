#pragma once

#include "Logger.h"

namespace sayloft {

// Writes to the system log (journald picks syslog up) as "[category] message" under the ident
// "com.sayloft.app"; optionally mirrors each line to standard error.
class SyslogLogger final : public Logger
{
public:
    enum class Mirror { None, StandardError };

    explicit SyslogLogger(Mirror mirror = Mirror::None);
    ~SyslogLogger() override;

    void log(std::string_view category, LogLevel level, std::string_view message) override;

private:
    Mirror m_mirror;
};

} // namespace sayloft
