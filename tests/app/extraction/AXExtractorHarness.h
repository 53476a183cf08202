#pragma once

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "TestEnvironment.h"
#include "ax/FakeAccessibilityBackend.h"
#include "extraction/AccessibilityExtractor.h"
#include "log/FakeLogger.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace sayloft::test {

// An extractor over the in-memory accessibility backend, with a manual clock, a captured log, and
// waits and file checks recorded instead of made. Work runs on the extractor's own worker thread.
// Excerpts of read text reach the log only while `excerpts` is set (off by default).
struct AXExtractorHarness
{
    ManualClock clock;
    FakeAccessibilityBackend backend { clock };
    FakeLogger logger;
    std::vector<double> waits; // seconds the worker was asked to block
    std::set<std::filesystem::path> existingFiles;
    std::atomic<bool> excerpts = false; // read by the worker thread
    AccessibilityExtractor extractor { AccessibilityExtractor::Environment {
        backend,
        logger,
        clock,
        [this] { return excerpts.load(); },
        [this](double seconds) { waits.push_back(seconds); },
        [this](const std::filesystem::path& path) { return existingFiles.contains(path); },
    } };

    void load(const std::string& fixture)
    {
        const auto error = backend.loadFile(fixturePath("ax/" + fixture));
        ASSERT_FALSE(error.has_value()) << *error;
    }
    void loadJson(const std::string& json)
    {
        const auto error = backend.loadJson(json);
        ASSERT_FALSE(error.has_value()) << *error;
    }

    // An application whose focused text view lies `depth` groups deep in its window, as some
    // toolkits nest their views; nothing is selected. The view's characters are 10 by 20 points
    // from (100, 100).
    static std::string nestedTextViewJson(std::int32_t pid, int depth)
    {
        std::string inner = R"({"id": "deepView", "role": "AXTextArea", "frame": [100, 100, 400, 200],
            "value": "First line of text.\nSecond line.", "text": {"grid": {"charWidth": 10, "lineHeight": 20}},
            "selection": [0, 0]})";
        for (int i = 0; i < depth; ++i) {
            inner = R"({"role": "AXGroup", "frame": [0, 0, 1000, 800], "children": [)" + inner + "]}";
        }
        return R"({"applications": [{"pid": )" + std::to_string(pid) + R"(, "focused": "deepView", "children": [
            {"role": "AXWindow", "frame": [0, 0, 1000, 800], "children": [)"
            + inner + "]}]}]}";
    }

    // Runs the work on the extractor's queue and waits for its value, or rethrows what it threw.
    template <typename Work> auto onQueue(Work work)
    {
        auto outcome = awaitTask(extractor.run(std::move(work)));
        if (!outcome.finished) {
            throw std::runtime_error("the extractor's work did not finish");
        }
        if (outcome.error) {
            std::rethrow_exception(outcome.error);
        }
        return std::move(*outcome.value);
    }

    // Set-up only (the call log is cleared): gives an application's focus to one of its elements.
    void focus(std::int32_t pid, const std::string& id)
    {
        backend.applicationElement(pid).setAttribute("AXFocusedUIElement", AXValue(backend.element(id)));
        backend.clearCalls();
    }
    // Set-up only (the call log is cleared): replaces what an element answers for an attribute.
    void set(const std::string& id, const std::string& attribute, AXValue value)
    {
        backend.element(id).setAttribute(attribute, std::move(value));
        backend.clearCalls();
    }

    std::vector<std::string> traces() const { return logger.messages("ax"); }
    bool traced(const std::string& line) const
    {
        const auto lines = traces();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // How many requests of one kind an element received ("editor AXStringForRange").
    long count(const std::string& call) const
    {
        const auto calls = backend.calls();
        return std::count(calls.begin(), calls.end(), call);
    }
    // Every request the backend received came from a worker thread, never from the main thread.
    void expectNoRequestsOnMainThread() const
    {
        for (const auto& call : backend.callRecords()) {
            EXPECT_NE(call.thread, QCoreApplication::instance()->thread()) << call.node << " " << call.request;
        }
    }
    bool allRequestsOnQueue() const
    {
        for (const auto& call : backend.callRecords()) {
            if (call.thread != extractor.queueThread()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace sayloft::test
