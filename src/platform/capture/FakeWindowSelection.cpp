#include "capture/FakeWindowSelection.h"

namespace sayloft {

void FakeWindowSelection::setSelection(std::optional<std::u16string> text, std::uint32_t window, std::int32_t pid)
{
    m_text = std::move(text);
    m_window = window;
    m_pid = pid;
}

QCoro::Task<std::optional<std::u16string>> FakeWindowSelection::selectedText(std::uint32_t window, std::int32_t pid)
{
    m_requests.push_back({ window, pid });
    if (!m_text || (window != m_window && pid != m_pid))
        co_return std::nullopt;
    // A copy: this QCoro moves out of a member given to co_return.
    co_return std::optional<std::u16string>(m_text);
}

} // namespace sayloft
