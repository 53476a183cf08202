#pragma once

#include "shell/selftest/SelfTestDeps.h"

class QCoreApplication;

namespace sayloft {

struct EnvironmentProbes;

// The "--selftest" mode: the environment report first, on standard error, then the self test on
// the application's event loop until it ends. Main thread; needs the application object (fonts) but
// no display.
namespace SelfTestMode {

// With the real recogniser, reading order, voices, calibrator and desktop services.
int run(QCoreApplication& app);
// Prints the report of `probes` to deps.log, then runs the self test with `deps` and returns its
// status; the loop turns only while the test waits for its calibration.
int run(QCoreApplication& app, EnvironmentProbes& probes, SelfTestDeps deps);

} // namespace SelfTestMode
} // namespace sayloft
