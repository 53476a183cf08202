/*
 * Tests ServiceConfig::load, which reads sayloft/service.json from the config folder named by a
 * given QProcessEnvironment, then lets SAYLOFT_* variables override the file. Each bad value is
 * left out and reported in problems, with messages that must not repeat the value itself. The
 * fixture points XDG_CONFIG_HOME at a fresh temporary folder, so no real user file is read.
 * Without a service URL hasService is false, and without a relay credential hasRelay is false.
 */
#include "common/ServiceConfig.h"

#include "HttpTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

// The environment starts empty, so load sees only the variables each test inserts.
class ServiceConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed temporary folder would leave an empty path and the tests would read from the
        // wrong place.
        ASSERT_TRUE(folder.isValid());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    }

    // WriteOnly truncates, so each call replaces the whole file; the QFile closes at the end of
    // this scope, before load reads it.
    void writeFile(const QByteArray& content)
    {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("sayloft")));
        QFile file(folder.filePath(QStringLiteral("sayloft/service.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QTemporaryDir folder;
    QProcessEnvironment environment;
};

TEST_F(ServiceConfigTest, WithoutFileOrEnvironmentTheServiceIsOffAndElevenLabsIsPublic)
{
    // An empty environment and no file give no problems, no service, no relay and the public
    // ElevenLabs address.
    const auto loaded = ServiceConfig::load(environment);
    EXPECT_TRUE(loaded.problems.empty());
    EXPECT_TRUE(loaded.config.serviceURL.isEmpty());
    EXPECT_TRUE(loaded.config.relayCredential.isEmpty());
    EXPECT_FALSE(loaded.config.hasService());
    EXPECT_FALSE(loaded.config.hasRelay());
    EXPECT_EQ(loaded.config.elevenLabsURL, QUrl(QStringLiteral("https://api.elevenlabs.io")));
}

TEST_F(ServiceConfigTest, TheEnvironmentWinsOverTheFile)
{
    // The unknown key "other" is ignored without producing a problem.
    writeFile(R"({"serviceURL":"https://svc.example/base","relayCredential":"file-secret",
                  "elevenLabsURL":"https://eleven.example","other":1})");

    const auto fromFile = ServiceConfig::load(environment);
    EXPECT_TRUE(fromFile.problems.empty());
    EXPECT_EQ(fromFile.config.serviceURL, QUrl(QStringLiteral("https://svc.example/base")));
    EXPECT_EQ(fromFile.config.relayCredential, QStringLiteral("file-secret"));
    EXPECT_EQ(fromFile.config.elevenLabsURL, QUrl(QStringLiteral("https://eleven.example")));
    EXPECT_TRUE(fromFile.config.hasRelay());

    environment.insert(QStringLiteral("SAYLOFT_SERVICE_URL"), QStringLiteral("http://127.0.0.1:9000"));
    // Set but empty, a variable still overrides the file: the relay credential becomes empty and
    // the ElevenLabs URL falls back to the public default.
    environment.insert(QStringLiteral("SAYLOFT_RELAY_CREDENTIAL"), QString());
    environment.insert(QStringLiteral("SAYLOFT_ELEVENLABS_URL"), QString());
    const auto overridden = ServiceConfig::load(environment);
    EXPECT_TRUE(overridden.problems.empty());
    EXPECT_EQ(overridden.config.serviceURL, QUrl(QStringLiteral("http://127.0.0.1:9000")));
    EXPECT_TRUE(overridden.config.relayCredential.isEmpty()) << "set to nothing, the variable turns the relay off";
    EXPECT_FALSE(overridden.config.hasRelay());
    EXPECT_EQ(overridden.config.elevenLabsURL, QUrl(QStringLiteral("https://api.elevenlabs.io")));
}

TEST_F(ServiceConfigTest, BadValuesAreLeftOutAndNamedWithoutTheirContent)
{
    // Expected problem counts: wrong types gives 2 because the null elevenLabsURL is treated as
    // absent, not as a bad value; the too-deep case nests 64 arrays and rejects the whole file as
    // one problem.
    const struct
    {
        const char* name;
        QByteArray file;
        std::size_t problems;
    } cases[] = {
        { "not JSON", "{serviceURL:", 1 },
        { "not an object", R"(["https://svc.example"])", 1 },
        { "wrong types", R"({"serviceURL":5,"relayCredential":true,"elevenLabsURL":null})", 2 },
        { "not http", R"({"serviceURL":"ftp://svc.example","relayCredential":"hunter2"})", 1 },
        { "relative", R"({"serviceURL":"svc.example/api","relayCredential":"hunter2"})", 1 },
        { "no host", R"({"serviceURL":"https://","relayCredential":"hunter2"})", 1 },
        { "nested too deep",
            R"({"serviceURL":"https://svc.example","relayCredential":"hunter2","x":)" + QByteArray(64, '[')
                + QByteArray(64, ']') + "}",
            1 },
    };
    // Every case rewrites the same file, and each leaves serviceURL out because either the file or
    // the URL is rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file);
        const auto loaded = ServiceConfig::load(environment);
        EXPECT_TRUE(loaded.config.serviceURL.isEmpty());
        EXPECT_EQ(loaded.config.elevenLabsURL, QUrl(QStringLiteral("https://api.elevenlabs.io")));
        EXPECT_EQ(loaded.problems.size(), c.problems);
        // Messages may name the key but never its value, so neither the credential nor the host
        // may appear.
        for (const auto& problem : loaded.problems) {
            EXPECT_FALSE(problem.contains(QStringLiteral("hunter2")));
            EXPECT_FALSE(problem.contains(QStringLiteral("svc.example")));
        }
    }

    // The file from the last case is still present, so the variable's problem is checked as the
    // last entry after the file's.
    environment.insert(QStringLiteral("SAYLOFT_ELEVENLABS_URL"), QStringLiteral("mailto:x@example.com"));
    const auto badVariable = ServiceConfig::load(environment);
    EXPECT_EQ(badVariable.config.elevenLabsURL, QUrl(QStringLiteral("https://api.elevenlabs.io")));
    EXPECT_EQ(badVariable.problems.back(), QStringLiteral("SAYLOFT_ELEVENLABS_URL is not an http or https address"));
}

TEST_F(ServiceConfigTest, WithoutAnAbsoluteXdgConfigHomeTheFileIsUnderHomeDotConfig)
{
    // With HOME at the temporary folder, the fallback path is folder/.config/sayloft/service.json.
    environment.insert(QStringLiteral("HOME"), folder.path());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral(".config/sayloft")));
    QFile file(folder.filePath(QStringLiteral(".config/sayloft/service.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"serviceURL":"https://svc.example"})");
    // Closed here so the content is written before load reads it.
    file.close();

    // Unset, or relative (which would name a folder under wherever the program was started).
    for (const std::optional<QString>& value :
        { std::optional<QString>(), std::optional(QStringLiteral("relative/config")) }) {
        SCOPED_TRACE(value.value_or(QStringLiteral("(unset)")).toStdString());
        // Removed each round because the previous round may have set the relative value.
        environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
        if (value) {
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), *value);
        }
        EXPECT_EQ(ServiceConfig::load(environment).config.serviceURL, QUrl(QStringLiteral("https://svc.example")));
    }
}

} // namespace
} // namespace sayloft
