#include "log/FakeLogger.h"
#include "log/SyslogLogger.h"

#include <gtest/gtest.h>

#include <thread>

using namespace sayloft;

TEST(LoggerTest, FakeKeepsLinesPerCategoryAcrossThreads)
{
    FakeLogger logger;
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
    EXPECT_NO_FATAL_FAILURE(logger.notice("app", "100%s %n done"));
}
