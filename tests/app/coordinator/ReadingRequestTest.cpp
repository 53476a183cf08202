#include "CoordinatorHarness.h"

#include <gtest/gtest.h>

using namespace sayloft;
using namespace sayloft::test;

namespace {

// The editor fixture's window (pid 100) at (0, 0, 1000, 800), frontmost.
struct EditorReading : ::testing::Test
{
    EditorReading()
    {
        h.loadAccessibility("reading-text-editor.json");
        window = h.addWindow(100, ScreenRect(0, 0, 1000, 800), "com.example.Editor", QStringLiteral("Editor"));
        h.workspace.setFrontmost(100);
    }

    CoordinatorHarness h;
    TargetWindow window;
};

TEST_F(EditorReading, Probe)
{
    h.start();
    AppCoordinator& c = h.coordinator();
    c.activate(ScreenPoint { 695, 310 }, false);
    h.settle();
    for (auto& t : h.tape()) std::cout << t << "\n";
    for (auto& t : h.renderedTexts()) std::cout << "R " << t << "\n";
    for (auto& l : h.logger.lines()) std::cout << "L " << l.category << " " << l.message << "\n";
    h.advance(10);
    for (auto& t : h.tape()) std::cout << t << "\n";
}

} // namespace
