#pragma once

#include <string>

namespace sayloft::test {

// The application object a suite's tests need: plain GUI, or widgets.
enum class TestApplication { Gui, Widgets };

// main() of a suite that runs against its own X server: prepares the test environment, starts a
// private Xvfb with the given screen (unless the run only lists the tests), points DISPLAY at it,
// then runs every test under a QGuiApplication (or QApplication) on Qt's offscreen platform. The
// server stops on the way out. Returns the process's exit status; `suite` names the suite in the
// one error line.
int runWithPrivateDisplay(int argc, char** argv, const std::string& suite, const std::string& screen,
    TestApplication application = TestApplication::Gui);

} // namespace sayloft::test
