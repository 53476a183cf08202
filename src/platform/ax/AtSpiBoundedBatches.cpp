/*
 * Sends a long list of D-Bus questions in fixed-size batches under one deadline fixed at
 * construction. callAll cuts the list into ranges through each, which checks the deadline before
 * every batch. It gives each question the smaller of its own time-out and the time left, measured
 * when its batch goes out. Questions never sent still get an answer: a time-out error in their
 * place, so the replies always match the questions one for one.
 */
#include "AtSpiBoundedBatches.h"

#include "Clock.h"

#include <QDBusError>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sayloft::atspi {

AtSpiBoundedBatches::AtSpiBoundedBatches(Send send, const Clock& clock, int timeoutMs)
    : m_send(std::move(send))
    , m_clock(clock)
    , m_deadline(clock.now() + std::max(0, timeoutMs) / 1000.0)
{
}

bool AtSpiBoundedBatches::isOver() const
{
    return m_clock.now() >= m_deadline;
}

int AtSpiBoundedBatches::left(int timeoutMs) const
{
    // Example: 0.25 s left and timeoutMs 2000 give 250. Once the deadline has passed, ms is
    // negative and becomes 1, so a batch already under way still gets a positive time-out.
    const double ms = std::round((m_deadline - m_clock.now()) * 1000.0);
    // A deadline very far away is capped here, so the cast to int cannot overflow.
    const int remaining = ms >= static_cast<double>(std::numeric_limits<int>::max())
        ? std::numeric_limits<int>::max()
        : static_cast<int>(std::max(1.0, ms));
    return std::max(1, std::min(timeoutMs, remaining));
}

std::size_t AtSpiBoundedBatches::each(
    std::size_t count, std::size_t batch, const std::function<void(std::size_t, std::size_t)>& send)
{
    // A batch of 0 would never advance `from`, so it is raised to 1.
    batch = std::max<std::size_t>(1, batch);
    std::size_t from = 0;
    // Example: count 600 and batch 256 give [0,256), [256,512) and [512,600). If time runs out
    // after the first range, 256 is returned.
    while (from < count && !isOver()) {
        const std::size_t to = std::min(count, from + batch);
        send(from, to);
        from = to;
    }
    return from;
}

AtSpiBoundedBatches::Answers AtSpiBoundedBatches::callAll(
    const std::vector<QDBusMessage>& asks, const std::vector<int>& timeoutsMs)
{
    Answers out;
    out.replies.reserve(asks.size());
    out.sent = each(asks.size(), kBatchSize, [&](std::size_t from, std::size_t to) {
        const std::vector<QDBusMessage> batch(
            asks.begin() + static_cast<std::ptrdiff_t>(from), asks.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<int> timeouts;
        for (std::size_t i = from; i < to; ++i) {
            // A question with no time-out of its own is bounded by the time left alone.
            timeouts.push_back(left(i < timeoutsMs.size() ? timeoutsMs[i] : std::numeric_limits<int>::max()));
        }
        auto replies = m_send(batch, timeouts);
        replies.resize(batch.size()); // a sender that answered fewer leaves invalid answers
        out.replies.insert(
            out.replies.end(), std::make_move_iterator(replies.begin()), std::make_move_iterator(replies.end()));
    });
    // Only questions after the last sent batch reach this loop, so replies stay in question order.
    for (std::size_t i = out.sent; i < asks.size(); ++i) {
        out.replies.push_back(asks[i].createErrorReply(
            QDBusError::Timeout, QStringLiteral("not asked: the time for these questions was up")));
    }
    return out;
}

} // namespace sayloft::atspi
