/*
 * Checks that Permissions::open starts the desktop's accessibility settings program only for the
 * exact accessibility pane link, and never opens a URL. When that program cannot be started, it
 * logs one line under "app". Every other link, from the screen recording pane to an empty string,
 * a copy of the accessibility link with a trailing space, or a web address, starts nothing and
 * logs nothing.
 */
#include "settings/Permissions.h"

#include "log/FakeLogger.h"
#include "workspace/FakeWorkspace.h"

#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(Permissions, OpensOnlyTheAccessibilityPaneAndSaysWhenItCannot)
{
    const QString accessibility = QString::fromLatin1(Permissions::kAccessibilityPane);
    const QString screenRecording = QString::fromLatin1(Permissions::kScreenRecordingPane);
    const FakeWorkspace::ProgramStart settings { "gnome-control-center", { "universal-access" } };
    const struct
    {
        QString link;
        bool installed;
        QList<FakeWorkspace::ProgramStart> starts;
        std::vector<std::string> logLines;
    } cases[] = {
        { accessibility, true, { settings }, {} },
        { accessibility, false, { settings }, { "permissions: no accessibility settings to open on this desktop" } },
        { screenRecording, true, {}, {} },
        { screenRecording, false, {}, {} },
        { "", true, {}, {} },
        { "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone", true, {}, {} },
        { accessibility + " ", true, {}, {} },
        { "https://example.com/settings", true, {}, {} },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.link.toStdString() + (entry.installed ? " installed" : " missing"));
        FakeWorkspace workspace;
        // setStartResult decides whether the fake reports the start as successful. A failed start
        // is still recorded, as the second row expects.
        workspace.setStartResult(entry.installed);
        FakeLogger logger;
        Permissions::open(entry.link, workspace, logger);
        EXPECT_EQ(workspace.programStarts(), entry.starts);
        EXPECT_TRUE(workspace.openedUrls().isEmpty());
        EXPECT_EQ(logger.messages("app"), entry.logLines);
    }
}

} // namespace
} // namespace sayloft
