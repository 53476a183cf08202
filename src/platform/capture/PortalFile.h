#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <sys/types.h>

namespace sayloft {

// The one file a desktop portal's Screenshot answer names for one request of ours, taken without
// trusting the answer: only a file in the portal's document store, or a file that appeared in the
// folder where GNOME's portal saves its screenshots (the Pictures folder, else the home) under a
// name that was not there when the request was sent. The path below that folder is resolved
// without following any link, the file is opened once (never blocking, never following a link),
// checked to be a regular file within a size bound before a byte is read, and deleted through the
// folder it was opened in. Made on the capturing thread just before the request is sent, used
// there once its answer came; owns the folder descriptor it keeps for the deletion.
class PortalFile
{
public:
    // Where a portal may leave its file: both absolute. Either may be empty (not known).
    struct Folders
    {
        QString documentStore; // `$XDG_RUNTIME_DIR/doc`: every file in it was handed to us alone
        QString saveFolder; // where GNOME's portal saves: the Pictures folder when it exists, else the home
    };
    // How a path below a folder is resolved without links: openat2 where the kernel has it, else
    // (or when asked) one component at a time.
    enum class Resolution { Auto, ComponentWise };

    // The folders of this session, from its environment and the user's folder settings.
    static Folders sessionFolders();

    // Notes the names in `folders.saveFolder` now, before the request is sent.
    explicit PortalFile(Folders folders, Resolution resolution = Resolution::Auto);
    ~PortalFile();
    PortalFile(const PortalFile&) = delete;
    PortalFile& operator=(const PortalFile&) = delete;

    // The bytes of the file that `uri` (a file:// URI) names when it is one this request may have
    // made, as above, and is a regular file of at most `maxBytes`; nothing otherwise, and nothing
    // of the file is then read. Blocks only for the reading of a local file. Once per object.
    std::optional<QByteArray> read(const QString& uri, std::int64_t maxBytes);
    // Deletes the file read, when it is still the same file under the same name; nothing else.
    void remove();

private:
    std::optional<QByteArray> readBelow(const QString& folder, const QString& relative, std::int64_t maxBytes);

    Folders m_folders;
    Resolution m_resolution;
    std::set<QString> m_namesBefore; // in the save folder, when the request was sent
    bool m_saveFolderListed = false;
    int m_folderFd = -1; // the folder of the file read
    QByteArray m_name; // the file's name there
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

} // namespace sayloft
