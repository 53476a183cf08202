#include "SyslogLogger.h"

#include <cstdio>
#include <string>
#include <syslog.h>

namespace sayloft {

namespace {
constexpr const char* kIdent = "com.sayloft.app";

int priority(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return LOG_DEBUG;
    case LogLevel::Info:
        return LOG_INFO;
    case LogLevel::Default:
        return LOG_NOTICE;
    case LogLevel::Error:
        return LOG_ERR;
    }
    return LOG_NOTICE;
}
} // namespace

SyslogLogger::SyslogLogger(Mirror mirror)
    : m_mirror(mirror)
{
    openlog(kIdent, LOG_PID, LOG_USER);
}

SyslogLogger::~SyslogLogger()
{
    closelog();
}

void SyslogLogger::log(std::string_view category, LogLevel level, std::string_view message)
{
    const std::string line = "[" + std::string(category) + "] " + std::string(message);
    // The line is passed as an argument, never as the format, so a "%" in it is printed as is.
    syslog(priority(level), "%s", line.c_str());
    if (m_mirror == Mirror::Everything || (m_mirror == Mirror::Errors && level == LogLevel::Error)) {
        std::fprintf(stderr, "%s %s\n", kIdent, line.c_str());
    }
}

} // namespace sayloft
