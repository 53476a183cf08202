#pragma once

#include "desktop/CustomShortcuts.h"

#include <vector>

namespace sayloft {

// Test double: the entries are a plain list in their order, a test makes the store unavailable or
// its next writes fail, and reads the entries back. Main thread.
class FakeCustomShortcuts final : public CustomShortcuts
{
public:
    void setAvailable(bool available);
    // The error the next writes answer, with the list left alone; nothing to let them succeed.
    void setWriteError(std::optional<std::string> error);
    void setEntries(std::vector<CustomShortcut> entries);
    const std::vector<CustomShortcut>& entries() const { return m_entries; }

    bool isAvailable() const override;
    std::optional<CustomShortcut> find(std::string_view name) const override;
    std::optional<std::string> add(const CustomShortcut& shortcut) override;
    std::optional<std::string> remove(std::string_view name) override;

private:
    bool m_available = true;
    std::optional<std::string> m_writeError;
    std::vector<CustomShortcut> m_entries;
};

} // namespace sayloft
