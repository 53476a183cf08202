#include "capture/PortalFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace sayloft {
namespace {

// A descriptor closed when it goes out of scope unless released.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept
        : m_fd(other.release())
    {
    }
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        if (this != &other) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = other.release();
        }
        return *this;
    }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool isPlainName(const QByteArray& name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

// The folder `relative` names below `base`, following no link on the way, or nothing. Several
// names of a folder may be given, separated by '/'; empty is `base` itself.
Descriptor openFolderBelow(int base, const QByteArray& relative, PortalFile::Resolution resolution)
{
    if (relative.isEmpty())
        return Descriptor(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    if (resolution == PortalFile::Resolution::Auto) {
        open_how how {};
        how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
        const long fd = ::syscall(SYS_openat2, base, relative.constData(), &how, sizeof how);
        if (fd >= 0)
            return Descriptor(int(fd));
        // Older kernels, and sandboxes that filter the call, take the slower way below.
        if (errno != ENOSYS && errno != EPERM && errno != E2BIG)
            return Descriptor();
    }
    Descriptor folder(::fcntl(base, F_DUPFD_CLOEXEC, 0));
    for (const QByteArray& name : relative.split('/')) {
        if (!folder.isValid() || !isPlainName(name))
            return Descriptor();
        folder = Descriptor(::openat(folder.get(), name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    // A link opened as itself (O_PATH with O_NOFOLLOW) is no folder.
    struct stat info
    {
    };
    if (!folder.isValid() || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Descriptor();
    return folder;
}

// The part of `path` below `folder`, or nothing when it does not lie below it.
std::optional<QString> below(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    for (const QString& spelling : { folder, QFileInfo(folder).canonicalFilePath() }) {
        if (spelling.isEmpty())
            continue;
        const QString prefix = spelling.endsWith(QLatin1Char('/')) ? spelling : spelling + QLatin1Char('/');
        if (path.startsWith(prefix) && path.size() > prefix.size())
            return path.mid(prefix.size());
    }
    return std::nullopt;
}

} // namespace

PortalFile::Folders PortalFile::sessionFolders()
{
    Folders folders;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        folders.documentStore = QDir::cleanPath(runtime + QStringLiteral("/doc"));
    // As GNOME's portal chooses: the user's Pictures folder, else the home.
    QString pictures = qEnvironmentVariable("XDG_PICTURES_DIR");
    if (pictures.isEmpty() || !QDir::isAbsolutePath(pictures))
        pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QDir::isAbsolutePath(pictures) && QFileInfo(pictures).isDir())
        folders.saveFolder = QDir::cleanPath(pictures);
    else if (QDir::isAbsolutePath(QDir::homePath()))
        folders.saveFolder = QDir::cleanPath(QDir::homePath());
    return folders;
}

PortalFile::PortalFile(Folders folders, Resolution resolution)
    : m_folders(std::move(folders))
    , m_resolution(resolution)
{
    if (m_folders.saveFolder.isEmpty())
        return;
    const QDir folder(m_folders.saveFolder);
    if (!folder.exists())
        return;
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    m_namesBefore.insert(names.begin(), names.end());
    m_saveFolderListed = true;
}

PortalFile::~PortalFile()
{
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

std::optional<QByteArray> PortalFile::read(const QString& uri, std::int64_t maxBytes)
{
    if (m_folderFd >= 0)
        return std::nullopt;
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery() || url.hasFragment()
        || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    // Only the one file named, as named: no relative path, no "..", no repeated or trailing slash.
    if (!QDir::isAbsolutePath(path) || QDir::cleanPath(path) != path || path.contains(QChar(0)))
        return std::nullopt;

    if (const std::optional<QString> relative = below(path, m_folders.documentStore))
        return readBelow(m_folders.documentStore, *relative, maxBytes);
    if (const std::optional<QString> relative = below(path, m_folders.saveFolder)) {
        // Only a file of the folder itself, under a name it did not hold before the request.
        if (!m_saveFolderListed || relative->contains(QLatin1Char('/')) || m_namesBefore.count(*relative))
            return std::nullopt;
        return readBelow(m_folders.saveFolder, *relative, maxBytes);
    }
    return std::nullopt;
}

std::optional<QByteArray> PortalFile::readBelow(const QString& folder, const QString& relative, std::int64_t maxBytes)
{
    const QByteArray encoded = QFile::encodeName(relative);
    const qsizetype slash = encoded.lastIndexOf('/');
    const QByteArray parent = slash < 0 ? QByteArray() : encoded.left(slash);
    const QByteArray name = slash < 0 ? encoded : encoded.mid(slash + 1);
    if (!isPlainName(name))
        return std::nullopt;

    // The folder itself is the session's own (it may lie behind a link of the system's, such as a
    // home under /var/home); below it nothing is followed.
    const Descriptor base(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!base.isValid())
        return std::nullopt;
    Descriptor parentFolder = openFolderBelow(base.get(), parent, m_resolution);
    if (!parentFolder.isValid())
        return std::nullopt;
    // Never blocks: a FIFO opens at once and is refused below, unread.
    const Descriptor file(
        ::openat(parentFolder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file.isValid())
        return std::nullopt;
    struct stat info
    {
    };
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || info.st_size > maxBytes)
        return std::nullopt;

    QByteArray data;
    data.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    while (filled < data.size()) {
        const ssize_t got = ::read(file.get(), data.data() + filled, size_t(data.size() - filled));
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        filled += got;
    }
    if (filled != data.size())
        return std::nullopt;

    m_folderFd = parentFolder.release();
    m_name = name;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    return data;
}

void PortalFile::remove()
{
    if (m_folderFd < 0 || m_name.isEmpty())
        return;
    struct stat info
    {
    };
    // The name may have been given to another file since; that one stays.
    if (::fstatat(m_folderFd, m_name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && info.st_dev == m_device
        && info.st_ino == m_inode)
        ::unlinkat(m_folderFd, m_name.constData(), 0);
    m_name.clear();
}

} // namespace sayloft
