/*
 * Tests that the cache asks its permission off the calling thread and reports through the answered
 * signal. A HeldPermission blocks each trust check until the test releases it. This lets the test
 * see three things: refresh returns at once, a second refresh while a question is open asks
 * nothing more, and a cache destroyed before its answer arrives receives nothing.
 */
#include "forms/AccessibilityTrustCache.h"

#include "ax/FakeAccessibilityPermission.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace sayloft {
namespace {

// A trust check that waits until the test lets it answer, as a hung accessibility bus would.
class HeldPermission final : public AccessibilityPermission
{
public:
    bool isEnabled() const override
    {
        std::unique_lock lock(m_mutex);
        ++m_questions;
        // Blocks the asking thread until release() is called. The count rises before the wait, so
        // a test can see a question is open while it is still unanswered.
        m_changed.wait(lock, [this] { return m_released; });
        return m_answer;
    }
    void prompt() override { }
    void release(bool answer)
    {
        const std::lock_guard lock(m_mutex);
        // The answer is stored before m_released is set, both under the lock, so the woken thread
        // returns the value just given.
        m_answer = answer;
        m_released = true;
        m_changed.notify_all();
    }
    int questions() const
    {
        const std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_questions = 0;
    bool m_released = false;
    bool m_answer = false;
};

TEST(AccessibilityTrustCache, ARefreshNeverWaitsAndOneQuestionRunsAtATime)
{
    HeldPermission permission;
    AccessibilityTrustCache cache(permission, false);
    QSignalSpy answers(&cache, &AccessibilityTrustCache::answered);
    cache.refresh();
    // This refresh comes while the first question is still held. Because questions() is still 1
    // after the answer arrives, no second question was sent.
    cache.refresh();
    EXPECT_TRUE(cache.isAsking());
    // Before any answer the cache reports the value it was built with, here false.
    EXPECT_FALSE(cache.isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&permission] { return permission.questions() == 1; }, 5000));

    permission.release(true);
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_EQ(answers.size(), 1);
    EXPECT_EQ(permission.questions(), 1);
    EXPECT_TRUE(cache.isEnabled());
    EXPECT_FALSE(cache.isAsking());
}

TEST(AccessibilityTrustCache, FollowsTheFlagAndGoesQuietlyWhileAsking)
{
    FakeAccessibilityPermission permission;
    auto cache = std::make_unique<AccessibilityTrustCache>(permission, false);
    QSignalSpy answers(cache.get(), &AccessibilityTrustCache::answered);
    permission.setEnabled(true);
    cache->refresh();
    ASSERT_TRUE(answers.wait(5000));
    EXPECT_TRUE(cache->isEnabled());

    HeldPermission held;
    auto closing = std::make_unique<AccessibilityTrustCache>(held, true);
    closing->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&held] { return held.questions() == 1; }, 5000));
    held.release(false);
    // Gone before the answer is delivered: nothing reaches it.
    closing.reset();
    // Runs the event loop so any answer queued for the destroyed cache is delivered or dropped
    // now.
    QCoreApplication::processEvents();
}

} // namespace
} // namespace sayloft
