#pragma once

class QCoreApplication;

namespace sayloft {

// The "--selftest" mode: builds the real recogniser, reading order, voices and calibrator, prints
// the environment report on standard error, then runs the self test on `app`'s event loop until
// it ends and returns its status. Main thread; needs the application object (fonts) but no display.
namespace SelfTestMode {

int run(QCoreApplication& app);

} // namespace SelfTestMode
} // namespace sayloft
