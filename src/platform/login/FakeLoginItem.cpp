#include "login/FakeLoginItem.h"

#include <system_error>

namespace sayloft {

void FakeLoginItem::set(bool on)
{
    m_calls.push_back(on);
    if (m_failure) {
        const std::string message = std::move(*m_failure);
        m_failure.reset();
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted), message);
    }
    m_on = on;
}

LoginItem::Status FakeLoginItem::status() const
{
    if (m_status) {
        return *m_status;
    }
    return m_on ? Status::Enabled : Status::NotRegistered;
}

void FakeLoginItem::failNext(std::string message)
{
    m_failure = std::move(message);
}

} // namespace sayloft
