/*
 * Keeps custom shortcuts in memory as a plain list for tests, answering as the real store does.
 * When the store is unavailable, `find` answers nothing and each write answers a refusal text. A
 * set write error stops every write before the list changes. Entries are matched by name alone,
 * and the first match in list order wins.
 */
#include "desktop/FakeCustomShortcuts.h"

#include <algorithm>

namespace sayloft {

void FakeCustomShortcuts::setAvailable(bool available)
{
    m_available = available;
}

void FakeCustomShortcuts::setWriteError(std::optional<std::string> error)
{
    m_writeError = std::move(error);
}

void FakeCustomShortcuts::setEntries(std::vector<CustomShortcut> entries)
{
    m_entries = std::move(entries);
}

bool FakeCustomShortcuts::isAvailable() const
{
    return m_available;
}

std::optional<CustomShortcut> FakeCustomShortcuts::find(std::string_view name) const
{
    if (!m_available)
        return std::nullopt;
    const auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const CustomShortcut& entry) { return entry.name == name; });
    return found == m_entries.end() ? std::nullopt : std::optional<CustomShortcut>(*found);
}

std::optional<std::string> FakeCustomShortcuts::add(const CustomShortcut& shortcut)
{
    if (!m_available)
        return "this desktop keeps no custom shortcuts";
    // The set error answers every write until it is cleared, and the list stays untouched, as the
    // interface promises for a failed write.
    if (m_writeError)
        return m_writeError;
    const auto found = std::find_if(
        m_entries.begin(), m_entries.end(), [&](const CustomShortcut& entry) { return entry.name == shortcut.name; });
    // Replacing in place keeps the entry's position; a new name goes to the end.
    if (found != m_entries.end())
        *found = shortcut;
    else
        m_entries.push_back(shortcut);
    return std::nullopt;
}

std::optional<std::string> FakeCustomShortcuts::remove(std::string_view name)
{
    if (!m_available)
        return "this desktop keeps no custom shortcuts";
    if (m_writeError)
        return m_writeError;
    // Removes every entry of that name, so duplicates given through `setEntries` all go. A name
    // with no match is not an error.
    std::erase_if(m_entries, [&](const CustomShortcut& entry) { return entry.name == name; });
    return std::nullopt;
}

} // namespace sayloft
