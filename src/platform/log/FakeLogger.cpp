#include "FakeLogger.h"

namespace sayloft {

void FakeLogger::log(std::string_view category, LogLevel level, std::string_view message)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back({ std::string(category), level, std::string(message) });
}

std::vector<FakeLogger::Line> FakeLogger::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

std::vector<std::string> FakeLogger::messages(std::string_view category) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    for (const auto& line : m_lines) {
        if (line.category == category) {
            result.push_back(line.message);
        }
    }
    return result;
}

void FakeLogger::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace sayloft
