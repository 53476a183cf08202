#pragma once

#include "defaults/DefaultsValue.h"
#include "defaults/WriteError.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace sayloft {

// The user defaults: named domains of key-value settings that outlive a run. The application keeps
// its settings in the standard domain; an earlier build's domain is read as a whole, once, by the
// migration. Reads and writes act on the in-memory domain at once; keeping it on disk is the
// backend's business: each attempt is told to the write report, and a failed write loses nothing
// already in memory.
// Every call is safe from any thread and returns quickly; only the first touch of a domain reads
// its file. Owned by the composition root and passed by reference.
class Defaults
{
public:
    // The application's own domain.
    static constexpr std::string_view kStandardDomain = "com.sayloft.app";
    // The name of the application's folder inside the data directory.
    static constexpr std::string_view kDataFolderName = "Sayloft";

    Defaults() = default;
    virtual ~Defaults() = default;
    Defaults(const Defaults&) = delete;
    Defaults& operator=(const Defaults&) = delete;

    // The value under `key` in the standard domain (or in `domain`); nothing when the key is absent.
    std::optional<DefaultsValue> value(std::string_view key) const { return value(kStandardDomain, key); }
    std::optional<DefaultsValue> value(std::string_view domain, std::string_view key) const
    {
        return readValue(domain, key);
    }

    // Stores `value` under `key`. A value that cannot be stored (storableDefaultsValue) removes the
    // key instead, so what is read back in this run is what a later run reads.
    void setValue(std::string_view key, const DefaultsValue& value) { setValue(kStandardDomain, key, value); }
    void setValue(std::string_view domain, std::string_view key, const DefaultsValue& value);

    // Removes `key`; nothing happens when it is absent.
    void remove(std::string_view key) { remove(kStandardDomain, key); }
    void remove(std::string_view domain, std::string_view key) { writeValue(domain, key, std::nullopt); }

    // The lenient boolean reading of the value (plainBoolean); false when absent.
    bool boolValue(std::string_view key) const { return plainBoolean(value(key)); }
    bool boolValue(std::string_view domain, std::string_view key) const { return plainBoolean(value(domain, key)); }

    // A whole domain, as stored; nothing when the domain was never stored (no file, no value set in
    // this run). A stored domain that cannot be read counts as stored and empty.
    std::optional<DefaultsDictionary> persistentDomain(std::string_view domain) const { return readDomain(domain); }

    // Told after each attempt to keep a domain on disk: nothing when the domain was written, else
    // why not. It may run on any thread, the backend's own included, and must return quickly.
    using WriteReport = std::function<void(std::string_view domain, const std::optional<WriteError>& error)>;
    // Replaces the report (empty: none). Once this returns, the earlier report is never called again.
    virtual void setWriteReport(WriteReport report) = 0;

    // The user's directory for application data ("$XDG_DATA_HOME"), which holds the application's
    // folder and an earlier build's folder. Neither is created here.
    virtual std::filesystem::path applicationSupportDirectory() const = 0;
    // The application's folder for its stores: applicationSupportDirectory() / "Sayloft".
    std::filesystem::path dataFolder() const { return applicationSupportDirectory() / kDataFolderName; }

private:
    virtual std::optional<DefaultsValue> readValue(std::string_view domain, std::string_view key) const = 0;
    // Stores the value, or removes the key when it is nothing. The value is storable.
    virtual void writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value) = 0;
    virtual std::optional<DefaultsDictionary> readDomain(std::string_view domain) const = 0;
};

} // namespace sayloft
