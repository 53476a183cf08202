#pragma once

#include "login/LoginItem.h"

#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// Test double: remembers whether it is on, records every call and can be told to fail the next one.
class FakeLoginItem final : public LoginItem
{
public:
    void set(bool on) override;

    // The next call throws std::system_error with this message and changes nothing.
    void failNext(std::string message);

    bool isOn() const { return m_on; }
    const std::vector<bool>& calls() const { return m_calls; }

private:
    bool m_on = false;
    std::vector<bool> m_calls;
    std::optional<std::string> m_failure;
};

} // namespace sayloft
