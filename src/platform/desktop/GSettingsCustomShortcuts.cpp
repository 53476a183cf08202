/*
 * Reads and writes GNOME's custom-shortcut entries through GIO's settings. `Impl` holds the schema
 * source, the two schemas and the back end, opens a fresh settings object for each path, and reads
 * the list of entry paths and each entry's three strings. `find`, `add` and `remove` each check
 * `isAvailable` first, read the path list, and look for the entry by name by opening the listed
 * paths one by one. `add` writes an entry before listing it; `remove` unlists it before resetting
 * it.
 */
#include "desktop/GSettingsCustomShortcuts.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace sayloft {
namespace {

// The list schema is opened at its own fixed path (`nullptr`). The entry schema is relocatable and
// is opened at each entry's path, which lies under `kEntryFolder` and ends in "/".
constexpr const char* kListSchema = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kListKey = "custom-keybindings";
constexpr const char* kEntrySchema = "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kEntryFolder = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/";
// The first path tried for this program's entry; a user's entry already there moves ours on.
constexpr const char* kOwnEntry = "sayloft";

// Lets `unique_ptr` drop a GObject reference; a null pointer has nothing to unref.
template <typename T> struct GObjectDeleter
{
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

// Copies a string that GLib handed over and frees it; null becomes empty.
std::string takeString(gchar* text)
{
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// Copies a null-terminated string array and frees it; a null list gives an empty vector.
std::vector<std::string> takeStrings(gchar** list)
{
    std::vector<std::string> result;
    for (gchar** item = list; item && *item; ++item)
        result.emplace_back(*item);
    g_strfreev(list);
    return result;
}

} // namespace

// Holds one reference each to the source and the two schemas, released in the destructor, and to
// the back end, released by its deleter.
struct GSettingsCustomShortcuts::Impl
{
    GSettingsSchemaSource* source = nullptr;
    GObjectPtr<GSettingsBackend> backend;
    GSettingsSchema* listSchema = nullptr;
    GSettingsSchema* entrySchema = nullptr;
    bool keeps = false; // the store keeps what is written

    ~Impl()
    {
        if (listSchema)
            g_settings_schema_unref(listSchema);
        if (entrySchema)
            g_settings_schema_unref(entrySchema);
        if (source)
            g_settings_schema_source_unref(source);
    }

    GObjectPtr<GSettings> open(GSettingsSchema* schema, const char* path) const
    {
        return GObjectPtr<GSettings>(g_settings_new_full(schema, backend.get(), path));
    }

    // The settings object is temporary and is released at the end of the full expression, once the
    // strings are copied.
    std::vector<std::string> paths() const
    {
        return takeStrings(g_settings_get_strv(open(listSchema, nullptr).get(), kListKey));
    }

    // Replaces the list of entry paths; false when the store refused it.
    bool setPaths(const std::vector<std::string>& paths) const
    {
        // `g_settings_set_strv` takes a null-terminated array of C strings. They point into
        // `paths`, which outlives the call.
        std::vector<const gchar*> list;
        for (const std::string& item : paths)
            list.push_back(item.c_str());
        list.push_back(nullptr);
        return g_settings_set_strv(open(listSchema, nullptr).get(), kListKey, list.data());
    }

    // `add` treats an empty name read here as a path that holds no entry.
    CustomShortcut entry(const std::string& path) const
    {
        const GObjectPtr<GSettings> settings = open(entrySchema, path.c_str());
        return CustomShortcut { takeString(g_settings_get_string(settings.get(), "name")),
            takeString(g_settings_get_string(settings.get(), "command")),
            takeString(g_settings_get_string(settings.get(), "binding")) };
    }

    // The path of the entry called `name` among `paths`; empty for none.
    std::string pathOf(std::string_view name, const std::vector<std::string>& paths) const
    {
        for (const std::string& path : paths) {
            // A malformed path in the list would abort GSettings: it is someone else's, and skipped.
            if (path.empty() || path.front() != '/' || path.back() != '/' || path.find("//") != std::string::npos)
                continue;
            // Each listed path costs opening a settings object and reading three keys; the first
            // path whose name matches is returned.
            if (entry(path).name == name)
                return path;
        }
        return {};
    }
};

GSettingsCustomShortcuts::GSettingsCustomShortcuts()
    : GSettingsCustomShortcuts(Location {})
{
}

GSettingsCustomShortcuts::GSettingsCustomShortcuts(Location location)
    : m_impl(std::make_unique<Impl>())
{
    // Without a directory, GIO's default source is referenced so that the destructor's unref
    // balances. A given directory becomes a source with no parent, so only its schemas are found
    // there. If it cannot be loaded, `source` stays null and the object stays unavailable.
    GSettingsSchemaSource* fallback = g_settings_schema_source_get_default();
    if (location.schemaDirectory.empty()) {
        m_impl->source = fallback ? g_settings_schema_source_ref(fallback) : nullptr;
    } else {
        m_impl->source
            = g_settings_schema_source_new_from_directory(location.schemaDirectory.c_str(), nullptr, TRUE, nullptr);
    }
    if (!m_impl->source)
        return;
    // The lookups search recursively. Either schema may come back null when it is not installed,
    // which `isAvailable` checks.
    m_impl->listSchema = g_settings_schema_source_lookup(m_impl->source, kListSchema, TRUE);
    m_impl->entrySchema = g_settings_schema_source_lookup(m_impl->source, kEntrySchema, TRUE);
    // A key file back end writes to that file, so it counts as keeping what is written.
    if (!location.keyFile.empty()) {
        m_impl->backend.reset(g_keyfile_settings_backend_new(location.keyFile.c_str(), "/", nullptr));
        m_impl->keeps = true;
    } else {
        // GIO falls back to a store in memory when the desktop's is missing: what is written there
        // would be reported as done and then lost.
        GSettingsBackend* fallbackBackend = g_settings_backend_get_default();
        // The default back end is judged by its GObject type name: both the memory and the null
        // back end drop writes. A null default leaves `keeps` false.
        // `g_settings_backend_get_default` returns a reference that `backend` takes over.
        m_impl->keeps = fallbackBackend
            && std::strcmp(G_OBJECT_TYPE_NAME(fallbackBackend), "GMemorySettingsBackend") != 0
            && std::strcmp(G_OBJECT_TYPE_NAME(fallbackBackend), "GNullSettingsBackend") != 0;
        m_impl->backend.reset(fallbackBackend);
    }
}

GSettingsCustomShortcuts::~GSettingsCustomShortcuts() = default;

bool GSettingsCustomShortcuts::isAvailable() const
{
    // Both schemas, a store that keeps writes and the list key must all be there; every public
    // call checks this first.
    return m_impl->listSchema && m_impl->entrySchema && m_impl->keeps
        && g_settings_schema_has_key(m_impl->listSchema, kListKey);
}

std::optional<CustomShortcut> GSettingsCustomShortcuts::find(std::string_view name) const
{
    if (!isAvailable())
        return std::nullopt;
    const std::string path = m_impl->pathOf(name, m_impl->paths());
    if (path.empty())
        return std::nullopt;
    return m_impl->entry(path);
}

std::optional<std::string> GSettingsCustomShortcuts::add(const CustomShortcut& shortcut)
{
    if (!isAvailable())
        return "this desktop keeps no custom shortcuts";
    // The list is read once, used for the lookup by name, and then appended to when the entry is
    // new.
    std::vector<std::string> paths = m_impl->paths();
    std::string path = m_impl->pathOf(shortcut.name, paths);
    const bool listed = !path.empty();
    // Skipped when the name was found. Otherwise it tries `kEntryFolder` + "sayloft/", then
    // "sayloft1/", "sayloft2/" and so on, until a path is neither listed nor holds a named entry.
    // For example, with "sayloft/" holding a user's entry, serial 1 gives
    // ".../custom-keybindings/sayloft1/".
    for (int serial = 0; path.empty(); ++serial) {
        const std::string candidate
            = std::string(kEntryFolder) + kOwnEntry + (serial == 0 ? std::string() : std::to_string(serial)) + "/";
        // A path that is listed, or holds an entry someone left behind, is not ours to take.
        if (std::find(paths.begin(), paths.end(), candidate) == paths.end() && m_impl->entry(candidate).name.empty())
            path = candidate;
    }
    const GObjectPtr<GSettings> entry = m_impl->open(m_impl->entrySchema, path.c_str());
    // Written first, listed last: the desktop never sees a listed entry without its command.
    const bool written = g_settings_set_string(entry.get(), "name", shortcut.name.c_str())
        && g_settings_set_string(entry.get(), "command", shortcut.command.c_str())
        && g_settings_set_string(entry.get(), "binding", shortcut.binding.c_str());
    // A failed write returns before the list changes, so nothing half-written is listed. Keys
    // already written stay at the unlisted path.
    if (!written)
        return "the desktop's shortcut settings cannot be written";
    // An entry found by name is already listed. Only a new path is appended, which keeps the other
    // entries and their order.
    if (!listed) {
        paths.push_back(path);
        if (!m_impl->setPaths(paths))
            return "the desktop's list of custom shortcuts cannot be written";
    }
    // `g_settings_sync` completes the pending writes of GIO's default back end before success is
    // answered.
    g_settings_sync();
    return std::nullopt;
}

std::optional<std::string> GSettingsCustomShortcuts::remove(std::string_view name)
{
    if (!isAvailable())
        return "this desktop keeps no custom shortcuts";
    std::vector<std::string> paths = m_impl->paths();
    const std::string path = m_impl->pathOf(name, paths);
    // No entry of that name is not an error: there is nothing to remove.
    if (path.empty())
        return std::nullopt;
    // Unlisting comes first, so the desktop drops the key before its fields go. If the list cannot
    // be written, the entry stays whole.
    std::erase(paths, path);
    if (!m_impl->setPaths(paths))
        return "the desktop's list of custom shortcuts cannot be written";
    const GObjectPtr<GSettings> entry = m_impl->open(m_impl->entrySchema, path.c_str());
    // Resetting takes back the values written at that path, so the path can serve a later `add`.
    for (const char* key : { "name", "command", "binding" })
        g_settings_reset(entry.get(), key);
    g_settings_sync();
    return std::nullopt;
}

} // namespace sayloft
