#pragma once

// Internal to the AT-SPI back end: included only by its .cpp files and its test.

#include <QDBusMessage>

#include <cstddef>
#include <functional>
#include <vector>

namespace sayloft {
class Clock;
}

namespace sayloft::atspi {

// Many questions to an application sent a batch at a time under one deadline. D-Bus has no way to
// take back a question whose caller stopped waiting, and an application answers every one it was
// sent: a sheet zoomed far out shows thousands of cells, and asking for them all at once kept it
// busy long after the lookup had given up. Each batch is waited for before the next is sent, and
// none is sent once the deadline has passed. Lives for one call of the back end, on its thread;
// the clock outlives it.
class AtSpiBoundedBatches
{
public:
    // Sends questions together and waits for their answers, in order, each bounded by its own
    // time-out in milliseconds (AtSpiBus::callAll).
    using Send = std::function<std::vector<QDBusMessage>(const std::vector<QDBusMessage>&, const std::vector<int>&)>;

    static constexpr std::size_t kBatchSize = 256;

    // The deadline is `timeoutMs` from now on `clock`.
    AtSpiBoundedBatches(Send send, const Clock& clock, int timeoutMs);

    struct Answers
    {
        std::vector<QDBusMessage> replies; // one for each question, in order
        std::size_t sent = 0; // how many questions, from the first, were sent
    };
    // The answers to `asks`, kBatchSize at a time, each bounded by its own time-out
    // (`timeoutsMs[i]`) and by the time left; a question not sent is answered with a time-out.
    Answers callAll(const std::vector<QDBusMessage>& asks, const std::vector<int>& timeoutsMs);
    // Calls `send(from, to)` for the ranges [0, count) splits into, `batch` at a time, while time is
    // left; how many, from the first, were sent.
    std::size_t each(std::size_t count, std::size_t batch, const std::function<void(std::size_t, std::size_t)>& send);
    // A time-out in milliseconds held to the time left, and to at least 1.
    int left(int timeoutMs) const;
    bool isOver() const;

private:
    Send m_send;
    const Clock& m_clock;
    double m_deadline;
};

} // namespace sayloft::atspi
