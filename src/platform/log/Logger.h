#pragma once

#include <string>
#include <string_view>

namespace sayloft {

enum class LogLevel { Debug, Info, Default, Error };
std::string_view toString(LogLevel level);

// The program's log: one short line per event under a category ("app", "ax", "reading", "ocr",
// "elevenlabs", "feedback") of the "com.sayloft.app" subsystem. Lines are lower-case
// "area: detail" texts. Read text reaches a log only when the developer switch allows it, and
// secrets never; callers are responsible for that. Safe to call from any thread.
class Logger
{
public:
    Logger() = default;
    virtual ~Logger() = default;
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    virtual void log(std::string_view category, LogLevel level, std::string_view message) = 0;

    void info(std::string_view category, std::string_view message) { log(category, LogLevel::Info, message); }
    void notice(std::string_view category, std::string_view message) { log(category, LogLevel::Default, message); }
    void error(std::string_view category, std::string_view message) { log(category, LogLevel::Error, message); }
};

} // namespace sayloft
