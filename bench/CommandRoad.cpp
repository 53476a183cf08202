#include "CommandRoad.h"

#include "coordinator/AppCoordinator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cmath>
#include <cstdio>

namespace sayloft::bench {

CommandRoad::CommandRoad(QString program)
    : m_reader(test::DesktopReader::Options { .audioSpeed = 1.0 })
    , m_instance(QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR")))
    , m_program(std::move(program))
{
    if (!m_reader.error().isEmpty()) {
        m_error = m_reader.error();
        return;
    }
    if (m_instance.claim() != SingleInstance::Role::Primary) {
        m_error = QStringLiteral("no command channel: ") + m_instance.problem();
        return;
    }
    // As the running program takes the read command.
    QObject::connect(&m_instance, &SingleInstance::commandRequested, &m_instance, [this](RemoteCommand command) {
        if (command == RemoteCommand::Read)
            m_reader.coordinator().activate(std::nullopt, false);
    });
}

QString CommandRoad::error() const
{
    return m_error;
}

std::optional<double> CommandRoad::timeOneReading()
{
    const std::vector<float>& output = m_reader.audio().output();
    const std::size_t before = output.size();
    const auto sounded = [&] {
        for (std::size_t i = before; i < output.size(); ++i) {
            if (std::fabs(output[i]) > 1e-4f)
                return true;
        }
        return false;
    };
    QProcess command;
    command.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    command.start(m_program, { QStringLiteral("--read") });
    // The output is looked at every millisecond, without keeping a core busy meanwhile.
    bool heard = false;
    double ms = 0;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        heard = sounded();
        if (heard || timer.elapsed() >= 20000) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    look.start();
    loop.exec();
    command.waitForFinished(10000);
    m_reader.coordinator().stop();
    // The stop settles before the next reading.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    if (!heard) {
        std::fprintf(stderr, "command road: no sound within 20 s; last state: %s\n",
            m_reader.states().empty() ? "none" : m_reader.states().back().c_str());
        return std::nullopt;
    }
    return ms;
}

} // namespace sayloft::bench
