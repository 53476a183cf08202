/*
 * Sets up the self test mode. The no-argument run builds the real desktop services, recogniser,
 * synthesizer and audio output on its own stack and passes them on. The other run prints the
 * environment report to deps.log and turns a Wayland reading-route problem into a blocker. It then
 * drives the self test task on the application's event loop until the task gives its status.
 */
#include "shell/selftest/SelfTestMode.h"

#include "Clock.h"
#include "audio/PulseAudioOutput.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "capture/X11WindowCapture.h"
#include "common/Scheduler.h"
#include "common/WaylandGuide.h"
#include "extraction/ScreenOCR.h"
#include "keychain/LibsecretKeychain.h"
#include "log/SyslogLogger.h"
#include "ocr/TesseractRecognizer.h"
#include "shell/selftest/EnvironmentReport.h"
#include "shell/selftest/SelfTest.h"
#include "shell/selftest/SystemSelfTestParts.h"
#include "speech/EspeakSynthesizer.h"
#include "speech/PreferredLanguages.h"

#include <QCoreApplication>

#include <iostream>

namespace sayloft::SelfTestMode {

int run(QCoreApplication& app, EnvironmentProbes& probes, SelfTestDeps deps)
{
    EnvironmentReport::print(deps.log, EnvironmentReport::checkAll(probes));
    if (probes.session.isWayland) {
        // A Pointer route is handed to the Wayland guide as Focus; other routes pass unchanged.
        const ReadingContext context {
            .route = probes.session.route == ReadingRoute::Pointer ? ReadingRoute::Focus : probes.session.route,
            .compositorScreen = probes.session.compositorScreen,
        };
        deps.log << "reading route: " << WaylandGuide::tooltipLine(context).toStdString() << '\n';
        // A non-empty problem becomes a blocker, so the self test fails however its checks end.
        if (const std::string problem = WaylandGuide::selfTestProblem(context); !problem.empty())
            deps.blockers.push_back(problem);
    }
    // The verdict is dropped if the loop ever ends before it, as this frame is gone by then.
    QObject context;
    // Stays 1 if the loop returns before the task delivered a status.
    int status = 1;
    bool finished = false;
    QCoro::connect(SelfTest::run(deps), &context, [&](int result) {
        status = result;
        finished = true;
        app.exit(result);
    });
    // When the task already ended during connect, exit was called with no loop running, so exec is
    // skipped rather than started.
    if (!finished)
        app.exec();
    return status;
}

int run(QCoreApplication& app)
{
    const SteadyClock clock;
    TimerScheduler scheduler;
    SyslogLogger logger;
    const PreferredLanguages preferred = [] { return systemPreferredLanguages(); };

    X11WindowCapture capture;
    TesseractRecognizer recognizer;
    ScreenOCR ocr(
        capture, recognizer, logger, [] { return false; }, preferred);
    EspeakSynthesizer synthesizer(preferred);
    PulseAudioOutput audio(clock);
    // Nobody is asked anything: the report only reads whether accessibility is on.
    AtSpiAccessibilityPermission accessibility([] { return false; });
    LibsecretKeychain keychain;
    // The preferred languages are read once here for the report; the synthesizer and OCR receive
    // the callable itself.
    EnvironmentProbes probes { accessibility, capture, DesktopSession::current(), recognizer, synthesizer, audio,
        keychain, preferred() };

    SystemSelfTestParts parts(ocr, synthesizer, scheduler);
    // The self test report goes to standard output; the environment report and timing line go to
    // standard error.
    return run(app, probes, { parts, clock, scheduler, std::cout, std::cerr });
}

} // namespace sayloft::SelfTestMode
