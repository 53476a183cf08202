#include "workspace/DesktopEntries.h"

#include <glib.h>

#include <QDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sayloft::DesktopEntries {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGroup = "Desktop Entry";
constexpr std::string_view kSuffix = ".desktop";

struct KeyFileDeleter
{
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// A string GLib allocated, freed when it goes out of scope.
struct GString8
{
    gchar* value = nullptr;
    ~GString8() { g_free(value); }
    std::optional<std::string> text() const { return value ? std::optional<std::string>(value) : std::nullopt; }
};

std::vector<fs::path> splitPaths(const char* value, const char* fallback)
{
    const std::string list = value && *value ? value : fallback;
    std::vector<fs::path> paths;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string item = list.substr(start, end - start);
        // Relative entries are invalid and ignored, as the base-directory rules say.
        if (!item.empty() && item.front() == '/')
            paths.emplace_back(item);
        start = end + 1;
    }
    return paths;
}

bool isDesktopFile(const fs::path& file)
{
    const std::string name = file.filename().string();
    return name.size() > kSuffix.size() && name.ends_with(kSuffix);
}

// Name in the first language that has a translation; else the untranslated Name.
QString localizedName(GKeyFile* file, const std::vector<std::string>& languages)
{
    for (const std::string& language : languages) {
        GString8 matched { g_key_file_get_locale_for_key(file, kGroup, "Name", language.c_str()) };
        if (matched.value) {
            GString8 name { g_key_file_get_locale_string(file, kGroup, "Name", language.c_str(), nullptr) };
            if (name.value)
                return QString::fromUtf8(name.value);
        }
    }
    // Without a list GLib follows the user's language settings.
    GString8 name { g_key_file_get_locale_string(file, kGroup, "Name", nullptr, nullptr) };
    return name.value ? QString::fromUtf8(name.value) : QString();
}

// The contents of a regular file; nothing for anything else. Another process names some of these
// paths (the desktop file it says it was launched from), and opening a FIFO for reading blocks
// until a writer comes, so the type is checked before opening. The open does not block either,
// and what it opened is checked again, in case the path changed in between.
std::optional<std::string> regularFileContents(const fs::path& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> contents;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        contents.emplace();
        char buffer[16384];
        for (;;) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                contents->append(buffer, std::size_t(count));
            } else if (count == 0) {
                break;
            } else if (errno != EINTR) {
                contents.reset();
                break;
            }
        }
    }
    ::close(fd);
    return contents;
}

// The file's own verdict: Hidden marks an entry as deleted, and only applications count.
std::optional<Entry> readFile(const fs::path& path, std::string id, const std::vector<std::string>& languages)
{
    const std::optional<std::string> contents = regularFileContents(path);
    if (!contents)
        return std::nullopt;
    KeyFile file(g_key_file_new());
    // Translations are dropped at load time unless kept; the languages asked for may differ from the process's.
    if (!g_key_file_load_from_data(
            file.get(), contents->data(), contents->size(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    GString8 type { g_key_file_get_string(file.get(), kGroup, "Type", nullptr) };
    if (!type.value || std::string_view(type.value) != "Application")
        return std::nullopt;
    if (g_key_file_get_boolean(file.get(), kGroup, "Hidden", nullptr))
        return std::nullopt;
    Entry entry;
    entry.id = std::move(id);
    entry.file = path;
    entry.name = localizedName(file.get(), languages);
    GString8 exec { g_key_file_get_string(file.get(), kGroup, "Exec", nullptr) };
    if (exec.value)
        entry.program = execProgram(exec.value);
    GString8 icon { g_key_file_get_string(file.get(), kGroup, "Icon", nullptr) };
    if (icon.value)
        entry.icon = QString::fromUtf8(icon.value);
    GString8 wmClass { g_key_file_get_string(file.get(), kGroup, "StartupWMClass", nullptr) };
    if (wmClass.value && *wmClass.value)
        entry.startupWMClass = std::string(wmClass.value);
    return entry;
}

// Every desktop file below one folder with its id; files in subfolders too.
template <typename Visit> void forEachFile(const fs::path& folder, Visit visit)
{
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!isDesktopFile(it->path()))
            continue;
        std::error_code statError;
        if (!it->is_regular_file(statError))
            continue;
        if (!visit(it->path(), idOf(it->path(), { folder })))
            return;
    }
}

} // namespace

std::vector<fs::path> applicationFolders()
{
    std::vector<fs::path> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    if (home && *home == '/')
        folders.push_back(fs::path(home) / "applications");
    else
        folders.push_back(fs::path(QDir::homePath().toStdString()) / ".local/share/applications");
    for (const fs::path& dir : splitPaths(std::getenv("XDG_DATA_DIRS"), "/usr/local/share:/usr/share"))
        folders.push_back(dir / "applications");
    return folders;
}

std::string idOf(const fs::path& file, const std::vector<fs::path>& folders)
{
    std::string id = file.filename().string();
    for (const fs::path& folder : folders) {
        const fs::path relative = file.lexically_relative(folder);
        if (!relative.empty() && *relative.begin() != "..") {
            id = relative.generic_string();
            for (char& c : id) {
                if (c == '/')
                    c = '-';
            }
            break;
        }
    }
    if (id.ends_with(kSuffix))
        id.resize(id.size() - kSuffix.size());
    return id;
}

std::optional<std::string> execProgram(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size()) {
                word += exec[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"')
            quoted = true;
        else
            word += c;
    }
    if (quoted)
        return std::nullopt;
    if (inWord)
        words.push_back(std::move(word));
    std::size_t first = 0;
    if (first < words.size() && (words[first] == "env" || words[first] == "/usr/bin/env")) {
        ++first;
        while (first < words.size() && words[first].find('=') != std::string::npos)
            ++first;
    }
    if (first >= words.size() || words[first].empty())
        return std::nullopt;
    // "%%" stands for a literal '%' (a lone '%' starts a field code); the login item writes a path
    // holding '%' that way.
    const std::string& quotedProgram = words[first];
    std::string program;
    for (std::size_t i = 0; i < quotedProgram.size(); ++i) {
        program += quotedProgram[i];
        if (quotedProgram[i] == '%' && i + 1 < quotedProgram.size() && quotedProgram[i + 1] == '%')
            ++i;
    }
    return program;
}

std::optional<Entry> read(const fs::path& file, std::string id, const std::vector<std::string>& languages)
{
    return readFile(file, std::move(id), languages);
}

std::optional<Entry> find(std::string_view id, const std::vector<std::string>& languages)
{
    // A NUL ends the file name the system sees: "app.desktop\0" would open "app.desktop".
    if (id.empty() || id.find('/') != std::string_view::npos || id.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string wanted(id);
    for (const fs::path& folder : applicationFolders()) {
        // The id's own file, else a file in a subfolder whose id it is ("kde-foo" is "kde/foo").
        std::optional<fs::path> match;
        const fs::path direct = folder / (wanted + std::string(kSuffix));
        std::error_code error;
        if (fs::is_regular_file(direct, error)) {
            match = direct;
        } else {
            forEachFile(folder, [&](const fs::path& file, const std::string& fileId) {
                if (fileId != wanted)
                    return true;
                match = file;
                return false;
            });
        }
        if (match)
            return readFile(*match, wanted, languages); // a hidden or broken file here hides the id
    }
    return std::nullopt;
}

std::vector<Entry> all(const std::vector<std::string>& languages)
{
    std::vector<Entry> entries;
    std::set<std::string> seen;
    for (const fs::path& folder : applicationFolders()) {
        forEachFile(folder, [&](const fs::path& file, const std::string& id) {
            if (seen.insert(id).second) {
                if (std::optional<Entry> entry = readFile(file, id, languages))
                    entries.push_back(std::move(*entry));
            }
            return true;
        });
    }
    return entries;
}

std::optional<Entry> forWindow(const WindowNames& window, const std::vector<std::string>& languages)
{
    if (!window.className.empty() || !window.instance.empty()) {
        std::vector<Entry> entries = all(languages);
        const auto first = [&entries](auto matches) -> std::optional<Entry> {
            const auto found = std::find_if(entries.begin(), entries.end(), matches);
            return found == entries.end() ? std::nullopt : std::optional<Entry>(std::move(*found));
        };
        for (const std::string& name : { window.className, window.instance }) {
            if (name.empty())
                continue;
            if (auto declared = first([&](const Entry& entry) { return entry.startupWMClass == name; }))
                return declared;
        }
        std::string lowerClass = window.className;
        std::transform(lowerClass.begin(), lowerClass.end(), lowerClass.begin(),
            [](unsigned char c) { return char(std::tolower(c)); });
        for (const std::string& id : { window.className, lowerClass, window.instance }) {
            if (id.empty())
                continue;
            if (auto named = first([&](const Entry& entry) { return entry.id == id; }))
                return named;
        }
    }
    if (!window.gtkApplicationId.empty())
        return find(window.gtkApplicationId, languages);
    return std::nullopt;
}

} // namespace sayloft::DesktopEntries
