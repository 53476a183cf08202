#include "extraction/AccessibilityExtractor.h"

#include "AsyncTestSupport.h"
#include "Clock.h"
#include "TempDir.h"
#include "TestEnvironment.h"
#include "ax/FakeAccessibilityBackend.h"
#include "extraction/AXHelpers.h"
#include "log/FakeLogger.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>

using namespace sayloft;
using test::awaitTask;
using test::Gate;

namespace {

class AccessibilityExtractorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(backend.loadFile(test::fixturePath("ax/chains.json")), std::nullopt);
        ASSERT_EQ(backend.loadFile(test::fixturePath("ax/helpers.json")), std::nullopt);
    }

    void TearDown() override
    {
        // No accessibility request may ever run on the main thread.
        for (const auto& call : backend.callRecords()) {
            EXPECT_NE(call.thread, QCoreApplication::instance()->thread()) << call.node << " " << call.request;
        }
    }

    AccessibilityExtractor::Environment environment()
    {
        return AccessibilityExtractor::Environment {
            backend,
            logger,
            clock,
            [this] { return excerpts.load(); },
            [this](double seconds) {
                std::lock_guard lock(mutex);
                waits.push_back(seconds);
                clock.advance(seconds);
            },
            [this](const std::filesystem::path& path) {
                std::lock_guard lock(mutex);
                probed.push_back(path.string());
                return existing.contains(path.string());
            },
        };
    }

    // Runs work on the extractor's queue and waits for its value.
    template <typename Work> auto onQueue(Work work)
    {
        auto outcome = awaitTask(extractor->run(std::move(work)));
        EXPECT_TRUE(outcome.finished && !outcome.error);
        return std::move(*outcome.value);
    }

    AXElement at(std::string_view id) { return backend.element(id); }
    std::vector<std::string> ids(const std::vector<AXElement>& elements)
    {
        std::vector<std::string> out;
        for (const auto& element : elements) {
            out.push_back(backend.idOf(element));
        }
        return out;
    }
    std::vector<std::string> traces() { return logger.messages("ax"); }

    ManualClock clock;
    FakeAccessibilityBackend backend { clock };
    FakeLogger logger;
    std::atomic<bool> excerpts = false;
    std::mutex mutex;
    std::vector<double> waits;
    std::vector<std::string> probed;
    std::set<std::string> existing;
    std::unique_ptr<AccessibilityExtractor> extractor = std::make_unique<AccessibilityExtractor>(environment());
};

std::vector<ReadingBlock> blocksFrom(std::u16string text)
{
    return { makeBlock(std::move(text), BlockRole::Body, std::nullopt, 0) };
}

} // namespace

TEST_F(AccessibilityExtractorTest, WorkRunsOnTheQueueAndItsRequestsNeverOnTheMainThread)
{
    const auto [thread, role]
        = onQueue([this] { return std::make_pair(QThread::currentThread(), AX::string(at("word"), "AXRole")); });
    EXPECT_EQ(thread, extractor->queueThread());
    EXPECT_NE(thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(role, u"AXStaticText");
    ASSERT_EQ(backend.callRecords().size(), 1u);
    EXPECT_EQ(backend.callRecords()[0].thread, extractor->queueThread());
}

TEST_F(AccessibilityExtractorTest, RunHandsBackTheWorksErrorUnchanged)
{
    const auto outcome = awaitTask(
        extractor->run([]() -> std::optional<AXCursorResult> { throw ReadingError(ReadingError::Kind::SecureField); }));
    ASSERT_TRUE(outcome.finished);
    EXPECT_EQ(test::exceptionAs<ReadingError>(outcome.error), ReadingError(ReadingError::Kind::SecureField));
    EXPECT_EQ(onQueue([] { return std::optional<AXCursorResult>(); }).has_value(), false);
}

TEST_F(AccessibilityExtractorTest, TwoExtractorsWorkAtOnce)
{
    AccessibilityExtractor selection(environment());
    Gate gate;
    // The pointer extractor is held up inside a request; the selection extractor still answers.
    auto slow = extractor->run([this, &gate] {
        const bool opened = gate.wait();
        return opened && AX::string(at("word"), "AXValue") == u"Pointed words";
    });
    const auto quick = awaitTask(selection.run([this] { return AX::string(at("label"), "AXValue"); }));
    ASSERT_TRUE(quick.finished);
    EXPECT_EQ(*quick.value, u"Inside");
    gate.open();
    const auto held = awaitTask(std::move(slow));
    ASSERT_TRUE(held.finished);
    EXPECT_TRUE(*held.value);
    EXPECT_NE(selection.queueThread(), extractor->queueThread());
}

TEST_F(AccessibilityExtractorTest, TraceLinesGoToTheAxCategoryAndExcerptsOnlyWhenAllowed)
{
    onQueue([this] {
        extractor->trace("cursor: hit-test failed");
        extractor->traceExcerpt("leaf \"secret text\"");
        return 0;
    });
    excerpts = true;
    extractor->traceExcerpt("leaf \"😀 shown\"");
    EXPECT_EQ(traces(), (std::vector<std::string> { "cursor: hit-test failed", "leaf \"😀 shown\"" }));
    EXPECT_EQ(logger.lines().front().level, LogLevel::Default);
}

TEST_F(AccessibilityExtractorTest, ManualAccessibilityIsSwitchedOnOncePerProcess)
{
    const std::filesystem::path folder = "/opt/chat";
    existing = { (folder / "Electron Framework.framework").string(),
        (folder / "Google Chrome Framework.framework").string() };
    const auto app = backend.applicationElement(300);
    onQueue([&] {
        extractor->enableManualAccessibilityIfNeeded(app, 300, folder);
        extractor->enableManualAccessibilityIfNeeded(app, 300, folder);
        return 0;
    });
    EXPECT_EQ(probed, (std::vector<std::string> { "/opt/chat/Electron Framework.framework" }));
    EXPECT_EQ(backend.valueSet("app300", "AXManualAccessibility"), AXValue(true));
    EXPECT_EQ(backend.calls(), (std::vector<std::string> { "app300 set AXManualAccessibility" }));
    EXPECT_EQ(waits, (std::vector<double> { 0.3 }));
    EXPECT_EQ(extractor->manualAXEnabled(), (std::set<std::int32_t> { 300 }));
}

TEST_F(AccessibilityExtractorTest, ManualAccessibilityEdgeCases)
{
    const auto app = backend.applicationElement(301);
    // Without a folder nothing is examined or recorded, so a later call with one examines it.
    onQueue([&] {
        extractor->enableManualAccessibilityIfNeeded(app, 301, std::nullopt);
        return 0;
    });
    EXPECT_TRUE(probed.empty());
    EXPECT_TRUE(extractor->manualAXEnabled().empty());

    // A native application: all seven names are looked for once, nothing is set.
    onQueue([&] {
        extractor->enableManualAccessibilityIfNeeded(app, 301, std::filesystem::path("/usr/bin"));
        extractor->enableManualAccessibilityIfNeeded(app, 301, std::filesystem::path("/usr/bin"));
        return 0;
    });
    ASSERT_EQ(probed.size(), 7u);
    EXPECT_EQ(probed.back(), "/usr/bin/Vivaldi Framework.framework");
    EXPECT_EQ(extractor->manualAXEnabled(), (std::set<std::int32_t> { 301 }));
    EXPECT_TRUE(backend.calls().empty());

    // A refusal is accepted without a wait.
    existing = { "/opt/arc/Arc Framework.framework" };
    backend.fail("app300", "set AXManualAccessibility", AXError::AttributeUnsupported);
    onQueue([&] {
        extractor->enableManualAccessibilityIfNeeded(
            backend.applicationElement(300), 300, std::filesystem::path("/opt/arc"));
        return 0;
    });
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(extractor->manualAXEnabled(), (std::set<std::int32_t> { 300, 301 }));
    EXPECT_TRUE(traces().empty());
}

TEST_F(AccessibilityExtractorTest, ApplicationFolderIsTheExecutablesFolder)
{
    test::TempDir proc;
    std::filesystem::create_directories(proc.path() / "4242");
    std::filesystem::create_symlink("/opt/Some App 😀/bin/app", proc.path() / "4242" / "exe");
    EXPECT_EQ(
        AccessibilityExtractor::applicationFolder(4242, proc.path()), std::filesystem::path("/opt/Some App 😀/bin"));
    EXPECT_EQ(AccessibilityExtractor::applicationFolder(4243, proc.path()), std::nullopt);
    EXPECT_EQ(AccessibilityExtractor::applicationFolder(0, proc.path()), std::nullopt);
}

TEST_F(AccessibilityExtractorTest, DescribeNamesRoleAndSubrole)
{
    const struct
    {
        const char* id;
        const char* description;
    } cases[] = {
        { "main", "AXGroup/AXLandmarkMain" },
        { "word", "AXStaticText" },
        { "subroleOnly", "AXLandmarkMain" },
        { "numbers", "" }, // a role that is not text
        { "halfBroken", "AXGroup" }, // the subrole cannot be read
        { "dead", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        backend.clearCalls();
        EXPECT_EQ(onQueue([&] { return extractor->describe(at(c.id)); }), c.description);
        EXPECT_EQ(backend.calls(), (std::vector<std::string> { std::string(c.id) + " attributes AXRole,AXSubrole" }));
    }
}

TEST_F(AccessibilityExtractorTest, HitTestSetsTheTimeOutAndRetriesABusyApplicationOnce)
{
    const auto app = backend.applicationElement(300);
    const ScreenPoint overWord { 220, 115 };
    EXPECT_EQ(onQueue([&] { return extractor->hitTest(app, overWord); }), at("word"));
    EXPECT_DOUBLE_EQ(backend.messagingTimeout("word"), 0.5);
    EXPECT_TRUE(waits.empty());

    const struct
    {
        AXError first;
        bool secondFails;
        std::optional<std::string> trace;
        std::vector<double> waits;
    } cases[] = {
        { AXError::CannotComplete, false, std::nullopt, { 0.06 } },
        { AXError::Failure, true, "hit-test AXError -25200", { 0.06 } },
        { AXError::NotImplemented, false, "hit-test AXError -25208", {} },
        // An element replaced on the way, in an application that still answers.
        { AXError::InvalidElement, false, std::nullopt, { 0.06 } },
        { AXError::InvalidElement, true, "hit-test AXError -25202", { 0.06 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(toString(c.first));
        waits.clear();
        logger.clear();
        backend.fail("app300", "elementAtPosition", c.first, c.secondFails ? 2 : 1);
        const auto hit = onQueue([&] { return extractor->hitTest(app, overWord); });
        EXPECT_EQ(hit.has_value(), !c.trace.has_value());
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(traces(), c.trace ? std::vector<std::string> { *c.trace } : std::vector<std::string> {});
        backend.fail("app300", "elementAtPosition", AXError::Failure, 0);
    }

    // An application that no longer answers is not asked again.
    waits.clear();
    logger.clear();
    backend.fail("app300", "elementAtPosition", AXError::InvalidElement, 1);
    backend.fail("app300", "AXRole", AXError::InvalidElement, 1);
    EXPECT_EQ(onQueue([&] { return extractor->hitTest(app, overWord); }), std::nullopt);
    EXPECT_TRUE(waits.empty());
    backend.fail("app300", "elementAtPosition", AXError::Failure, 0);
    backend.fail("app300", "AXRole", AXError::Failure, 0);

    logger.clear();
    EXPECT_EQ(onQueue([&] { return extractor->hitTest(app, ScreenPoint { 5000, 5000 }); }), std::nullopt);
    EXPECT_EQ(traces(), (std::vector<std::string> { "hit-test AXError -25212" }));
}

TEST_F(AccessibilityExtractorTest, AncestorsRunUpToTheApplicationWithinTheLimit)
{
    EXPECT_EQ(ids(onQueue([&] { return extractor->ancestors(at("word"), 60); })),
        (std::vector<std::string> { "word", "article", "main", "page", "tabScroll", "browserWindow", "app300" }));
    EXPECT_EQ(ids(onQueue([&] { return extractor->ancestors(at("word"), 3); })),
        (std::vector<std::string> { "word", "article", "main" }));
    EXPECT_TRUE(onQueue([&] { return extractor->ancestors(at("word"), 0); }).empty());

    backend.fail("article", "AXParent", AXError::CannotComplete);
    EXPECT_EQ(ids(onQueue([&] { return extractor->ancestors(at("word"), 60); })),
        (std::vector<std::string> { "word", "article" }));
}

TEST_F(AccessibilityExtractorTest, AChainLongerThanTheLimitEndsThere)
{
    nlohmann::json node = { { "id", "deepest" }, { "role", "AXStaticText" } };
    for (int level = 0; level < 70; ++level) {
        node = { { "role", "AXGroup" }, { "children", nlohmann::json::array({ node }) } };
    }
    node["pid"] = 400;
    ASSERT_EQ(backend.loadJson(nlohmann::json { { "applications", { node } } }.dump()), std::nullopt);
    const auto chain = onQueue([&] { return extractor->ancestors(at("deepest"), 60); });
    ASSERT_EQ(chain.size(), 60u);
    EXPECT_NE(backend.idOf(chain.back()), "app400");
}

TEST_F(AccessibilityExtractorTest, ContentRootIsTheFirstLandmarkOrWebAreaElseTheInnermostScrollArea)
{
    const struct
    {
        const char* start;
        int max;
        std::optional<std::string> root;
    } cases[] = {
        { "word", 60, "main" }, // a landmark inside the web area comes first going outward
        { "aside", 60, "page" }, // outside the landmark: the web area
        { "label", 60, "innerScroll" }, // nested scroll areas: the innermost
        { "unnamed", 60, "innerScroll" }, // an element without a role is passed over
        { "toolbarLabel", 60, std::nullopt }, // the window is reached with no scroll area
        { "label", 2, "innerScroll" }, // a chain that stops before the window
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + std::to_string(c.max));
        const auto root = onQueue([&] { return extractor->contentRoot(extractor->ancestors(at(c.start), c.max)); });
        EXPECT_EQ(root ? std::optional<std::string>(backend.idOf(*root)) : std::nullopt, c.root);
    }
    EXPECT_EQ(onQueue([&] { return extractor->contentRoot({}); }), std::nullopt);

    backend.fail("main", "attributes", AXError::CannotComplete);
    const auto root = onQueue([&] { return extractor->contentRoot(extractor->ancestors(at("word"), 60)); });
    EXPECT_EQ(root, at("page"));
}

TEST_F(AccessibilityExtractorTest, RefinementHintRunsItsRequestsOnTheQueueWhenAwaited)
{
    std::atomic<QThread*> ranOn = nullptr;
    const auto leaf = at("word");
    auto hint = extractor->makeRefinementHint(
        u"Pointed words 😀", ScreenRect(210, 110, 200, 18), [leaf, &ranOn](std::int64_t offset) {
            ranOn = QThread::currentThread();
            const auto text = AX::string(leaf, "AXValue").value_or(u"");
            return blocksFrom(UTF16Text::suffix(text, offset));
        });
    EXPECT_EQ(hint.leafText, u"Pointed words 😀");
    EXPECT_EQ(hint.leafFrame, ScreenRect(210, 110, 200, 18));

    const auto blocks = awaitTask(hint.blocksFromLeafOffset(8));
    ASSERT_TRUE(blocks.finished);
    ASSERT_EQ(blocks.value->size(), 1u);
    EXPECT_EQ(blocks.value->front().text, u"words");
    EXPECT_EQ(ranOn.load(), extractor->queueThread());

    // Kept after the extractor has gone, it gives nothing and touches nothing.
    extractor.reset();
    backend.clearCalls();
    const auto late = awaitTask(hint.blocksFromLeafOffset(0));
    ASSERT_TRUE(late.finished);
    EXPECT_TRUE(late.value->empty());
    EXPECT_TRUE(backend.calls().empty());
}

TEST_F(AccessibilityExtractorTest, FieldsStartEmptyAndTheLimitsAreFixed)
{
    EXPECT_FALSE(extractor->quickWalk());
    EXPECT_FALSE(extractor->docsEditorCache().has_value());
    EXPECT_TRUE(extractor->manualAXEnabled().empty());
    EXPECT_EQ(AccessibilityExtractor::kMaxContinuationUTF16, 200000);
    EXPECT_EQ(AccessibilityExtractor::kMaxNodes, 6000);
    EXPECT_DOUBLE_EQ(AccessibilityExtractor::kWalkDeadline, 1.5);
    EXPECT_EQ(extractor->queueThread()->objectName(), "Sayloft.ax");
}
