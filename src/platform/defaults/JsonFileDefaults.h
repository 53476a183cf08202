#pragma once

#include "defaults/Defaults.h"

#include <chrono>
#include <memory>

namespace sayloft {

// The user defaults kept as one JSON file per domain, "<folder>/<domain>.json", normally in
// "$XDG_CONFIG_HOME/sayloft". Bytes are stored as {"$data": base64 text} and dates as
// {"$date": reference seconds}. A domain's file is read at its first use; changes apply in memory at
// once and a writer thread puts them on disk within the write delay of the first unwritten change,
// all changes of that time in one write, and at destruction. Each write replaces the file
// atomically with a private (0600) file in a private (0700) folder, so a reader, another process
// included, always sees a whole file. A file that cannot be read counts as an empty domain and is
// moved aside ("<domain>.json.unreadable-<UTC date>") before the domain is next written, never
// overwritten. A write that fails keeps the changes in memory, is reported, and is tried again with
// the next change of any domain, with flush() and at destruction. Any thread may call it; owned by
// the composition root.
class JsonFileDefaults final : public Defaults
{
public:
    static constexpr std::chrono::milliseconds kWriteDelay { 200 };

    // The current user's folders: UserFolders::configHome() / "sayloft" and UserFolders::dataHome().
    JsonFileDefaults();
    JsonFileDefaults(std::filesystem::path folder, std::filesystem::path applicationSupport,
        std::chrono::milliseconds writeDelay = kWriteDelay);
    // Writes what is still pending, then stops the writer thread.
    ~JsonFileDefaults() override;

    std::filesystem::path applicationSupportDirectory() const override;
    // Reports come from the writer thread.
    void setWriteReport(WriteReport report) override;

    // The file that holds `domain`.
    std::filesystem::path filePath(std::string_view domain) const;
    // Writes every pending change now, and every domain whose last write failed, and returns once
    // they are on disk or their write failed.
    void flush();
    // Waits, at most `bound`, until no change is pending or being written; whether that happened.
    bool waitUntilWritten(std::chrono::milliseconds bound);

private:
    struct Impl;

    std::optional<DefaultsValue> readValue(std::string_view domain, std::string_view key) const override;
    void writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value) override;
    std::optional<DefaultsDictionary> readDomain(std::string_view domain) const override;

    std::unique_ptr<Impl> m_impl;
};

} // namespace sayloft
