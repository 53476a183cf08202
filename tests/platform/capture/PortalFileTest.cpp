#include "capture/PortalFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace sayloft {
namespace {

constexpr std::int64_t kBudget = 256 << 20;
const QByteArray kContent = "the screenshot's bytes";
const QByteArray kVictim = "a file of the user's that no portal reply may touch";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A runtime folder with the portal's document store, a Pictures folder that already holds a
// screenshot of the user's, and a folder of the user's elsewhere with a file that must survive.
class PortalFileTest : public ::testing::TestWithParam<PortalFile::Resolution>
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(documentStore() + QStringLiteral("/a1b2")));
        ASSERT_TRUE(QDir().mkpath(pictures()));
        ASSERT_TRUE(QDir().mkpath(outside()));
        ASSERT_TRUE(writeFile(victim(), kVictim));
        ASSERT_TRUE(writeFile(pictures() + QStringLiteral("/Screenshot.png"), kVictim));
    }

    QString documentStore() const { return m_root.filePath(QStringLiteral("run/doc")); }
    QString pictures() const { return m_root.filePath(QStringLiteral("Pictures")); }
    QString outside() const { return m_root.filePath(QStringLiteral("outside")); }
    QString victim() const { return outside() + QStringLiteral("/victim.png"); }
    PortalFile::Folders folders() const { return { documentStore(), pictures() }; }
    static QString uri(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

    QTemporaryDir m_root;
};

// A reply naming a file this request did not make, or not a plain file, or one reached through a
// link: nothing is read, nothing blocks, and the file (or what a link points to) stays.
TEST_P(PortalFileTest, RepliesNamingAnythingButTheRequestsOwnFileAreRefusedAndNothingIsDeleted)
{
    struct Case
    {
        const char* name;
        std::function<QString(PortalFileTest&)> prepare; // makes the thing named; returns the path named
        QString survivor; // a file that must keep its bytes
    };
    const Case cases[] = {
        { "a folder link inside the document store pointing outside",
            [](PortalFileTest& t) {
                EXPECT_TRUE(QFile::link(t.outside(), t.documentStore() + QStringLiteral("/evil")));
                return t.documentStore() + QStringLiteral("/evil/victim.png");
            },
            victim() },
        { "a file link inside the document store",
            [](PortalFileTest& t) {
                EXPECT_TRUE(QFile::link(t.victim(), t.documentStore() + QStringLiteral("/a1b2/shot.png")));
                return t.documentStore() + QStringLiteral("/a1b2/shot.png");
            },
            victim() },
        { "a FIFO",
            [](PortalFileTest& t) {
                const QString path = t.documentStore() + QStringLiteral("/a1b2/fifo.png");
                EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
                return path;
            },
            {} },
        { "a folder",
            [](PortalFileTest& t) {
                const QString path = t.documentStore() + QStringLiteral("/a1b2/folder.png");
                EXPECT_TRUE(QDir().mkpath(path));
                return path;
            },
            {} },
        { "a 600 MB file (sparse)",
            [](PortalFileTest& t) {
                const QString path = t.documentStore() + QStringLiteral("/a1b2/huge.png");
                QFile file(path);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_TRUE(file.resize(std::int64_t(600) << 20));
                return path;
            },
            {} },
        { "a file of the user's elsewhere", [](PortalFileTest& t) { return t.victim(); }, victim() },
        { "a screenshot the Pictures folder held before the request",
            [](PortalFileTest& t) { return t.pictures() + QStringLiteral("/Screenshot.png"); },
            pictures() + QStringLiteral("/Screenshot.png") },
        { "a new file in a folder below Pictures",
            [](PortalFileTest& t) {
                EXPECT_TRUE(QDir().mkpath(t.pictures() + QStringLiteral("/sub")));
                EXPECT_TRUE(writeFile(t.pictures() + QStringLiteral("/sub/new.png"), kVictim));
                return t.pictures() + QStringLiteral("/sub/new.png");
            },
            pictures() + QStringLiteral("/sub/new.png") },
        { "a new link in Pictures",
            [](PortalFileTest& t) {
                EXPECT_TRUE(QFile::link(t.victim(), t.pictures() + QStringLiteral("/Screenshot-1.png")));
                return t.pictures() + QStringLiteral("/Screenshot-1.png");
            },
            victim() },
        { "the document store named through \"..\"",
            [](PortalFileTest& t) { return t.documentStore() + QStringLiteral("/../../outside/victim.png"); },
            victim() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the thing is prepared, as the request is sent before the portal answers.
        PortalFile file(folders(), GetParam());
        const QString named = c.prepare(*this);
        // Built by hand: QUrl would clean a ".." away.
        EXPECT_FALSE(file.read(QStringLiteral("file://") + named, kBudget));
        file.remove();
        if (!c.survivor.isEmpty()) {
            EXPECT_EQ(contents(c.survivor), kVictim);
        }
        EXPECT_TRUE(QFileInfo(named).exists() || QFileInfo(named).isSymLink()) << "nothing named is deleted";
    }
}

TEST_P(PortalFileTest, UrisOtherThanOneLocalAbsoluteFileAreRefused)
{
    const QString shot = documentStore() + QStringLiteral("/a1b2/shot.png");
    ASSERT_TRUE(writeFile(shot, kContent));
    const QString good = uri(shot);
    const QString cases[] = {
        QStringLiteral("http://example.org") + shot,
        QStringLiteral("file://otherhost") + shot,
        good + QStringLiteral("?x=1"),
        good + QStringLiteral("#top"),
        QStringLiteral("file:shot.png"),
        QStringLiteral("file://") + documentStore() + QStringLiteral("/a1b2//shot.png"),
        QStringLiteral("file://") + documentStore() + QStringLiteral("/a1b2/./shot.png"),
        uri(documentStore() + QStringLiteral("/a1b2/missing.png")),
        uri(documentStore()),
        QString(),
    };
    for (const QString& named : cases) {
        SCOPED_TRACE(named.toStdString());
        PortalFile file(folders(), GetParam());
        EXPECT_FALSE(file.read(named, kBudget));
    }
    EXPECT_EQ(contents(shot), kContent);
}

// The document store's file, and the file GNOME's portal saves into Pictures for this request (a
// name that was not there when the request was sent), are read whole and deleted; nothing else is.
TEST_P(PortalFileTest, TheRequestsOwnFileIsReadOnceAndDeleted)
{
    struct Case
    {
        const char* name;
        QString path;
        bool viaLocalhost;
    };
    const Case cases[] = {
        { "document store", documentStore() + QStringLiteral("/a1b2/screenshot.png"), false },
        { "new in Pictures", pictures() + QStringLiteral("/Screenshot-1.png"), false },
        { "new in Pictures, host named", pictures() + QStringLiteral("/Screenshot-2.png"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalFile file(folders(), GetParam());
        ASSERT_TRUE(writeFile(c.path, kContent));
        const QString named = c.viaLocalhost ? QStringLiteral("file://localhost") + c.path : uri(c.path);
        EXPECT_EQ(file.read(named, kBudget), kContent);
        EXPECT_FALSE(file.read(named, kBudget)) << "read once";
        EXPECT_TRUE(QFile::exists(c.path)) << "deleted only when asked";
        file.remove();
        EXPECT_FALSE(QFile::exists(c.path));
    }
    EXPECT_EQ(contents(pictures() + QStringLiteral("/Screenshot.png")), kVictim);
    EXPECT_EQ(contents(victim()), kVictim);
}

TEST_P(PortalFileTest, SizeBoundAndAFileReplacedAfterReadingStays)
{
    const QString path = pictures() + QStringLiteral("/Screenshot-1.png");
    {
        PortalFile file(folders(), GetParam());
        ASSERT_TRUE(writeFile(path, kContent));
        EXPECT_FALSE(file.read(uri(path), kContent.size() - 1));
        file.remove();
        EXPECT_TRUE(QFile::exists(path));
    }
    ASSERT_TRUE(QFile::remove(path));
    PortalFile file(folders(), GetParam());
    ASSERT_TRUE(writeFile(path, kContent));
    EXPECT_EQ(file.read(uri(path), kContent.size()), kContent);
    // Another file takes the name before the deletion: it is not the file read.
    ASSERT_TRUE(writeFile(path + QStringLiteral(".new"), kVictim));
    ASSERT_EQ(
        ::rename(QFile::encodeName(path + QStringLiteral(".new")).constData(), QFile::encodeName(path).constData()), 0);
    file.remove();
    EXPECT_EQ(contents(path), kVictim);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, PortalFileTest,
    ::testing::Values(PortalFile::Resolution::Auto, PortalFile::Resolution::ComponentWise),
    [](const ::testing::TestParamInfo<PortalFile::Resolution>& info) {
        return info.param == PortalFile::Resolution::Auto ? std::string("Openat2") : std::string("ComponentWise");
    });

// GNOME's portal saves into the Pictures folder, else the home.
TEST(PortalFileFolders, TheSessionsDocumentStoreAndPicturesElseHome)
{
    QTemporaryDir root;
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedPictures = qgetenv("XDG_PICTURES_DIR");
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toUtf8());
    const QString pictures = root.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    qputenv("XDG_PICTURES_DIR", pictures.toUtf8());
    PortalFile::Folders folders = PortalFile::sessionFolders();
    EXPECT_EQ(folders.documentStore, root.filePath(QStringLiteral("run/doc")));
    EXPECT_EQ(folders.saveFolder, pictures);
    qputenv("XDG_PICTURES_DIR", root.filePath(QStringLiteral("no-such-folder")).toUtf8());
    folders = PortalFile::sessionFolders();
    EXPECT_EQ(folders.saveFolder, QDir::homePath());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_PICTURES_DIR", savedPictures);
}

} // namespace
} // namespace sayloft
