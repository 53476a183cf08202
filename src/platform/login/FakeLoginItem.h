#pragma once

#include "login/LoginItem.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Test double: remembers whether it is on, records every call and can be told to fail the next one.
// Its status follows the on flag (Enabled or NotRegistered) unless a test scripts another.
class FakeLoginItem final : public LoginItem
{
public:
    void set(bool on) override;
    Status status() const override;

    // The next call throws std::system_error with this message and changes nothing.
    void failNext(std::string message);

    // Answers `status` from now on, whatever set() does; nothing returns to following the flag.
    void setStatus(std::optional<Status> status) { m_status = status; }

    bool isOn() const { return m_on; }
    const std::vector<bool>& calls() const { return m_calls; }

private:
    bool m_on = false;
    std::vector<bool> m_calls;
    std::optional<std::string> m_failure;
    std::optional<Status> m_status;
};

} // namespace sayloft
