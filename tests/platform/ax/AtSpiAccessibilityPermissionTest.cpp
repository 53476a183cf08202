// The accessibility switch as the bus launcher tells it, against a launcher of the test's own on a
// private bus that answers late or not at all, as one does on a loaded machine.
#include "ax/AtSpiAccessibilityPermission.h"

#include "PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sayloft {
namespace {

constexpr int kBoundMs = 2000; // each question's bound: long enough for an answer on a loaded machine
constexpr int kHangMs = 30000; // only a hang waits this long

// The launcher's status object alone: answers "Get" of org.a11y.Status IsEnabled with the flag it
// is given, except that it keeps the first `withheld` questions unanswered until the next one comes
// (so their answers arrive after the asker gave up on them). Serves on a thread of its own, so that
// a question the test's thread blocks on is answered.
class ScriptedStatus
{
public:
    explicit ScriptedStatus(const QString& busAddress)
        : m_connectionName(QStringLiteral("scripted-a11y-status"))
        , m_thread(std::make_unique<QThread>())
    {
        auto bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
        m_handler = new Handler(*this);
        m_published = bus.registerVirtualObject(QStringLiteral("/org/a11y/bus"), m_handler)
            && bus.registerService(QStringLiteral("org.a11y.Bus"));
        m_handler->moveToThread(m_thread.get());
        QObject::connect(m_thread.get(), &QThread::finished, m_handler, &QObject::deleteLater);
        m_thread->start();
    }
    ~ScriptedStatus()
    {
        QDBusConnection::disconnectFromBus(m_connectionName);
        m_thread->quit();
        m_thread->wait();
    }
    ScriptedStatus(const ScriptedStatus&) = delete;
    ScriptedStatus& operator=(const ScriptedStatus&) = delete;

    bool isPublished() const { return m_published; }
    void script(bool enabled, int withheld)
    {
        std::lock_guard lock(m_mutex);
        m_enabled = enabled;
        m_withheld = withheld;
    }
    int questions() const
    {
        std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    class Handler : public QDBusVirtualObject
    {
    public:
        explicit Handler(ScriptedStatus& status)
            : m_status(status)
        {
        }
        bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
        {
            for (const QDBusMessage& reply : m_status.answer(message)) {
                connection.send(reply);
            }
            return true;
        }
        QString introspect(const QString&) const override { return {}; }

    private:
        ScriptedStatus& m_status;
    };

    // The replies to send now: the held questions' late ones first, then this one's unless it is held.
    std::vector<QDBusMessage> answer(const QDBusMessage& call)
    {
        std::lock_guard lock(m_mutex);
        if (call.member() != QLatin1String("Get")) {
            return { call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), call.member()) };
        }
        ++m_questions;
        std::vector<QDBusMessage> replies;
        for (const QDBusMessage& held : std::exchange(m_held, {})) {
            replies.push_back(held.createReply(QVariant::fromValue(QDBusVariant(m_enabled))));
        }
        if (m_withheld > 0) {
            --m_withheld;
            call.setDelayedReply(true);
            m_held.push_back(call);
        } else {
            replies.push_back(call.createReply(QVariant::fromValue(QDBusVariant(m_enabled))));
        }
        return replies;
    }

    QString m_connectionName;
    std::unique_ptr<QThread> m_thread;
    Handler* m_handler = nullptr; // lives on m_thread; deleted when it ends
    bool m_published = false;
    mutable std::mutex m_mutex;
    bool m_enabled = true;
    int m_withheld = 0;
    int m_questions = 0;
    std::vector<QDBusMessage> m_held;
};

class AtSpiAccessibilityPermissionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_client.isConnected()) << "no private bus"; }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("a11y-status-client")); }

    QString busAddress() const { return QString::fromStdString(m_bus.address()); }
    std::unique_ptr<AtSpiAccessibilityPermission> permission()
    {
        return std::make_unique<AtSpiAccessibilityPermission>([] { return false; }, kBoundMs, m_client.name());
    }

    test::PrivateBus m_bus;
    QDBusConnection m_client = QDBusConnection::connectToBus(busAddress(), QStringLiteral("a11y-status-client"));
};

// A launcher that answers after the bound is asked again; only its answer, or no launcher at all,
// says whether accessibility is off.
TEST_F(AtSpiAccessibilityPermissionTest, ALateAnswerIsNoRefusal)
{
    const struct
    {
        const char* what;
        bool enabled;
        int withheld;
        bool expected;
        int questions;
    } cases[] = {
        { "on at once", true, 0, true, 1 },
        { "off at once", false, 0, false, 1 },
        { "on, late", true, 1, true, 2 },
        { "off, late", false, 1, false, 2 },
        { "on, late twice", true, AtSpiAccessibilityPermission::kAttempts - 1, true,
            AtSpiAccessibilityPermission::kAttempts },
        // Nothing has said off: the reading goes on, and fails by itself if it must.
        { "never in time", false, INT_MAX, true, AtSpiAccessibilityPermission::kAttempts },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedStatus status(busAddress());
        ASSERT_TRUE(status.isPublished());
        status.script(c.enabled, c.withheld);
        const auto checked = permission();
        EXPECT_EQ(checked->isEnabled(), c.expected);
        EXPECT_EQ(status.questions(), c.questions);
    }

    const auto withoutLauncher = permission();
    EXPECT_FALSE(withoutLauncher->isEnabled());
}

// Once the launcher has said on, a check it does not answer in time leaves it on: a refresh whose
// questions time out one after another is asked again and tells no change.
TEST_F(AtSpiAccessibilityPermissionTest, AnUnansweredCheckKeepsTheLastAnswer)
{
    ScriptedStatus status(busAddress());
    ASSERT_TRUE(status.isPublished());
    const auto checked = permission();
    ASSERT_TRUE(checked->isEnabled());
    QSignalSpy changes(checked.get(), &AccessibilityPermission::enabledChanged);

    status.script(true, INT_MAX);
    EXPECT_TRUE(checked->isEnabled());
    EXPECT_TRUE(checked->lastKnownEnabled());
    const int asked = status.questions();
    checked->refresh();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return status.questions() == asked + AtSpiAccessibilityPermission::kAttempts; }, kHangMs));
    EXPECT_TRUE(changes.isEmpty());
}

// A refresh the launcher answers late is asked again, and its answer is taken.
TEST_F(AtSpiAccessibilityPermissionTest, ARefreshAnsweredLateIsAskedAgain)
{
    ScriptedStatus status(busAddress());
    ASSERT_TRUE(status.isPublished());
    status.script(false, 0);
    const auto checked = permission();
    ASSERT_FALSE(checked->isEnabled());

    status.script(true, 1);
    checked->refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return checked->lastKnownEnabled(); }, kHangMs));
    EXPECT_EQ(status.questions(), 3);
}

} // namespace
} // namespace sayloft
