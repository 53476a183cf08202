/*
 * Tests both loggers: the fake one keeps lines from any thread, filterable by category, until
 * cleared; the syslog one takes message text literally; and its standard-error mirror shows
 * nothing, only errors, or every line, by mode. Each mirror case points standard error at a
 * temporary file and reads it back.
 */
#include "log/FakeLogger.h"
#include "log/SyslogLogger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace sayloft;

TEST(LoggerTest, FakeKeepsLinesPerCategoryAcrossThreads)
{
    FakeLogger logger;
    // Joining before logging "start" fixes the order, so that line is last.
    std::thread worker([&] { logger.notice("ax", "cursor: hit AXStaticText"); });
    worker.join();
    logger.info("app", "start");
    EXPECT_EQ(logger.messages("ax"), std::vector<std::string> { "cursor: hit AXStaticText" });
    EXPECT_EQ(logger.lines().back(), (FakeLogger::Line { "app", LogLevel::Info, "start" }));
    logger.clear();
    EXPECT_TRUE(logger.lines().empty());
}

TEST(LoggerTest, SyslogTakesPercentSignsLiterally)
{
    SyslogLogger logger;
    // Format directives here would read arguments that were never passed.
    EXPECT_NO_FATAL_FAILURE(logger.notice("app", "100%s %n done"));
}

// A terminal that started the program shows what a user should act on; every line only on request.
TEST(LoggerTest, StandardErrorShowsErrorsUnlessEveryLineIsAsked)
{
    const struct
    {
        SyslogLogger::Mirror mirror;
        std::string shown;
    } cases[] = {
        { SyslogLogger::Mirror::None, "" },
        { SyslogLogger::Mirror::Errors, "com.sayloft.app [audio] the output device failed\n" },
        { SyslogLogger::Mirror::Everything,
            "com.sayloft.app [ax] hit-test: nothing\ncom.sayloft.app [app] launched\n"
            "com.sayloft.app [audio] the output device failed\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        char path[] = "/tmp/sayloft-stderr-XXXXXX";
        const int file = mkstemp(path);
        ASSERT_GE(file, 0);
        // Flushing first keeps earlier buffered output out of the file.
        std::fflush(stderr);
        const int saved = dup(STDERR_FILENO);
        dup2(file, STDERR_FILENO);
        {
            SyslogLogger logger(c.mirror);
            logger.info("ax", "hit-test: nothing");
            logger.notice("app", "launched");
            logger.error("audio", "the output device failed");
        }
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::string shown(4096, '\0');
        // pread reads from offset 0, since the file offset sits at the end; a failed read (-1)
        // gives an empty string.
        shown.resize(std::size_t(std::max<ssize_t>(0, pread(file, shown.data(), shown.size(), 0))));
        close(file);
        unlink(path);
        EXPECT_EQ(shown, c.shown);
    }
}
