#include "login/XdgAutostartLoginItem.h"

#include "defaults/UserFolders.h"
#include "workspace/DesktopEntries.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace sayloft {

namespace {

// A string value as desktop entries write it: every backslash doubled, line breaks and tabs as
// escapes, so that the value stays on its one line and reads back unchanged.
std::string stringValue(const std::string& text)
{
    std::string value;
    for (const char c : text) {
        switch (c) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

// The Exec value that runs `path` with no arguments. By the Desktop Entry rules the path goes in
// double quotes with '"', '`', '$' and '\' escaped by a backslash, and '%' (a field code) doubled;
// then the value as a whole is escaped as a string value, which doubles every backslash again.
std::string execValue(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        } else if (c == '%') {
            quoted += '%';
        }
        quoted += c;
    }
    quoted += '"';
    return stringValue(quoted);
}

// TryExec lets the session skip the entry once the program is gone (uninstalled) instead of
// failing at every login; Icon and Comment are what the session's settings show for it.
std::string entryText(const std::filesystem::path& executable)
{
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Sayloft\n"
           "Comment=Reads text aloud from any application\n"
           "Icon=com.sayloft.app\n"
           "TryExec="
        + stringValue(executable.string()) + "\n" + "Exec=" + execValue(executable.string()) + "\n";
}

[[noreturn]] void throwErrno(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// Replaces `path` with `text` in one step: a reader sees the old entry or the new one, never a part.
void writeAtomically(const std::filesystem::path& path, const std::string& text)
{
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        throwErrno(errno, "Could not write " + path.string());
    }
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throwErrno(error, "Could not write " + path.string());
    }
}

bool canRegister(const std::filesystem::path& executable)
{
    return !executable.empty() && executable.is_absolute();
}

} // namespace

std::filesystem::path XdgAutostartLoginItem::userAutostartFolder()
{
    return UserFolders::configHome() / "autostart";
}

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path autostartFolder, std::filesystem::path executable)
    : m_folder(std::move(autostartFolder))
    , m_executable(std::move(executable))
{
}

void XdgAutostartLoginItem::set(bool on)
{
    const auto path = entryPath();
    std::error_code error;
    if (!on) {
        std::filesystem::remove(path, error);
        if (error) {
            throw std::system_error(error, "Could not remove " + path.string());
        }
        return;
    }
    if (!canRegister(m_executable)) {
        throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
            "Could not find the application's own executable");
    }
    std::filesystem::create_directories(m_folder, error);
    if (error) {
        throw std::system_error(error, "Could not create " + m_folder.string());
    }
    writeAtomically(path, entryText(m_executable));
}

LoginItem::Status XdgAutostartLoginItem::status() const
{
    if (!canRegister(m_executable)) {
        return Status::NotFound;
    }
    // The session starts an entry that is readable, of type Application and not hidden: the test
    // the workspace applies to every application entry.
    std::string id(kEntryFileName);
    id.resize(id.size() - std::string_view(".desktop").size());
    return DesktopEntries::read(entryPath(), std::move(id), { "C" }) ? Status::Enabled : Status::NotRegistered;
}

} // namespace sayloft
