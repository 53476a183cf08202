#pragma once

#include "capture/WindowSelection.h"

#include <vector>

namespace sayloft {

// Test double: one scripted selection and the program that owns it. Records every request.
// Main thread.
class FakeWindowSelection final : public WindowSelection
{
public:
    struct Request
    {
        std::uint32_t window = 0;
        std::int32_t pid = 0;
        bool operator==(const Request&) const = default;
    };

    // The selection `text`, owned by `window` of process `pid`; nothing takes the selection away.
    void setSelection(std::optional<std::u16string> text, std::uint32_t window = 0, std::int32_t pid = 0);
    const std::vector<Request>& requests() const { return m_requests; }

    QCoro::Task<std::optional<std::u16string>> selectedText(std::uint32_t window, std::int32_t pid) override;

private:
    std::optional<std::u16string> m_text;
    std::uint32_t m_window = 0;
    std::int32_t m_pid = 0;
    std::vector<Request> m_requests;
};

} // namespace sayloft
