/*
 * Checks that Migration::run imports the earlier build's settings domain and application support
 * folder into the current ones, and does so only once. Each test builds a FakeDefaults or a
 * JsonFileDefaults rooted in a fresh QTemporaryDir, seeds the earlier and current state, runs the
 * migration, then compares whole domains and whole folder trees. The table test covers copying key
 * by key. The folder tests cover copying the whole folder, going on after a failed copy, and
 * skipping every later run once the migrated flag is set. The last test feeds an earlier settings
 * file nested too deep to read.
 */
#include "settings/Migration.h"

#include "defaults/FakeDefaults.h"
#include "defaults/JsonFileDefaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace sayloft {
namespace {

// Domain names passed to setDomain and persistentDomain. The tests expect kFormer to come out of
// every run unchanged, while kCurrent is the standard domain the migration writes into.
const std::string kFormer = "com.example.Quillmark";
const std::string kCurrent = "com.sayloft.app";

// Every row expects the migrated flag set to true, even when there was no earlier domain at all,
// so the flag records that the run happened rather than that anything was copied.
TEST(Migration, ImportsEarlierKeysThatHaveNoValueHere)
{
    const DefaultsArray exclusions { DefaultsValue("org.gnome.Terminal") };
    // former is optional so the first row can model a missing earlier domain, kept apart from the
    // empty one in the second row.
    const struct
    {
        const char* name;
        std::optional<DefaultsDictionary> former;
        DefaultsDictionary current;
        DefaultsDictionary expected; // the standard domain afterwards
    } cases[] = {
        { "no earlier domain", std::nullopt, { { "pace", "slow" } },
            { { "pace", "slow" }, { "migratedFromQuillmark", true } } },
        { "empty earlier domain", DefaultsDictionary {}, {}, { { "migratedFromQuillmark", true } } },
        { "a value here stays, a missing one is copied",
            DefaultsDictionary { { "pace", "fast" }, { "exclusions", exclusions } }, { { "pace", "slow" } },
            { { "pace", "slow" }, { "exclusions", exclusions }, { "migratedFromQuillmark", true } } },
        { "every kind of value is copied as it is",
            DefaultsDictionary { { "instantStart", false }, { "measuredWords", std::int64_t { 180 } }, { "rate", 0.55 },
                { "hotkey", DefaultsBytes { "{\"keyCode\":1}" } },
                { "sharedPronunciationsAt", DefaultsDate { 760000000.5 } } },
            {},
            { { "instantStart", false }, { "measuredWords", std::int64_t { 180 } }, { "rate", 0.55 },
                { "hotkey", DefaultsBytes { "{\"keyCode\":1}" } },
                { "sharedPronunciationsAt", DefaultsDate { 760000000.5 } }, { "migratedFromQuillmark", true } } },
        { "a login choice asks for the login item again", DefaultsDictionary { { "startAtLoginChosen", true } }, {},
            { { "startAtLoginChosen", true }, { "reRegisterLoginItem", true }, { "migratedFromQuillmark", true } } },
        { "any login choice value, the choice here stays", DefaultsDictionary { { "startAtLoginChosen", false } },
            { { "startAtLoginChosen", true } },
            { { "startAtLoginChosen", true }, { "reRegisterLoginItem", true }, { "migratedFromQuillmark", true } } },
        { "developer switches are never imported",
            DefaultsDictionary { { "devLogExcerpts", true }, { "devRemoteTrigger", true }, { "dev", "x" },
                { "voice", "en-gb" }, { "elevenEnabled", true } },
            {}, { { "voice", "en-gb" }, { "elevenEnabled", true }, { "migratedFromQuillmark", true } } },
    };
    // Worked example from the third row: the earlier domain is {pace: fast, exclusions} and the
    // current one is {pace: slow}. pace stays slow because it already has a value here, exclusions
    // is copied, and the flag is added. A startAtLoginChosen of either value also adds
    // reRegisterLoginItem true, and developer keys such as devLogExcerpts are left out.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each row gets its own support folder; no row creates an earlier folder, so only the
        // domains change.
        QTemporaryDir support;
        FakeDefaults defaults(support.path().toStdString());
        // Leaving the earlier domain unset, rather than setting it empty, is what the first row
        // relies on.
        if (entry.former) {
            defaults.setDomain(kFormer, *entry.former);
        }
        // The current domain is always set, even to an empty dictionary, so expected describes the
        // entire domain after the run.
        defaults.setDomain(kCurrent, entry.current);
        Migration::run(defaults);
        EXPECT_EQ(defaults.persistentDomain(kCurrent), entry.expected);
        // The earlier domain is left as it was.
        EXPECT_EQ(defaults.persistentDomain(kFormer), entry.former);
    }
}

// Creates any missing parent folders first, because nothing exists under a fresh temporary
// directory, nor under a nested path such as lastReading.
void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every file under `root` with its contents, by relative path.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& root)
{
    // Relative path to contents, so two trees in different places compare equal when their files
    // match.
    std::map<std::string, std::string> files;
    // A missing root gives an empty map instead of letting the directory iterator throw.
    if (!std::filesystem::exists(root)) {
        return files;
    }
    // Only regular files are recorded, so directories show up only through their files' paths,
    // e.g. lastReading/reading.json. An empty subfolder would go unnoticed.
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            files[std::filesystem::relative(item.path(), root).string()] = readFile(item.path());
        }
    }
    return files;
}

// Gives each test one temporary support folder holding the earlier and current application folders
// side by side. QTemporaryDir removes it when the fixture is destroyed.
class MigrationFolderTest : public ::testing::Test
{
protected:
    std::filesystem::path support() const { return m_support.path().toStdString(); }
    std::filesystem::path formerFolder() const { return support() / "Quillmark"; }
    std::filesystem::path currentFolder() const { return support() / "Sayloft"; }

private:
    QTemporaryDir m_support;
};

// First part: only the earlier folder exists, so the run copies both files, the nested one
// included, and leaves the originals. Second part: a new FakeDefaults runs against a current
// folder that already exists, and its single queue.json must survive untouched.
TEST_F(MigrationFolderTest, CopiesTheEarlierFolderOnlyWhenThereIsNoneHere)
{
    writeFile(formerFolder() / "queue.json", "[{\"text\":\"saved\"}]");
    writeFile(formerFolder() / "lastReading" / "reading.json", "{}");
    // Snapshot taken before the run, so both folders can be compared with the earlier contents
    // afterwards.
    const auto formerFiles = filesUnder(formerFolder());

    {
        // Scoped so this first FakeDefaults is destroyed before the second one is built on the
        // same support folder.
        FakeDefaults defaults(support());
        Migration::run(defaults);
        EXPECT_EQ(filesUnder(currentFolder()), formerFiles);
        EXPECT_EQ(filesUnder(formerFolder()), formerFiles);
        EXPECT_TRUE(defaults.boolValue("migratedFromQuillmark"));
    }

    // Both folders exist: the current one is kept as it is.
    std::filesystem::remove_all(currentFolder());
    // The current folder now holds only a queue.json whose text differs from the earlier one, so
    // any copy or merge would show in the comparison.
    writeFile(currentFolder() / "queue.json", "[]");
    FakeDefaults defaults(support());
    Migration::run(defaults);
    EXPECT_EQ(filesUnder(currentFolder()), (std::map<std::string, std::string> { { "queue.json", "[]" } }));
}

// With no earlier folder the run must not create an empty current folder, yet it still sets the
// flag.
TEST_F(MigrationFolderTest, NoEarlierFolderCreatesNothing)
{
    FakeDefaults defaults(support());
    Migration::run(defaults);
    EXPECT_FALSE(std::filesystem::exists(currentFolder()));
    EXPECT_TRUE(defaults.boolValue("migratedFromQuillmark"));
}

// The earlier folder holds a named pipe next to a regular file. The run must not throw, must still
// import pace from the earlier domain and must set the flag, so a failed folder copy does not stop
// the settings import.
TEST_F(MigrationFolderTest, FailedCopyIsIgnoredAndTheFlagIsSet)
{
    writeFile(formerFolder() / "queue.json", "[]");
    // A pipe cannot be copied as a file, so the copy fails part way.
    ASSERT_EQ(mkfifo((formerFolder() / "pipe").c_str(), 0600), 0);
    FakeDefaults defaults(support());
    defaults.setDomain(kFormer, { { "pace", "fast" } });
    EXPECT_NO_THROW(Migration::run(defaults));
    EXPECT_EQ(defaults.value("pace"), DefaultsValue("fast"));
    EXPECT_TRUE(defaults.boolValue("migratedFromQuillmark"));
}

// The defaults of a FakeDefaults, counting every read of the earlier build's domain.
class FormerReadCounter final : public Defaults
{
public:
    // Holds the FakeDefaults by reference, so the test can seed and inspect the inner one while
    // the migration sees only this wrapper. The inner object must outlive the wrapper.
    explicit FormerReadCounter(FakeDefaults& inner)
        : m_inner(inner)
    {
    }
    // Forwarded so the folder half of the migration uses the same support path as the inner
    // FakeDefaults.
    std::filesystem::path applicationSupportDirectory() const override { return m_inner.applicationSupportDirectory(); }
    void setWriteReport(WriteReport report) override { m_inner.setWriteReport(std::move(report)); }
    int formerReads() const { return m_formerReads; }

private:
    std::optional<DefaultsValue> readValue(std::string_view domain, std::string_view key) const override
    {
        // One count per call on the earlier domain, whether the call reads a single key or the
        // whole domain.
        m_formerReads += domain == kFormer ? 1 : 0;
        return m_inner.value(domain, key);
    }
    // An absent value means removal, so both writes and removals reach the inner FakeDefaults and
    // show up in its writes() log.
    void writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value) override
    {
        if (value) {
            m_inner.setValue(domain, key, *value);
        } else {
            m_inner.remove(domain, key);
        }
    }
    std::optional<DefaultsDictionary> readDomain(std::string_view domain) const override
    {
        m_formerReads += domain == kFormer ? 1 : 0;
        return m_inner.persistentDomain(domain);
    }

    FakeDefaults& m_inner;
    // mutable because the read overrides are const yet must count.
    mutable int m_formerReads = 0;
};

// The first run reads the earlier domain exactly once and sets the flag. The second run then faces
// a new earlier domain, an earlier folder and a cleared write log, yet it reads nothing more,
// writes nothing and copies no folder.
TEST_F(MigrationFolderTest, SecondRunReadsAndTouchesNothing)
{
    FakeDefaults inner(support());
    FormerReadCounter defaults(inner);
    Migration::run(defaults);
    EXPECT_EQ(defaults.formerReads(), 1);

    // What the earlier build leaves behind afterwards is never looked at.
    inner.setDomain(kFormer, { { "pace", "fast" }, { "startAtLoginChosen", true } });
    writeFile(formerFolder() / "queue.json", "[]");
    // Clearing the log isolates the second run; the first run's flag write would otherwise leave
    // writes() non-empty.
    inner.clearWrites();
    Migration::run(defaults);
    EXPECT_EQ(defaults.formerReads(), 1);
    EXPECT_TRUE(inner.writes().empty());
    EXPECT_FALSE(std::filesystem::exists(currentFolder()));
}

// Uses the file-backed JsonFileDefaults, which keeps the earlier domain as <domain>.json in the
// config folder. Nesting 64 levels deep still imports. At 65 levels or more the whole earlier file
// reads as nothing, so not even voice is copied, though the flag is still set.
TEST_F(MigrationFolderTest, AnEarlierSettingsFileNestedTooDeepImportsNothing)
{
    // Nested deeper than any settings value can be: reading it whole would overflow the stack.
    const auto nested = [](std::size_t levels) {
        // levels counts the outer object as one: nested(3) gives {"voice":"en-gb","pace":[[]]}, an
        // object holding two arrays, three levels in all.
        return R"({"voice":"en-gb","pace":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    const struct
    {
        const char* name;
        std::string former;
        bool isImported;
    } cases[] = {
        { "64 levels", nested(64), true },
        { "65 levels", nested(65), false },
        { "20,000 levels", nested(20000), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own config folder named after the row, so each run reads only its own
        // earlier file.
        const auto config = support() / c.name;
        writeFile(config / (kFormer + ".json"), c.former);
        {
            // Scoped so the file check below runs after this JsonFileDefaults is destroyed.
            JsonFileDefaults defaults(config, support());
            Migration::run(defaults);
            EXPECT_EQ(defaults.value("voice"), c.isImported ? std::optional<DefaultsValue>("en-gb") : std::nullopt);
            EXPECT_TRUE(defaults.boolValue("migratedFromQuillmark"));
        }
        // The earlier file is left as it was.
        EXPECT_EQ(readFile(config / (kFormer + ".json")), c.former);
    }
}

} // namespace
} // namespace sayloft
