// The window under a point in sway's window tree, as its command socket answers: the content
// within a container's rect, the topmost of those that are visible (fullscreen above floating above
// tiled), and nothing for an answer that is not such a tree.
#include "capture/SwayShownWindows.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft {
namespace {

// A monitor of 1280 × 720 points with two tiled windows side by side (the left one's title bar
// 24 points high), a hidden one on another workspace, and a floating one above the right one.
constexpr std::string_view kTree = R"({
  "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
  "nodes": [{
    "id": 3, "type": "output", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
    "nodes": [
      {"id": 4, "type": "workspace", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
       "nodes": [
         {"id": 5, "type": "con", "pid": 101, "visible": true,
          "rect": {"x": 0, "y": 0, "width": 640, "height": 720},
          "window_rect": {"x": 2, "y": 24, "width": 636, "height": 694}, "nodes": [], "floating_nodes": []},
         {"id": 6, "type": "con", "pid": 102, "visible": true,
          "rect": {"x": 640, "y": 0, "width": 640, "height": 720},
          "window_rect": {"x": 0, "y": 0, "width": 640, "height": 720}, "nodes": [], "floating_nodes": []}
       ],
       "floating_nodes": [
         {"id": 8, "type": "floating_con", "pid": 104, "visible": true,
          "rect": {"x": 900, "y": 100, "width": 200, "height": 100},
          "window_rect": {"x": 0, "y": 0, "width": 200, "height": 100}, "nodes": [], "floating_nodes": []}
       ]},
      {"id": 9, "type": "workspace", "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
       "nodes": [
         {"id": 10, "type": "con", "pid": 103, "visible": false,
          "rect": {"x": 0, "y": 0, "width": 1280, "height": 720},
          "window_rect": {"x": 0, "y": 0, "width": 1280, "height": 720}, "nodes": [], "floating_nodes": []}
       ], "floating_nodes": []}
    ], "floating_nodes": []
  }],
  "floating_nodes": []
})";

TEST(SwayShownWindowsTest, TheTopmostVisibleWindowUnderThePoint)
{
    const struct
    {
        const char* name;
        ScreenPoint point;
        std::optional<std::int32_t> pid;
        ScreenRect frame;
    } cases[] = {
        { "the left window's content", { 100, 300 }, 101, ScreenRect(2, 24, 636, 694) },
        { "the right window", { 700, 300 }, 102, ScreenRect(640, 0, 640, 720) },
        { "the floating window above the right one", { 950, 150 }, 104, ScreenRect(900, 100, 200, 100) },
        { "the left window's title bar", { 100, 10 }, std::nullopt, ScreenRect() },
        { "off the monitor", { 1400, 300 }, std::nullopt, ScreenRect() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WindowListEntry> found = SwayShownWindows::windowAtInTree(kTree, c.point);
        ASSERT_EQ(found.has_value(), c.pid.has_value());
        if (found) {
            EXPECT_EQ(found->pid, c.pid);
            EXPECT_EQ(found->bounds, c.frame);
        }
    }
}

TEST(SwayShownWindowsTest, NothingFromAnAnswerThatIsNoTreeOrWithoutASocket)
{
    for (const std::string_view answer :
        { std::string_view(""), std::string_view("not json"), std::string_view("[1, 2]"),
            std::string_view(R"({"nodes": 5})"), std::string_view(R"({"visible": true, "rect": {"x": "a"}})") }) {
        SCOPED_TRACE(std::string(answer));
        EXPECT_EQ(SwayShownWindows::windowAtInTree(answer, { 10, 10 }), std::nullopt);
    }
    SwayShownWindows absent("/nonexistent/sayloft-no-sway.sock");
    EXPECT_EQ(absent.windowAt({ 10, 10 }), std::nullopt);
}

// A command socket that answers the questions of one connection, each with `tree`, then closes.
class OneAnswer
{
public:
    OneAnswer(const std::string& path, std::string_view tree)
        : m_listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_ready = m_listening >= 0 && ::bind(m_listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
            && ::listen(m_listening, 1) == 0;
        if (!m_ready)
            return;
        m_server = std::thread([this, answer = std::string(tree)] {
            const int connection = ::accept(m_listening, nullptr, nullptr);
            char header[14];
            if (connection >= 0 && ::recv(connection, header, sizeof(header), MSG_WAITALL) == sizeof(header)) {
                const auto length = std::uint32_t(answer.size());
                const std::uint32_t type = 4;
                std::string reply = "i3-ipc";
                reply.append(reinterpret_cast<const char*>(&length), 4);
                reply.append(reinterpret_cast<const char*>(&type), 4);
                reply += answer;
                ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
            }
            if (connection >= 0)
                ::close(connection);
        });
    }
    ~OneAnswer()
    {
        if (m_server.joinable())
            m_server.join();
        if (m_listening >= 0)
            ::close(m_listening);
    }
    bool isReady() const { return m_ready; }
    // Waits for the one connection to be answered; sway is gone afterwards.
    void finish()
    {
        if (m_server.joinable())
            m_server.join();
        ::close(std::exchange(m_listening, -1));
    }

private:
    int m_listening;
    bool m_ready = false;
    std::thread m_server;
};

// The tree asked ahead answers the next question without sway being asked again (it answers one
// connection here); the one after it asks sway anew.
TEST(SwayShownWindowsTest, TheTreeAskedAheadAnswersTheNextQuestionOnce)
{
    const test::TempDir folder;
    const std::string path = (folder.path() / "sway.sock").string();
    OneAnswer sway(path, kTree);
    ASSERT_TRUE(sway.isReady());
    SwayShownWindows windows(path);
    windows.askAhead();
    sway.finish();

    const std::optional<WindowListEntry> found = windows.windowAt({ 100, 100 });
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, 101);
    EXPECT_EQ(windows.windowAt({ 100, 100 }), std::nullopt) << "the tree asked ahead was used twice";
}

} // namespace
} // namespace sayloft
