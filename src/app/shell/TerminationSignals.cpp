#include "shell/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace sayloft {
namespace {

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// Where the handler writes. A handler can reach nothing else: it is set while one
// TerminationSignals lives, and only its constructor and destructor change it.
volatile sig_atomic_t g_writeEnd = -1;

void onSignal(int number)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to end: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    int ends[2];
    if (g_writeEnd != -1 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
    g_writeEnd = m_writeEnd;
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) {
        if (::sigaction(number, &action, nullptr) != 0) {
            for (const int other : kSignals)
                ::signal(other, SIG_DFL);
            g_writeEnd = -1;
            return;
        }
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_readEnd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals()
{
    if (m_notifier) {
        for (const int number : kSignals)
            ::signal(number, SIG_DFL);
        g_writeEnd = -1;
    }
    m_notifier.reset();
    for (const int end : { m_readEnd, m_writeEnd }) {
        if (end != -1)
            ::close(end);
    }
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    while (::read(m_readEnd, &byte, 1) == 1)
        emit received(byte);
}

} // namespace sayloft
