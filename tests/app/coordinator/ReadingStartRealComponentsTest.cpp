#include "AtSpiTestSession.h"
#include "EspeakCoordinator.h"
#include "ax/AtSpiAccessibilityBackend.h"
#include "ax/AtSpiAccessibilityPermission.h"
#include "capture/X11WindowCapture.h"
#include "workspace/XdgWorkspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace sayloft {
namespace {

// The desktop of the running program: the accessibility bus, the private X server and the
// desktop's workspace.
struct RealDesktop
{
    AtSpiAccessibilityBackend backend;
    XdgWorkspace workspace;
    X11WindowCapture capture;
    // Patient with the bus: on a busy machine a slow answer would read as "off".
    AtSpiAccessibilityPermission permission { [] { return true; }, 20000 };
};

// The coordinator of the running program over that desktop and espeak-ng, playing into a recording
// output. The stores, the keyring, the hot keys and the sounds are doubles.
struct RealCoordinator : RealDesktop, test::EspeakCoordinator
{
    RealCoordinator()
        : EspeakCoordinator({ workspace, capture, backend, permission })
    {
    }

    bool heard() const
    {
        const auto& played = output.output();
        return std::any_of(played.begin(), played.end(), [](float s) { return std::fabs(s) > 1e-4f; });
    }
};

TEST(ReadingStartRealComponents, APointedParagraphOfAQtWindowIsSpokenByEspeak)
{
    test::AtSpiTestSession session;
    ASSERT_TRUE(session.error().isEmpty()) << session.error().toStdString();
    auto window = session.startQtWindow();
    ASSERT_TRUE(window);
    // "Smile 😀 first words here.": "first" starts at UTF-16 index 9.
    const auto point = window->pointAt(QStringLiteral("textEdit"), 9);
    ASSERT_TRUE(point);
    const ScreenPoint pointer = *point;

    RealCoordinator real;
    test::AtSpiTestSession::waitUntil(
        [&] { return real.backend.applicationElement(std::int32_t(window->pid())).attribute("AXRole").ok(); });
    // The private session starts with accessibility off; the prompt (answered yes) turns it on.
    if (!real.permission.isEnabled())
        real.permission.prompt();
    ASSERT_TRUE(test::AtSpiTestSession::waitUntil([&] { return real.permission.isEnabled(); }));
    AppCoordinator& c = *real.coordinator;
    std::vector<std::string> states;
    QObject::connect(&c, &AppCoordinator::stateChanged, [&] { states.push_back(c.state().statusText()); });
    c.activate(pointer, false);

    // The output plays as fast as it is given, so the short text is soon read to its end.
    ASSERT_TRUE(
        test::AtSpiTestSession::waitUntil([&] { return c.state().kind() == SessionState::Kind::Completed; }, 30000))
        << c.state().statusText() << " " << c.detail().toStdString();
    EXPECT_TRUE(real.heard());
    EXPECT_EQ(states, (std::vector<std::string> { "Locating text…", "Reading", c.state().statusText() }));
    EXPECT_EQ(c.detail().left(21), QStringLiteral("Accessibility text · "));
    ASSERT_TRUE(c.lastReading());
    EXPECT_EQ(c.lastReading()->bundleID, "atspi_test_window");
    EXPECT_EQ(c.lastReading()->firstSentence.value_or("").rfind("first words here.", 0), 0u);
    ASSERT_EQ(c.diagnostics().size(), 1u);
    EXPECT_EQ(c.diagnostics()[0].outcome(), "read");
    EXPECT_EQ(c.diagnostics()[0].timingsMS().back().label, "first-speech");
    EXPECT_TRUE(real.sounds.played().empty());
}

} // namespace
} // namespace sayloft
