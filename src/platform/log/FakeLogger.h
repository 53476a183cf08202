#pragma once

#include "Logger.h"

#include <mutex>
#include <string>
#include <vector>

namespace sayloft {

// Test double: keeps every line in memory so a test can read them back.
class FakeLogger final : public Logger
{
public:
    struct Line
    {
        std::string category;
        LogLevel level;
        std::string message;
        bool operator==(const Line&) const = default;
    };

    void log(std::string_view category, LogLevel level, std::string_view message) override;

    std::vector<Line> lines() const;
    // The messages of one category, in order.
    std::vector<std::string> messages(std::string_view category) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Line> m_lines;
};

} // namespace sayloft
