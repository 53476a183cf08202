/*
 * Exercises JsonFileDefaults against real files in a temporary folder. Each domain is a
 * "<domain>.json" file, and bytes and dates round-trip as tagged objects. Writes reach the file on
 * flush, in the background or at destruction. Further tests check file handling: private modes, an
 * unreadable file moved aside once rather than overwritten, non-finite numbers dropped, and
 * another process never seeing a partial file. open() builds a fresh store over the same folder
 * each time, so a second open reads what the first wrote.
 */
#include "defaults/JsonFileDefaults.h"

#include "Json.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>

using namespace sayloft;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view kDomain = "com.sayloft.app";

void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode, so contents such as the non-UTF-8 case reach the file byte for byte.
    std::ofstream(path, std::ios::binary) << text;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info = {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masks to permission and special bits, so comparisons with 0600 ignore the file type bits; a
    // failed stat fails the test and the mode then reads as 0.
    return info.st_mode & 07777;
}

std::vector<std::string> fileNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted because directory_iterator has no fixed order, which lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

class JsonFileDefaultsTest : public ::testing::Test
{
protected:
    std::filesystem::path folder() const { return std::filesystem::path(m_dir.path().toStdString()) / "sayloft"; }
    std::filesystem::path domainFile() const { return folder() / "com.sayloft.app.json"; }
    std::unique_ptr<JsonFileDefaults> open() const
    {
        // The second argument is the base for the data folder; DomainsAreFilesOfTheirOwn shows
        // dataFolder() ending in "Sayloft".
        return std::make_unique<JsonFileDefaults>(folder(), std::filesystem::path(m_dir.path().toStdString()));
    }
    nlohmann::json fileJson() const
    {
        // Fails the test when the domain file is not valid JSON and then returns a null JSON, so
        // later comparisons fail rather than crash.
        auto json = Json::parse(test::fileContents(domainFile()));
        EXPECT_TRUE(json.has_value());
        return json.value_or(nlohmann::json());
    }

private:
    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(JsonFileDefaultsTest, EveryKindSurvivesARoundTripThroughTheFile)
{
    // Takes each kind to its edges: both int64 limits, a double with no exact binary form, and a
    // whole double that must stay a double rather than become an integer. It also holds UTF-8 text
    // with quotes, bytes with a NUL, 0xFF and JSON-like text, empty bytes, and dates inside an
    // array.
    const DefaultsDictionary stored = {
        { "flag", DefaultsValue(true) },
        { "smallest", DefaultsValue(std::numeric_limits<std::int64_t>::min()) },
        { "largest", DefaultsValue(std::numeric_limits<std::int64_t>::max()) },
        { "tenth", DefaultsValue(0.1) },
        { "whole double", DefaultsValue(3.0) },
        { "text", DefaultsValue("r\xC3\xA9sum\xC3\xA9 \xF0\x9F\x98\x80 \"quoted\"") },
        { "bytes", DefaultsValue(DefaultsBytes { std::string("\0\xFF{\"x\":1}", 9) }) },
        { "no bytes", DefaultsValue(DefaultsBytes {}) },
        { "date", DefaultsValue(DefaultsDate { 765432109.875 }) },
        { "list", DefaultsValue(DefaultsArray { DefaultsValue("a"), DefaultsValue(DefaultsDate { -1.5 }) }) },
        { "nested", DefaultsValue(DefaultsDictionary { { "inner", DefaultsValue(DefaultsArray {}) } }) },
    };
    {
        auto defaults = open();
        for (const auto& [key, value] : stored) {
            defaults->setValue(key, value);
        }
        defaults->flush();
    }
    // A fresh store reading the file must yield the same dictionary, so each kind survives,
    // integer versus double included.
    EXPECT_EQ(open()->persistentDomain(kDomain), stored);

    // The stored forms of bytes and dates.
    const auto json = fileJson();
    // Bytes are stored as an object whose one "$data" key holds base64 text, and empty bytes give
    // an empty string. A date is an object whose "$date" key holds its double.
    EXPECT_EQ(json["bytes"], (nlohmann::json { { "$data", "AP97IngiOjF9" } }));
    EXPECT_EQ(json["no bytes"], (nlohmann::json { { "$data", "" } }));
    EXPECT_EQ(json["date"], (nlohmann::json { { "$date", 765432109.875 } }));
}

TEST_F(JsonFileDefaultsTest, KeysWrittenByOthersAreKeptAndNullsReadAsAbsent)
{
    // The file holds keys this program never writes, a null, a "$data" that is not base64, and an
    // integer above the int64 range.
    writeText(domainFile(),
        R"({"pace":"fast","unknown":{"deep":[1,null,{"$data":"not base64!"}]},"gone":null,"big":18446744073709551615})");
    auto defaults = open();
    EXPECT_EQ(defaults->value("pace"), DefaultsValue("fast"));
    // A JSON null reads as no value.
    EXPECT_EQ(defaults->value("gone"), std::nullopt);
    // A "$data" that is not base64 stays what it is: a dictionary holding text.
    const DefaultsValue unknown(DefaultsDictionary { { "deep",
        DefaultsValue(DefaultsArray {
            DefaultsValue(1), DefaultsValue(DefaultsDictionary { { "$data", DefaultsValue("not base64!") } }) }) } });
    EXPECT_EQ(defaults->value("unknown"), unknown);
    // The integer too large for int64 comes back as a double.
    EXPECT_EQ(defaults->value("big"), DefaultsValue(18446744073709551615.0));

    defaults->setValue("showPlayerPanel", true);
    defaults->flush();
    const auto json = fileJson();
    EXPECT_EQ(json["pace"], "fast");
    EXPECT_EQ(json["showPlayerPanel"], true);
    // Keys the store never wrote are written back on flush.
    EXPECT_TRUE(json.contains("unknown"));
}

TEST_F(JsonFileDefaultsTest, FileAndFolderArePrivateWhateverTheUmask)
{
    std::filesystem::create_directories(folder());
    std::filesystem::permissions(folder(), std::filesystem::perms(0755));
    // With umask 0 the default modes would be wide open, so the store must set 0600 and 0700
    // itself, and tighten the folder made 0755 above. The old umask is restored after the scope.
    const mode_t previous = ::umask(0);
    {
        auto defaults = open();
        defaults->setValue("pace", "fast");
        defaults->flush();
        EXPECT_EQ(modeOf(domainFile()), 0600u);
        EXPECT_EQ(modeOf(folder()), 0700u);
        defaults->setValue("pace", "slow");
        defaults->flush();
        // A rewrite must keep 0600, so the replacement file gets its mode set as well.
        EXPECT_EQ(modeOf(domainFile()), 0600u);
    }
    ::umask(previous);
    // No temporary file stays behind.
    EXPECT_EQ(fileNames(folder()), std::vector<std::string> { "com.sayloft.app.json" });
}

TEST_F(JsonFileDefaultsTest, MissingFoldersAreCreatedPrivate)
{
    auto defaults = open();
    EXPECT_EQ(defaults->persistentDomain(kDomain), std::nullopt);
    // Reading a missing domain creates nothing; folders appear only on the first write.
    EXPECT_FALSE(std::filesystem::exists(folder()));
    defaults->setValue("pace", "fast");
    defaults->flush();
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(fileJson(), (nlohmann::json { { "pace", "fast" } }));
}

TEST_F(JsonFileDefaultsTest, UnreadableFileIsMovedAsideNotOverwritten)
{
    // Nested deeper than any settings value can be: reading it whole would overflow the stack.
    const auto nested = [](std::size_t levels) {
        // nested(n) puts n-1 nested arrays under "pace" inside the outer object, n levels in all:
        // nested(3) gives {"pace":[[]]}.
        return "{\"pace\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    const struct
    {
        const char* name;
        std::string content;
    } cases[] = {
        { "cut off", "{\"pace\": \"fast\"" },
        { "an array", "[1, 2]" },
        { "empty", "" },
        { "a string", "\"text\"" },
        { "not UTF-8", std::string("\xFF\xFE\0x", 4) },
        { "65 levels", nested(65) },
        { "20,000 levels", nested(20000) },
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(folder());
        writeText(domainFile(), content);
        auto defaults = open();
        EXPECT_EQ(defaults->value("pace"), std::nullopt);
        // An unreadable file reads as an empty domain, not an absent one.
        EXPECT_EQ(defaults->persistentDomain(kDomain), DefaultsDictionary {});
        // Reading alone touches nothing.
        EXPECT_EQ(fileNames(folder()), std::vector<std::string> { "com.sayloft.app.json" });

        defaults->setValue("pace", "slow");
        defaults->flush();
        auto names = fileNames(folder());
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "com.sayloft.app.json");
        // The bad content is kept byte for byte under a name starting
        // "com.sayloft.app.json.unreadable-", and a fresh file holds the new value.
        EXPECT_EQ(names[1].rfind("com.sayloft.app.json.unreadable-", 0), 0u) << names[1];
        EXPECT_EQ(test::fileContents(folder() / names[1]), content);
        EXPECT_EQ(fileJson(), (nlohmann::json { { "pace", "slow" } }));

        // Moved once: later writes replace the new file only.
        defaults->setValue("pace", "fast");
        defaults->flush();
        // The store remembers it already moved the file, so the next flush makes no second copy.
        EXPECT_EQ(fileNames(folder()), names);
    }
}

TEST_F(JsonFileDefaultsTest, AnEarlierUnreadableCopyIsNeverReplaced)
{
    // Two bad files in a row within one second: the second gets a name of its own.
    for (const char* content : { "first {", "second {" }) {
        writeText(domainFile(), content);
        auto defaults = open();
        defaults->setValue("pace", "slow");
        defaults->flush();
    }
    std::vector<std::string> kept;
    for (const auto& name : fileNames(folder())) {
        if (name != "com.sayloft.app.json") {
            kept.push_back(test::fileContents(folder() / name));
        }
    }
    std::sort(kept.begin(), kept.end());
    // Sorted because the copies' names give no order the test relies on.
    EXPECT_EQ(kept, (std::vector<std::string> { "first {", "second {" }));
}

TEST_F(JsonFileDefaultsTest, NonFiniteNumbersAreNeverWritten)
{
    {
        auto defaults = open();
        defaults->setValue("rate", 0.5);
        // Setting infinity removes "rate", including the earlier 0.5. The NaN date is never
        // stored, and the NaN element leaves the array, so only [1.0] remains.
        defaults->setValue("rate", std::numeric_limits<double>::infinity());
        defaults->setValue("stamp", DefaultsDate { std::numeric_limits<double>::quiet_NaN() });
        defaults->setValue(
            "list", DefaultsArray { DefaultsValue(1.0), DefaultsValue(std::numeric_limits<double>::quiet_NaN()) });
        EXPECT_EQ(defaults->value("rate"), std::nullopt);
        defaults->flush();
    }
    // Hence "list" is the only key that reaches the file.
    EXPECT_EQ(fileJson(), (nlohmann::json { { "list", { 1.0 } } }));
    auto again = open();
    EXPECT_EQ(again->value("rate"), std::nullopt);
    EXPECT_EQ(again->value("stamp"), std::nullopt);
}

TEST_F(JsonFileDefaultsTest, ChangesReachTheFileWithoutAFlush)
{
    auto defaults = open();
    defaults->setValue("pace", "fast");
    defaults->setValue("instantStart", false);
    defaults->remove("pace");
    // No flush: a background write must land within five seconds, and it reflects the removal of
    // "pace" after its set.
    ASSERT_TRUE(defaults->waitUntilWritten(5s));
    EXPECT_EQ(fileJson(), (nlohmann::json { { "instantStart", false } }));
}

TEST_F(JsonFileDefaultsTest, AChangeJustBeforeDestructionIsOnDisk)
{
    // The temporary store is destroyed at the end of this statement, and destruction writes the
    // pending change before the file is read.
    open()->setValue("pace", "maximum");
    EXPECT_EQ(fileJson(), (nlohmann::json { { "pace", "maximum" } }));
}

TEST_F(JsonFileDefaultsTest, DomainsAreFilesOfTheirOwn)
{
    writeText(folder() / "com.example.Quillmark.json", R"({"pace":"fast","exclusions":["firefox"]})");
    auto defaults = open();
    const DefaultsDictionary former = {
        { "pace", DefaultsValue("fast") },
        { "exclusions", DefaultsValue(DefaultsArray { DefaultsValue("firefox") }) },
    };
    EXPECT_EQ(defaults->persistentDomain("com.example.Quillmark"), former);
    EXPECT_EQ(defaults->persistentDomain("com.example.Never"), std::nullopt);
    // "pace" lives only in the other domain's file, so the default domain does not see it.
    EXPECT_EQ(defaults->value("pace"), std::nullopt);
    // A name that is not a plain file name stays in memory.
    defaults->setValue("../escape", "k", 1);
    EXPECT_EQ(defaults->value("../escape", "k"), DefaultsValue(1));
    defaults->flush();
    EXPECT_EQ(fileNames(folder()), std::vector<std::string> { "com.example.Quillmark.json" });
    EXPECT_EQ(defaults->filePath("com.example.Quillmark"), folder() / "com.example.Quillmark.json");
    EXPECT_EQ(defaults->dataFolder().filename(), "Sayloft");
}

TEST_F(JsonFileDefaultsTest, AnotherProcessReadsWholeFilesWhileTheDomainIsRewritten)
{
    constexpr int kRounds = 150;
    QProcess writer;
    // SAYLOFT_DEFAULTS_WRITER names the helper program that rewrites the domain with payloads of
    // changing length, one round after another.
    writer.start(SAYLOFT_DEFAULTS_WRITER, { QString::fromStdString(folder().string()), QString::number(kRounds) });
    ASSERT_TRUE(writer.waitForStarted(10000));

    int wholeReads = 0;
    int brokenReads = 0;
    bool sawLast = false;
    // Reads as fast as it can until the last round's counter appears; the attempt cap keeps the
    // loop finite if the writer stalls, and a file that does not exist yet is skipped uncounted.
    for (int attempt = 0; attempt < 200000 && !sawLast; ++attempt) {
        std::ifstream in(domainFile(), std::ios::binary);
        if (!in) {
            continue; // not written yet
        }
        std::ostringstream text;
        text << in.rdbuf();
        const auto json = Json::parse(text.str());
        const auto counter = json ? Json::integer(*json, "counter") : std::nullopt;
        // A read that does not parse or lacks either key would mean a partial file was seen; the
        // test requires none.
        if (!counter || !Json::string(*json, "payload")) {
            ++brokenReads;
            continue;
        }
        ++wholeReads;
        // Counters run from 0 to kRounds - 1, so 149 marks the final round.
        sawLast = *counter == kRounds - 1;
    }
    ASSERT_TRUE(writer.waitForFinished(30000));
    EXPECT_EQ(writer.exitCode(), 0);
    EXPECT_EQ(brokenReads, 0);
    EXPECT_TRUE(sawLast);
    EXPECT_GT(wholeReads, 0);
}
