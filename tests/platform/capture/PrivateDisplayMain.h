#pragma once

#include <string>

namespace sayloft::test {

// main() of a suite that runs against its own X server: prepares the test environment, starts a
// private Xvfb with the given screen (unless the run only lists the tests), points DISPLAY at it,
// then runs every test under a QGuiApplication on Qt's offscreen platform. The server stops on the
// way out. Returns the process's exit status; `suite` names the suite in the one error line.
int runWithPrivateDisplay(int argc, char** argv, const std::string& suite, const std::string& screen);

} // namespace sayloft::test
