#pragma once

#include <QString>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// The desktop files (freedesktop.org desktop entries) of the installed applications: where they
// lie, their ids and the keys the workspace reads. Reads the environment and the files at each
// call; any thread.
namespace DesktopEntries {

struct Entry
{
    std::string id; // the desktop-file id without ".desktop" (UTF-8)
    std::filesystem::path file;
    QString name; // Name, in the first of the languages that has a translation, else untranslated
    std::optional<std::string> program; // the first word of Exec, unquoted (a path or a name on PATH)
    QString icon; // Icon: an icon theme name or an absolute file path; empty when the file names none
    std::optional<std::string> startupWMClass; // StartupWMClass: the WM_CLASS its windows carry
    bool operator==(const Entry&) const = default;
};

// What a window says about the application that shows it; each field empty when it says nothing.
struct WindowNames
{
    std::string instance; // WM_CLASS's first (instance) name, such as "soffice"
    std::string className; // WM_CLASS's second (class) name, such as "libreoffice-writer"
    std::string gtkApplicationId; // _GTK_APPLICATION_ID, such as "org.gnome.TextEditor"
    bool operator==(const WindowNames&) const = default;
};

// The folders that hold desktop files, most important first: "applications" under
// $XDG_DATA_HOME (default ~/.local/share), then under each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share).
std::vector<std::filesystem::path> applicationFolders();

// The id of a desktop file below one of those folders: its path below the folder with "/" turned
// into "-", without ".desktop"; for a file outside them, its name without ".desktop".
std::string idOf(const std::filesystem::path& file, const std::vector<std::filesystem::path>& folders);

// The program an Exec value runs: its first word with the desktop-entry quoting undone and "%%"
// read as '%', after "env" and its NAME=value words. Absent for an empty or badly quoted value.
std::optional<std::string> execProgram(std::string_view exec);

// One desktop file; absent when it cannot be read, is not of type Application or is Hidden.
// `languages` such as "de_DE" in order of preference; empty means the user's.
std::optional<Entry> read(const std::filesystem::path& file, std::string id, const std::vector<std::string>& languages);

// The entry of an id from the first folder that holds a file for it (a Hidden file there hides
// the id); absent when none does, and for an id holding "/" or NUL (it would name another file).
std::optional<Entry> find(std::string_view id, const std::vector<std::string>& languages);

// Every application entry once per id, the first folder's winning, in folder order.
std::vector<Entry> all(const std::vector<std::string>& languages);

// The entry of the application whose window says `window`, as desktops match them: the entry whose
// StartupWMClass is the window's class name (else its instance name), else the entry whose id is
// the class name (as given, then in lower case) or the instance name, else the GTK application
// id's entry. Absent when nothing matches; the caller then goes by the executable.
std::optional<Entry> forWindow(const WindowNames& window, const std::vector<std::string>& languages);

} // namespace DesktopEntries
} // namespace sayloft
