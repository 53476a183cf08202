/*
 * Checks how Installation decides that a running program is an installed copy. isInstalled counts
 * an executable only when it exists and sits directly in the given bin folder, with links followed
 * on either side. installBinFolders always includes /usr/bin, listed once, next to the build's own
 * folder.
 */
#include "shell/Installation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sayloft {
namespace {

TEST(Installation, CountsOnlyAnExecutableInTheInstallBinFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.path() + "/prefix/bin";
    const QString build = root.path() + "/tree/build/src/app";
    ASSERT_TRUE(QDir().mkpath(bin + "/nested"));
    ASSERT_TRUE(QDir().mkpath(build));
    // Empty files suffice: the cases turn on where a file lies, not on what it holds.
    for (const QString& file : { bin + "/sayloft", bin + "/nested/sayloft", build + "/sayloft" }) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    }
    // One link renames the prefix and one stands in for the executable, so both paths are resolved
    // through links before they are compared.
    ASSERT_TRUE(QFile::link(root.path() + "/prefix", root.path() + "/alias"));
    ASSERT_TRUE(QFile::link(bin + "/sayloft", root.path() + "/tree/launcher"));

    // The prefix/bi case shows the folder is matched as a whole path, never as a leading piece of
    // text.
    const struct
    {
        const char* name;
        QString executable;
        QString binFolder;
        bool installed;
    } cases[] = {
        { "in the bin folder", bin + "/sayloft", bin, true },
        { "bin folder named through a link", bin + "/sayloft", root.path() + "/alias/bin", true },
        { "started through a link", root.path() + "/tree/launcher", bin, true },
        { "the build tree", build + "/sayloft", bin, false },
        { "below the bin folder", bin + "/nested/sayloft", bin, false },
        { "a folder that only starts the same", bin + "/sayloft", root.path() + "/prefix/bi", false },
        { "missing executable", bin + "/gone", bin, false },
        { "missing bin folder", bin + "/sayloft", root.path() + "/none/bin", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Installation::isInstalled(c.executable, c.binFolder), c.installed);
    }
}

TEST(Installation, ThePackagedCopyCountsWhateverPrefixTheBuildHad)
{
    const QStringList folders = Installation::installBinFolders();
    EXPECT_TRUE(folders.contains(QStringLiteral("/usr/bin")));
    EXPECT_TRUE(folders.contains(Installation::installBinFolder()));
    // /usr/bin appears once even when the build's own bin folder is also /usr/bin.
    EXPECT_EQ(folders.count(QStringLiteral("/usr/bin")), 1);
}

TEST(Installation, TheTestProgramIsNotAnInstalledCopy)
{
    EXPECT_FALSE(Installation::runningExecutable().isEmpty());
    // The test binary is not placed in any install bin folder, so it must not be taken for an
    // installed copy.
    EXPECT_FALSE(Installation::isThisCopyInstalled());
}

} // namespace
} // namespace sayloft
