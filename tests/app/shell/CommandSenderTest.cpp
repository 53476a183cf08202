#include "shell/CommandSender.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sayloft {
namespace {

// A listener in the channel's place that reads the request and then answers one byte at a time,
// never a line end, until the sender hangs up (or it has sent far more than any answer holds).
class DribblingListener
{
public:
    explicit DribblingListener(const std::string& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        m_ready = m_listener >= 0 && ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_listener, 1) == 0;
        if (m_ready)
            m_thread = std::thread([this] { serve(); });
    }
    ~DribblingListener()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }
    DribblingListener(const DribblingListener&) = delete;
    DribblingListener& operator=(const DribblingListener&) = delete;

    bool isReady() const { return m_ready; }
    // Bytes sent before the sender hung up; read once the sender returned.
    int sentBytes()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_sent;
    }

    static constexpr int kMostBytes = 200;

private:
    void serve()
    {
        const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        char buffer[256];
        bool requestRead = false;
        while (m_sent < kMostBytes) {
            // Waits for the sender for a moment between bytes: its hang-up ends the exchange.
            pollfd entry { peer, POLLIN, 0 };
            if (::poll(&entry, 1, requestRead ? 50 : 5000) > 0) {
                const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                requestRead = true;
                continue;
            }
            if (!requestRead || ::send(peer, "x", 1, MSG_NOSIGNAL) != 1)
                break;
            ++m_sent;
        }
        ::close(peer);
    }

    int m_listener = -1;
    bool m_ready = false;
    int m_sent = 0;
    std::thread m_thread;
};

// The answer's whole wait is bounded once: a listener that keeps sending a byte now and then, never
// a whole line, is given up on when the bound passed, not waited for again after each byte.
TEST(CommandSender, AnAnswerThatNeverEndsIsGivenUpOnceTheExchangesBoundPassed)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    DribblingListener listener(CommandSender::socketPath(runtime.path().toStdString()));
    ASSERT_TRUE(listener.isReady());

    const CommandSender::Outcome outcome
        = CommandSender::send(runtime.path().toStdString(), { RemoteCommand::Stop, std::nullopt }, 0.3);
    EXPECT_EQ(outcome.delivery, CommandSender::Delivery::NotTaken);
    // Byte by byte, a sender that waited afresh for each would have read on to its longest answer.
    EXPECT_LT(listener.sentBytes(), 64);
}

// Without a private runtime folder there is nowhere to find the running copy: said as that, with
// what is wrong, never as "no copy runs".
TEST(CommandSender, ARuntimeFolderThatCannotHoldTheChannelIsNamedAsTheReason)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString open = home.filePath("open");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_TRUE(QFile::setPermissions(
        open, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
    // A private folder whose channel's path is longer than a local socket's name can be.
    const QString deep = home.filePath(QString(100, 'a'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ASSERT_TRUE(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const struct
    {
        std::string folder;
        std::string problem;
    } cases[] = {
        { "", "XDG_RUNTIME_DIR is not set" },
        { home.filePath("nowhere").toStdString(),
            "the runtime folder " + home.filePath("nowhere").toStdString() + " (XDG_RUNTIME_DIR) does not exist" },
        { open.toStdString(),
            "the runtime folder " + open.toStdString() + " (XDG_RUNTIME_DIR) is not private to this user" },
        { deep.toStdString(), "the runtime folder's path is too long for a socket" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(CommandSender::send(c.folder, { RemoteCommand::Read, std::nullopt }),
            (CommandSender::Outcome { CommandSender::Delivery::NoFolder, c.problem }));
    }
}

} // namespace
} // namespace sayloft
