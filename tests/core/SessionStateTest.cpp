#include "SessionState.h"

#include <gtest/gtest.h>

using namespace sayloft;

TEST(SessionStateTest, WholeTransitionTable)
{
    using K = SessionState::Kind;
    const K order[] = { K::Idle, K::Preparing, K::Speaking, K::Paused, K::Stopped, K::Completed, K::Failed };
    // Rows: target; columns: current state, in the order above.
    const char* table[] = {
        "yyNNyyy", // idle
        "yyyyyyy", // preparing
        "NyNyNNN", // speaking
        "NNyNNNN", // paused
        "NyyyNNN", // stopped
        "NyyNNNN", // completed
        "NyyyNNN", // failed
    };
    for (int to = 0; to < 7; ++to) {
        for (int from = 0; from < 7; ++from) {
            SCOPED_TRACE(::testing::Message() << "from " << from << " to " << to);
            EXPECT_EQ(SessionState::canTransition(order[from], order[to]), table[to][from] == 'y');
        }
    }
    EXPECT_FALSE(SessionState::canTransition(SessionState::completed(ReadingEndReason::ManuallyStopped),
        SessionState::failed(ReadingError::Kind::SecureField)));
    EXPECT_FALSE(SessionState::canTransition(
        SessionState::paused(), SessionState::completed(ReadingEndReason::SelectionCompleted)));
}

TEST(SessionStateTest, StatusTextsAndActivity)
{
    struct Case
    {
        SessionState state;
        std::string status;
        bool active;
    };
    const Case cases[] = {
        { SessionState::idle(), "Ready", false },
        { SessionState::preparing(), "Locating text\u2026", true },
        { SessionState::speaking(), "Reading", true },
        { SessionState::paused(), "Paused", true },
        { SessionState::stopped(), "Stopped", false },
        { SessionState::completed(ReadingEndReason::ManuallyStopped), "Stopped", false },
        { SessionState::completed(ReadingEndReason::SelectionCompleted), "Finished selection", false },
        { SessionState::failed(ReadingError::appExcluded("Notes")), "Reading is turned off for Notes", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(c.state.statusText(), c.status);
        EXPECT_EQ(c.state.isActive(), c.active);
    }
}

TEST(SessionStateTest, EqualityIncludesCarriedValues)
{
    EXPECT_EQ(SessionState(), SessionState::idle());
    EXPECT_EQ(
        SessionState::failed(ReadingError::appExcluded("A")), SessionState::failed(ReadingError::appExcluded("A")));
    EXPECT_NE(
        SessionState::failed(ReadingError::appExcluded("A")), SessionState::failed(ReadingError::appExcluded("B")));
    EXPECT_NE(SessionState::completed(ReadingEndReason::ManuallyStopped), SessionState::stopped());
    EXPECT_NE(SessionState::completed(ReadingEndReason::ManuallyStopped),
        SessionState::completed(ReadingEndReason::SelectionCompleted));
}
