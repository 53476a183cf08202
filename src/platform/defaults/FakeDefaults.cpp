/*
 * In-memory defaults for tests. Values live in a map of domains guarded by one mutex, and every
 * write is appended to a log that writes() copies out. Switches decide whether a write changes the
 * map and which outcome the report receives. The report callback has its own mutex and is called
 * only after the domains' mutex is released, so a report may read the defaults back.
 */
#include "defaults/FakeDefaults.h"

#include "defaults/UserFolders.h"

namespace sayloft {

// An empty argument is resolved once, here, so later changes to the environment do not move the
// directory.
FakeDefaults::FakeDefaults(std::filesystem::path applicationSupport)
    : m_applicationSupport(applicationSupport.empty() ? UserFolders::dataHome() : std::move(applicationSupport))
{
}

std::filesystem::path FakeDefaults::applicationSupportDirectory() const
{
    return m_applicationSupport;
}

void FakeDefaults::setDomain(std::string_view domain, DefaultsDictionary values)
{
    std::lock_guard lock(m_mutex);
    // The given dictionary replaces whatever the domain held; it is not merged with it.
    m_domains.insert_or_assign(std::string(domain), std::move(values));
}

void FakeDefaults::setFailingWrites(bool failing)
{
    std::lock_guard lock(m_mutex);
    m_failingWrites = failing;
}

void FakeDefaults::setWriteFailure(std::optional<WriteError> error)
{
    std::lock_guard lock(m_mutex);
    m_writeFailure = std::move(error);
}

void FakeDefaults::setWriteReport(WriteReport report)
{
    std::lock_guard lock(m_reportMutex);
    m_report = std::move(report);
}

std::vector<FakeDefaults::Write> FakeDefaults::writes() const
{
    std::lock_guard lock(m_mutex);
    // A copy taken under the lock, so the caller can inspect it while other threads keep writing.
    return m_writes;
}

void FakeDefaults::clearWrites()
{
    std::lock_guard lock(m_mutex);
    m_writes.clear();
}

std::optional<DefaultsValue> FakeDefaults::readValue(std::string_view domain, std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    // m_domains uses std::less<>, so the string_view is looked up without building a std::string.
    const auto found = m_domains.find(domain);
    if (found == m_domains.end()) {
        return std::nullopt;
    }
    const auto entry = found->second.find(key);
    if (entry == found->second.end()) {
        return std::nullopt;
    }
    return entry->second;
}

void FakeDefaults::writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value)
{
    std::optional<WriteError> outcome;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the switches are checked, so dropped and failed writes appear in writes()
        // as well.
        m_writes.push_back({ std::string(domain), std::string(key), value });
        if (m_failingWrites) {
            // Returns before the report step, so a dropped write is not reported and
            // m_writeFailure is not consulted.
            return;
        }
        // Copied under the lock, so the report gets the failure set at the time of this write even
        // if setWriteFailure runs before the report.
        outcome = m_writeFailure;
        if (value) {
            // operator[] creates a missing domain, so setting a key in an unknown domain brings
            // that domain into being.
            m_domains[std::string(domain)].insert_or_assign(std::string(key), std::move(*value));
        } else if (const auto found = m_domains.find(domain); found != m_domains.end()) {
            // Removing a key never brings a domain into being.
            if (const auto entry = found->second.find(key); entry != found->second.end()) {
                found->second.erase(entry);
            }
        }
    }
    // Outside the domains' lock: a report may read the defaults.
    std::lock_guard lock(m_reportMutex);
    if (m_report) {
        m_report(domain, outcome);
    }
}

std::optional<DefaultsDictionary> FakeDefaults::readDomain(std::string_view domain) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_domains.find(domain);
    if (found == m_domains.end()) {
        return std::nullopt;
    }
    // A copy of the dictionary; an existing but empty domain gives an empty dictionary, not
    // nothing.
    return found->second;
}

} // namespace sayloft
