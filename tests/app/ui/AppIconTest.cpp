/*
 * Tests AppIconCache, which finds an application's icon from its desktop entry by id or by name,
 * and the AppIcon view that draws that icon or a placeholder. The fixture points XDG_DATA_DIRS and
 * Qt's icon theme at a temporary folder, writes single-colour PNGs and desktop entries there, and
 * puts both settings back in TearDown. A sampled pixel colour then shows which entry an icon came
 * from.
 */
#include "ui/AppIcon.h"

#include "ui/Symbols.h"
#include "ui/Theme.h"

#include "DrawnImage.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace sayloft {
namespace {

// Each icon file gets its own solid colour, so the centre pixel of any scaled pixmap names its
// source.
const QColor kRed(200, 30, 30);
const QColor kBlue(30, 30, 200);
const QColor kGreen(30, 160, 30);

// Installed applications in a temporary system data folder (and an icon theme beside them), so
// that nothing installed on the machine takes part.
class AppIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_system.isValid());
        // Keeps any earlier value so that TearDown can restore it, or unset the variable if there
        // was none.
        if (const char* old = std::getenv("XDG_DATA_DIRS"))
            m_oldDataDirs = old;
        setenv("XDG_DATA_DIRS", m_system.path().toUtf8().constData(), 1);
        m_oldThemePaths = QIcon::themeSearchPaths();
        m_oldTheme = QIcon::themeName();
        // Only the temporary icons folder is searched, under a theme name used nowhere else.
        QIcon::setThemeSearchPaths({ m_system.filePath(QStringLiteral("icons")) });
        QIcon::setThemeName(QStringLiteral("sayloft-test"));

        writeIcon(QStringLiteral("red.png"), kRed);
        writeIcon(QStringLiteral("blue.png"), kBlue);
        writeIcon(QStringLiteral("icons/sayloft-test/48x48/apps/org.example.themed.png"), kGreen);
        // Qt's theme lookup reads index.theme to learn the theme's folders; this one declares the
        // single fixed 48-pixel apps folder that holds the green icon.
        writeFile(QStringLiteral("icons/sayloft-test/index.theme"),
            "[Icon Theme]\nName=Test\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
        // Five entries: icons given as a file path (Editor, Viewer), as a theme name (Themed) and
        // as a missing file (Broken), plus a name containing a slash (Slash).
        writeApplication("org.example.Editor", "Editor", m_system.filePath(QStringLiteral("red.png")));
        writeApplication("org.example.Viewer", "Picture Viewer", m_system.filePath(QStringLiteral("blue.png")));
        writeApplication("org.example.Themed", "Themed", QStringLiteral("org.example.themed"));
        writeApplication("org.example.Broken", "Broken", m_system.filePath(QStringLiteral("missing.png")));
        writeApplication("org.example.Slash", "Red/Blue", m_system.filePath(QStringLiteral("red.png")));
    }

    void TearDown() override
    {
        if (m_oldDataDirs)
            setenv("XDG_DATA_DIRS", m_oldDataDirs->c_str(), 1);
        else
            unsetenv("XDG_DATA_DIRS");
        QIcon::setThemeSearchPaths(m_oldThemePaths);
        QIcon::setThemeName(m_oldTheme);
    }

    void writeFile(const QString& relative, const QByteArray& body)
    {
        const QString path = m_system.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // An ASSERT in a helper returns only from the helper, so a failed write fails the test
        // while SetUp carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    void writeIcon(const QString& relative, const QColor& color)
    {
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(color);
        QDir().mkpath(QFileInfo(m_system.filePath(relative)).path());
        ASSERT_TRUE(image.save(m_system.filePath(relative)));
    }

    void writeApplication(const char* id, const char* name, const QString& icon)
    {
        // A minimal entry whose Icon value is written as given, either a path or a theme name.
        writeFile(QStringLiteral("applications/%1.desktop").arg(QLatin1String(id)),
            QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=run\nIcon=" + icon.toUtf8() + "\n");
    }

    // After this, only answers already in memory can find anything.
    void removeApplications() { QDir(m_system.filePath(QStringLiteral("applications"))).removeRecursively(); }

    static std::optional<QColor> colorOf(const QIcon& icon)
    {
        // A null icon gives nullopt; otherwise the result is the centre of a 16×16 pixmap, which
        // for a solid icon is its colour.
        if (icon.isNull())
            return std::nullopt;
        return icon.pixmap(16, 16).toImage().pixelColor(8, 8);
    }

    AppIconCache cache;

private:
    QTemporaryDir m_system;
    std::optional<std::string> m_oldDataDirs;
    QStringList m_oldThemePaths;
    QString m_oldTheme;
};

TEST_F(AppIconTest, FindsTheIconByIdThenByNameAndRefusesPaths)
{
    // Trace: Broken's icon file is missing, so the lookup falls back to the name Editor and finds
    // red. Picture only partly matches Picture Viewer and finds nothing. Red/Blue exists as a name
    // yet is refused, like the ids that hold a path or a NUL.
    const struct
    {
        const char* label;
        QString id;
        QString name;
        std::optional<QColor> color;
    } cases[] = {
        { "by id, a file path", QStringLiteral("org.example.Editor"), QString(), kRed },
        { "the id wins over the name", QStringLiteral("org.example.Editor"), QStringLiteral("Picture Viewer"), kRed },
        { "by id, a theme name", QStringLiteral("org.example.Themed"), QString(), kGreen },
        { "unknown id, by name", QStringLiteral("org.example.Missing"), QStringLiteral("Picture Viewer"), kBlue },
        { "no id, by name", QString(), QStringLiteral("Picture Viewer"), kBlue },
        { "the id's icon file is missing", QStringLiteral("org.example.Broken"), QStringLiteral("Editor"), kRed },
        { "neither", QStringLiteral("org.example.Missing"), QStringLiteral("Nobody"), std::nullopt },
        { "the name is matched whole", QString(), QStringLiteral("Picture"), std::nullopt },
        { "a path as id", QStringLiteral("../applications/org.example.Editor"), QString(), std::nullopt },
        { "a NUL in the id", QStringLiteral("org.example.Editor.desktop") + QChar(0), QString(), std::nullopt },
        { "a name with a slash", QString(), QStringLiteral("Red/Blue"), std::nullopt },
        { "a NUL in the name", QString(), QStringLiteral("Editor") + QChar(0), std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(colorOf(cache.icon(c.id, c.name)), c.color);
    }
}

TEST_F(AppIconTest, SayloftsOwnIdHasItsIconWithoutAnInstalledDesktopFile)
{
    // Nothing named com.sayloft.app is installed in the test's data folder, as when Sayloft runs
    // from its build folder and reads its own guide.
    const QIcon own = cache.icon(QStringLiteral("com.sayloft.app"), QStringLiteral("Sayloft"));
    ASSERT_FALSE(own.isNull());
    // Compared as 32×32 images against the built-in app symbol.
    EXPECT_EQ(own.pixmap(32, 32).toImage(), Symbols::appIcon().pixmap(32, 32).toImage());
}

TEST_F(AppIconTest, ASecondLookupIsAnsweredFromMemory)
{
    EXPECT_EQ(colorOf(cache.icon(QStringLiteral("org.example.Editor"), QString())), kRed);
    EXPECT_EQ(colorOf(cache.icon(QString(), QStringLiteral("Editor"))), kRed);
    removeApplications();
    // Editor by id is answered from memory even though its entry is gone.
    EXPECT_EQ(colorOf(cache.icon(QStringLiteral("org.example.Editor"), QString())), kRed);
    // A name lookup reads every application once; others found then are known too.
    EXPECT_EQ(colorOf(cache.icon(QString(), QStringLiteral("Picture Viewer"))), kBlue);
    // A pair never asked for before does read the disk, which no longer has it.
    EXPECT_EQ(colorOf(cache.icon(QStringLiteral("org.example.Viewer"), QString())), std::nullopt);
}

TEST_F(AppIconTest, TheViewShowsTheIconOrThePlaceholderInTheSecondaryTextColour)
{
    // A found icon fixes the view at the requested 20×20 and draws the red file at its centre.
    AppIcon found(cache, QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 20);
    EXPECT_TRUE(found.isFound());
    EXPECT_EQ(found.size(), QSize(20, 20));
    EXPECT_EQ(test::drawnImage(found).pixelColor(10, 10), kRed);

    for (Appearance appearance : { Appearance::Light, Appearance::Dark }) {
        QWidget window;
        Theme::setAppearance(&window, appearance);
        AppIcon missing(cache, QStringLiteral("org.example.Missing"), QStringLiteral("Nobody"), 48, &window);
        EXPECT_FALSE(missing.isFound());
        // Converted from the premultiplied drawing so that opaque pixels compare directly with the
        // theme colour's RGB.
        const QImage image = test::drawnImage(missing).convertToFormat(QImage::Format_ARGB32);
        const QRgb secondary = Theme::color(ThemeColor::TextSecondary, appearance).rgb();
        int solid = 0;
        int other = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                // Only fully opaque pixels count, so antialiased edges are ignored. Every opaque
                // pixel must be the secondary text colour, and there must be more than 20 of them.
                if (qAlpha(pixel) == 255)
                    (pixel == secondary ? solid : other) += 1;
            }
        }
        EXPECT_GT(solid, 20);
        EXPECT_EQ(other, 0);
    }
}

} // namespace
} // namespace sayloft
