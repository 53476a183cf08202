/*
 * Times a reading from the launch of a command process to the first non-silent sample that reaches
 * the test reader's audio output. The constructor takes the single-instance command channel and
 * passes the read commands to the reader's coordinator, noting when each arrives relative to
 * `m_started`. timeOneReading restarts that timer, starts the process, and checks the output every
 * millisecond inside a nested event loop. It then stops the reading and takes the marks of any new
 * diagnostic record. registerBenchmark wraps this in a manual-time benchmark that keeps one
 * CommandRoad for the whole process.
 */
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
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace sayloft::bench {

// `m_instance` is handed `m_instanceTimers`, which is declared before it in the class and so is
// built first; the runtime folder comes from XDG_RUNTIME_DIR.
CommandRoad::CommandRoad(QString program, QString sender)
    : m_reader(test::DesktopReader::Options { .audioSpeed = 1.0 })
    , m_instance(QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_RUNTIME_DIR")), m_instanceTimers)
    , m_program(std::move(program))
    , m_sender(std::move(sender))
{
    // Returning here leaves the command handler unconnected, and error() reports why.
    if (!m_reader.error().isEmpty()) {
        m_error = m_reader.error();
        return;
    }
    // Only the primary instance receives commands; any other role means something else already
    // holds the channel.
    if (m_instance.claim() != SingleInstance::Role::Primary) {
        m_error = QStringLiteral("no command channel: ") + m_instance.problem();
        return;
    }
    // As the running program takes the reading commands.
    QObject::connect(&m_instance, &SingleInstance::commandRequested, &m_instance,
        [this](RemoteCommand command, std::optional<double> startedAt) {
            // Only the first command after `m_started.start()` sets the arrival, so the
            // `--read-release` of a ReadPress does not overwrite it; commands that come before any
            // timed reading are not recorded.
            if (!m_arrival && m_started.isValid())
                m_arrival = double(m_started.nsecsElapsed()) / 1e6;
            AppCoordinator& coordinator = m_reader.coordinator();
            // Other commands are ignored.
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

std::optional<CommandRoad::Road> CommandRoad::timeOneReading(RemoteCommand command, Starter starter)
{
    const QString& program = starter == Starter::Sender ? m_sender : m_program;
    const std::vector<float>& output = m_reader.audio().output();
    // Only samples appended after this count are checked for sound.
    const std::size_t before = output.size();
    const auto sounded = [&] {
        for (std::size_t i = before; i < output.size(); ++i) {
            // A sample counts as sound when its magnitude exceeds 1e-4.
            if (std::fabs(output[i]) > 1e-4f)
                return true;
        }
        return false;
    };
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::string_view name = toString(command);
    const std::vector<DiagnosticRecord>& records = m_reader.coordinator().diagnostics();
    // The front record is treated as the newest; an empty id stands for an empty list.
    const std::string newestBefore = records.empty() ? std::string() : records.front().id();
    const QElapsedTimer& timer = m_started;
    // Clearing the arrival stops the previous reading's value from carrying over.
    m_arrival.reset();
    m_started.start();
    process.start(program, { QStringLiteral("--") + QString::fromLatin1(name.data(), qsizetype(name.size())) });
    // The output is looked at every millisecond, without keeping a core busy meanwhile.
    bool heard = false;
    double ms = 0;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    // The check runs every 1 ms and gives up after 20,000 ms; `ms` is read at the tick that heard
    // sound, so it can run up to about one tick late.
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
    // Waits at most 10 s for the command process to exit.
    process.waitForFinished(10000);
    if (command == RemoteCommand::ReadPress) {
        // This process answers the command: the loop runs while it waits.
        QProcess release;
        release.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The nested loop ends when the release process finishes or when the 10 s single shot
        // fires, whichever comes first.
        QObject::connect(&release, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(10000);
        release.start(program, { QStringLiteral("--read-release") });
        loop.exec();
    }
    // The reading is stopped whether or not it was heard.
    m_reader.coordinator().stop();
    // The stop settles before the next reading.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    if (!heard) {
        std::fprintf(stderr, "command road: no sound within 20 s; last state: %s\n",
            m_reader.states().empty() ? "none" : m_reader.states().back().c_str());
        return std::nullopt;
    }
    // The arrival is 0 when the command never reached the channel.
    Road road { m_arrival.value_or(0), {}, ms };
    // A new newest record is the reading's, made at its first speech (which may be told after the
    // first sound was heard, hence read once the stop settled).
    if (!records.empty() && records.front().id() != newestBefore)
        road.marks = records.front().timingsMS();
    return road;
}

void CommandRoad::registerBenchmark(QString program, QString sender)
{
    benchmark::RegisterBenchmark("BM_FromTheReadCommandToTheFirstSound",
        [program = std::move(program), sender = std::move(sender)](benchmark::State& state) {
            // Built on the first run and reused by every argument combination, so its first
            // failure skips all of them.
            static std::unique_ptr<CommandRoad> road;
            if (!road)
                road = std::make_unique<CommandRoad>(program, sender);
            if (!road->error().isEmpty()) {
                state.SkipWithError(qPrintable(road->error()));
                return;
            }
            // range(0) picks press or read, range(1) picks busy, and range(2) picks the sender, in
            // ArgNames order.
            const RemoteCommand command = state.range(0) == 0 ? RemoteCommand::Read : RemoteCommand::ReadPress;
            const Starter starter = state.range(2) == 0 ? Starter::Program : Starter::Sender;
            // The result is ignored; only the warm-up matters.
            road->timeOneReading(command, starter); // the program's first reading, as after its start
            // The busy processes stay alive until this run returns, covering both the untimed load
            // sample and the timed loop.
            const BusyProcesses busy(state.range(1) != 0);
            double load = 0;
            // The one-minute load average; the counter is left out when getloadavg fails.
            if (getloadavg(&load, 1) == 1)
                state.counters["load"] = load;
            // Each part of the road, summed over the iterations that passed it and shown as its mean.
            std::map<std::string, std::pair<double, int>> parts;
            const auto add = [&parts](const std::string& label, double ms) {
                parts[label].first += ms;
                ++parts[label].second;
            };
            for (auto _ : state) {
                const std::optional<Road> timed = road->timeOneReading(command, starter);
                if (!timed) {
                    state.SkipWithError("no sound after the command");
                    break;
                }
                // The manual time is in seconds: a sound at 85 ms is reported as 0.085.
                state.SetIterationTime(timed->sound / 1000);
                add("arrival", timed->arrival);
                for (const Stopwatch::Timing& mark : timed->marks)
                    add(mark.label, timed->arrival + double(mark.milliseconds));
                add("sound", timed->sound);
            }
            // Each mean divides by the number of iterations that had that label, not by all
            // iterations.
            for (const auto& [label, sum] : parts)
                state.counters[label] = sum.first / sum.second;
        })
        ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } })
        ->ArgNames({ "press", "busy", "sender" })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(8);
}

} // namespace sayloft::bench
