#include "ax/AtSpiWindowStack.h"

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace sayloft {
namespace {

using test::TestDisplay;
using test::WindowOptions;

const QColor kGrey(128, 128, 128);

// The window stack reads what any program may write on its windows: a process id or a shadow
// width that no real process or window has must not name another process or reach past the window.
class AtSpiWindowStackTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(display.isOpen()); }

    TestDisplay display { std::getenv("DISPLAY") };
    AtSpiWindowStack stack;
};

TEST_F(AtSpiWindowStackTest, AWindowNamesAProcessOnlyWithAProcessId)
{
    struct Case
    {
        const char* name;
        std::optional<std::int64_t> property;
        std::int32_t pid; // 0: no process
    };
    const Case cases[] = {
        { "a process", 4242, 4242 },
        { "the highest process id", 0x7fffffff, 0x7fffffff },
        { "none", std::nullopt, 0 },
        { "0, which is no process", 0, 0 },
        { "2^31, beyond every process id", 0x80000000LL, 0 },
        { "2^32 - 1, which must not turn into -1", 0xffffffffLL, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOptions options;
        options.pid = c.property;
        const auto window = display.createWindow(ScreenRect(30, 40, 120, 90), kGrey, options);
        display.sync();
        const auto top = stack.topWindowAt({ 60, 70 });
        ASSERT_TRUE(top.has_value());
        EXPECT_EQ(top->window, window);
        EXPECT_EQ(top->pid, c.pid);
        // Asked for the number the property would give as a signed value, the stack finds nothing.
        if (c.property) {
            EXPECT_EQ(stack.windowsOf(static_cast<std::int32_t>(static_cast<std::uint32_t>(*c.property))).size(),
                c.pid > 0 ? 1u : 0u);
        }
        display.destroyWindow(window);
        display.sync();
    }
}

TEST_F(AtSpiWindowStackTest, AShadowEndsAtTheWindowsEdges)
{
    using Shadows = std::array<std::uint32_t, 4>;
    struct Case
    {
        const char* name;
        std::vector<unsigned long> property; // left, right, top, bottom
        std::optional<Shadows> shadows;
    };
    // The window is 200 wide and 150 high.
    const Case cases[] = {
        { "none said", {}, std::nullopt },
        { "a toolkit's usual shadow", { 23, 23, 15, 31 }, Shadows { 23, 23, 15, 31 } },
        { "wider than the window", { 5000, 23, 15, 31 }, Shadows { 200, 23, 15, 31 } },
        { "taller than the window", { 23, 23, 15, 5000 }, Shadows { 23, 23, 15, 150 } },
        { "2^31", { 0, 0x80000000UL, 0x80000000UL, 0 }, Shadows { 0, 200, 150, 0 } },
        { "2^32 - 1 on every side", { 0xffffffffUL, 0xffffffffUL, 0xffffffffUL, 0xffffffffUL },
            Shadows { 200, 200, 150, 150 } },
    };
    constexpr std::int32_t kPid = 4343;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowOptions options;
        options.pid = kPid;
        options.gtkFrameExtents = c.property;
        const auto window = display.createWindow(ScreenRect(60, 60, 200, 150), kGrey, options);
        display.sync();
        const auto windows = stack.windowsOf(kPid);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows.front().window, window);
        EXPECT_EQ(windows.front().frame, ScreenRect(60, 60, 200, 150));
        EXPECT_EQ(windows.front().shadows, c.shadows);
        display.destroyWindow(window);
        display.sync();
    }
}

} // namespace
} // namespace sayloft
