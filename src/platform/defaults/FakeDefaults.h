#pragma once

#include "defaults/Defaults.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace sayloft {

// Test double: domains in memory only. Records every write (a removal as a write of nothing),
// can be told to drop writes, or to keep them in memory and report each as failed as a full disk
// would, and can be given whole domains up front. Each write is reported at once, on the caller's
// thread.
class FakeDefaults final : public Defaults
{
public:
    struct Write
    {
        std::string domain;
        std::string key;
        std::optional<DefaultsValue> value; // nothing for a removal
        bool operator==(const Write&) const = default;
    };

    // `applicationSupport` answers applicationSupportDirectory(); empty means the current user's
    // data directory (UserFolders::dataHome()).
    explicit FakeDefaults(std::filesystem::path applicationSupport = {});

    std::filesystem::path applicationSupportDirectory() const override;

    // Replaces a whole domain, as if it had been stored by an earlier run. Not recorded as writes.
    void setDomain(std::string_view domain, DefaultsDictionary values);
    // While on, writes are recorded but change nothing.
    void setFailingWrites(bool failing);
    // While set, writes change the domain but are reported with this error; nothing: reported written.
    void setWriteFailure(std::optional<WriteError> error);
    void setWriteReport(WriteReport report) override;

    std::vector<Write> writes() const;
    void clearWrites();

private:
    std::optional<DefaultsValue> readValue(std::string_view domain, std::string_view key) const override;
    void writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value) override;
    std::optional<DefaultsDictionary> readDomain(std::string_view domain) const override;

    std::filesystem::path m_applicationSupport;
    mutable std::mutex m_mutex;
    std::map<std::string, DefaultsDictionary, std::less<>> m_domains;
    std::vector<Write> m_writes;
    bool m_failingWrites = false;
    std::optional<WriteError> m_writeFailure;
    std::mutex m_reportMutex; // held while the report runs
    WriteReport m_report;
};

} // namespace sayloft
