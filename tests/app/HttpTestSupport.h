#pragma once

#include "FakeHttpServer.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

// Readable Qt texts in test failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << bytes.toStdString() << '"';
}

namespace sayloft::test {

// The fake server's address with `path` (which may hold a query).
inline QUrl urlOf(const FakeHttpServer& server, const std::string& path)
{
    return QUrl(QString::fromStdString(server.baseUrl() + path));
}

// Runs `action` on the main thread once the server has received `count` requests: cancels, stops or
// deletes something while a request is in flight. Watches for five seconds at most, and only while
// the returned timer lives.
[[nodiscard]] inline std::unique_ptr<QTimer> whenRequested(
    const FakeHttpServer& server, std::size_t count, std::function<void()> action)
{
    auto poll = std::make_unique<QTimer>();
    QTimer* timer = poll.get();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    timer->setInterval(std::chrono::milliseconds(2));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, &server, count, deadline, action = std::move(action)] {
        if (server.requests().size() >= count) {
            timer->stop();
            action();
        } else if (std::chrono::steady_clock::now() >= deadline) {
            timer->stop();
        }
    });
    timer->start();
    return poll;
}

// Runs the event loop until the server has received `count` requests; false when five seconds
// passed first. For requests sent in the background, which need the loop to leave.
inline bool waitForRequests(const FakeHttpServer& server, std::size_t count)
{
    QEventLoop loop;
    const auto watch = whenRequested(server, count, [&loop] { loop.quit(); });
    QTimer::singleShot(std::chrono::seconds(5), &loop, &QEventLoop::quit);
    if (server.requests().size() < count) {
        loop.exec();
    }
    return server.requests().size() >= count;
}

} // namespace sayloft::test
