#pragma once

#include "DesktopReader.h"
#include "Stopwatch.h"
#include "common/Scheduler.h"
#include "shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QString>

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace sayloft::bench {

// The road of a reading from the read command to the first sound, as a desktop's key binding
// starts it (sway's `bindsym … exec sayloft-send --read`, or `--read-press` for the reading key; or
// the same command of `sayloft` itself): the
// program's coordinator on the desktop's real services (the test reader: the screen and pointer as
// the session gives them, the application's text through the accessibility bus, espeak-ng),
// listening for commands as the running copy does; the program's own command started as a new
// process, and timed from that start until the first frame with sound reaches the audio output.
// Needs the accessibility bus (AtSpiTestSession) and a private runtime folder. Main thread.
class CommandRoad
{
public:
    // `program`: the sayloft executable; `sender`: the sayloft-send beside it.
    CommandRoad(QString program, QString sender);

    // Why the road could not be set up; empty when it is ready.
    QString error() const;
    // Which program's command is started.
    enum class Starter {
        Program, // sayloft itself
        Sender, // sayloft-send, as the bindings the program shows run it
    };

    // Where one reading's time went, in milliseconds from the start of the command: when the
    // command reached the program, when it passed each of the reading's own marks (as its
    // diagnostic record has them, counted from the command's arrival), and when the first sound came.
    struct Road
    {
        double arrival = 0;
        std::vector<Stopwatch::Timing> marks;
        double sound = 0;
    };

    // One reading from `command` (Read, or ReadPress: the reading key held, released by
    // `--read-release` once heard) of `starter`: where its time went, or nothing when no sound came
    // within 20 s (why is on the standard error). The reading is stopped afterwards.
    std::optional<Road> timeOneReading(RemoteCommand command, Starter starter);

    // Registers BM_FromTheReadCommandToTheFirstSound, after the benchmarks the file declares: one
    // road made at its first run and kept for the process, its first reading untimed (as after the
    // program's start), then each iteration timed from the start of the command the first argument
    // names (0: `--read`, 1: `--read-press`, whose speech waits for the hold's threshold, as a held
    // key's does), beside one busy process per core when the second is 1, of `sayloft-send` when
    // the third is 1, else of `sayloft`. Its counters split the time (means over the iterations, in
    // milliseconds from the command's start): "arrival", each mark of the reading (as "context",
    // "ocr-align", "first-speech") and "sound"; the load average at the start is "load".
    // Call before benchmark::RunSpecifiedBenchmarks().
    static void registerBenchmark(QString program, QString sender);

private:
    test::DesktopReader m_reader;
    TimerScheduler m_instanceTimers; // drops a connection that never sends its line
    SingleInstance m_instance;
    QString m_program;
    QString m_sender;
    QString m_error;
    QElapsedTimer m_started; // the command's start
    std::optional<double> m_arrival; // milliseconds from m_started to the command's arrival
};

} // namespace sayloft::bench
