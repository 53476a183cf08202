#include "CommandRoad.h"

#include "BusyProcesses.h"
#include "coordinator/AppCoordinator.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace sayloft::bench {

CommandRoad::CommandRoad(QString program, QString sender)
    : m_reader(test::DesktopReader::Options { .audioSpeed = 1.0 })
    , m_instance(QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR")), m_instanceTimers)
    , m_program(std::move(program))
    , m_sender(std::move(sender))
{
    if (!m_reader.error().isEmpty()) {
        m_error = m_reader.error();
        return;
    }
    if (m_instance.claim() != SingleInstance::Role::Primary) {
        m_error = QStringLiteral("no command channel: ") + m_instance.problem();
        return;
    }
    // As the running program takes the reading commands.
    QObject::connect(&m_instance, &SingleInstance::commandRequested, &m_instance,
        [this](RemoteCommand command, std::optional<double> startedAt) {
            AppCoordinator& coordinator = m_reader.coordinator();
            if (command == RemoteCommand::Read)
                coordinator.toggleReading();
            else if (command == RemoteCommand::ReadPress)
                coordinator.readingKeyCommand(KeyCommandOrder::Transition::Press, startedAt);
            else if (command == RemoteCommand::ReadRelease)
                coordinator.readingKeyCommand(KeyCommandOrder::Transition::Release, startedAt);
        });
}

QString CommandRoad::error() const
{
    return m_error;
}

std::optional<double> CommandRoad::timeOneReading(RemoteCommand command, Starter starter)
{
    const QString& program = starter == Starter::Sender ? m_sender : m_program;
    const std::vector<float>& output = m_reader.audio().output();
    const std::size_t before = output.size();
    const auto sounded = [&] {
        for (std::size_t i = before; i < output.size(); ++i) {
            if (std::fabs(output[i]) > 1e-4f)
                return true;
        }
        return false;
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::string_view name = toString(command);
    QElapsedTimer timer;
    timer.start();
    process.start(program, { QStringLiteral("--") + QString::fromLatin1(name.data(), qsizetype(name.size())) });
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
    look.stop();
    process.waitForFinished(10000);
    if (command == RemoteCommand::ReadPress) {
        // This process answers the command: the loop runs while it waits.
        QProcess release;
        release.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&release, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(10000);
        release.start(program, { QStringLiteral("--read-release") });
        loop.exec();
    }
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

void CommandRoad::registerBenchmark(QString program, QString sender)
{
    benchmark::RegisterBenchmark("BM_FromTheReadCommandToTheFirstSound",
        [program = std::move(program), sender = std::move(sender)](benchmark::State& state) {
            static std::unique_ptr<CommandRoad> road;
            if (!road)
                road = std::make_unique<CommandRoad>(program, sender);
            if (!road->error().isEmpty()) {
                state.SkipWithError(qPrintable(road->error()));
                return;
            }
            const RemoteCommand command = state.range(0) == 0 ? RemoteCommand::Read : RemoteCommand::ReadPress;
            const Starter starter = state.range(2) == 0 ? Starter::Program : Starter::Sender;
            road->timeOneReading(command, starter); // the program's first reading, as after its start
            const BusyProcesses busy(state.range(1) != 0);
            for (auto _ : state) {
                const std::optional<double> ms = road->timeOneReading(command, starter);
                if (!ms) {
                    state.SkipWithError("no sound after the command");
                    break;
                }
                state.SetIterationTime(*ms / 1000);
            }
        })
        ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } })
        ->ArgNames({ "press", "busy", "sender" })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(8);
}

} // namespace sayloft::bench
