/*
 * Keeps the queue as two parallel vectors, the items and per-item caches of NFC text and encoded
 * JSON, and mirrors them to one file. The constructor loads the file once. Each mutator edits both
 * vectors, through eraseIf or in place, then calls save(). save() signals, writes the whole array
 * assembled from the cached JSON, and records the write error for flush() and the destructor.
 */
#include "settings/QueueStore.h"

#include "defaults/PrivateFiles.h"

#include "Json.h"
#include "UnicodeText.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace sayloft {

namespace {

// The whole file, or nothing when it cannot be read. `exists` tells a missing file from a bad one.
std::optional<std::string> readFile(const std::filesystem::path& path, bool& exists)
{
    std::error_code error;
    // An error during the check also counts as existing, so a file whose state is unknown is later
    // moved aside rather than overwritten.
    exists = std::filesystem::exists(path, error) || error;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<QueueItem>> decode(const std::string& bytes)
{
    const auto json = Json::parse(bytes);
    if (!json || !json->is_array()) {
        return std::nullopt;
    }
    std::vector<QueueItem> items;
    items.reserve(json->size());
    for (const auto& element : *json) {
        auto item = QueueItem::fromJson(element);
        if (!item) {
            // One unreadable element makes the whole file unreadable rather than dropping that
            // item.
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return items;
}

} // namespace

QueueStore::QueueStore(std::filesystem::path folder, QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_url(m_folder / kFileName)
{
    // The result is not used here; write() ensures the folder again before every write.
    PrivateFiles::ensureFolder(m_folder);
    load();
}

QueueStore::~QueueStore()
{
    if (m_saveError) {
        write();
    }
}

void QueueStore::load()
{
    bool exists = false;
    const auto bytes = readFile(m_url, exists);
    auto items = bytes ? decode(*bytes) : std::nullopt;
    if (!items) {
        // The queue stays empty. Only a file that exists is marked for moving aside, since a
        // missing one holds nothing to lose.
        m_keepUnreadableFile = exists;
        return;
    }
    m_items = std::move(*items);
    m_cached.reserve(m_items.size());
    for (const auto& item : m_items) {
        m_cached.push_back(cache(item));
    }
}

std::vector<QueueItem> QueueStore::unlistened() const
{
    std::vector<QueueItem> result;
    for (const auto& item : m_items) {
        if (!item.listened) {
            result.push_back(item);
        }
    }
    return result;
}

QueueStore::Cached QueueStore::cache(const QueueItem& item)
{
    return Cached { Unicode::toNFC(item.text), Json::dump(item.toJson()) };
}

void QueueStore::eraseIf(const std::function<bool(std::size_t)>& test)
{
    // Stable in-place compaction: survivors move down in order, and both vectors are cut to the
    // same length. Example: items A B C with B tested true leave A C.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (test(i)) {
            continue;
        }
        if (kept != i) {
            m_items[kept] = std::move(m_items[i]);
            m_cached[kept] = std::move(m_cached[i]);
        }
        ++kept;
    }
    m_items.resize(kept);
    m_cached.resize(kept);
}

void QueueStore::add(QueueItem item)
{
    Cached cached = cache(item);
    // Every earlier item whose NFC text equals the new one goes, so saving the same text again
    // moves it to the newest end under the new item's id.
    eraseIf([&](std::size_t i) { return m_cached[i].canonicalText == cached.canonicalText; });
    m_items.push_back(std::move(item));
    m_cached.push_back(std::move(cached));
    save();
}

void QueueStore::remove(const std::string& id)
{
    eraseIf([&](std::size_t i) { return m_items[i].id == id; });
    save();
}

void QueueStore::markListened(const std::string& id)
{
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].id == id) {
            m_items[i].listened = true;
            // Only this item's cached JSON is re-encoded. An unknown id falls out of the loop
            // without saving or signalling.
            m_cached[i].json = Json::dump(m_items[i].toJson());
            save();
            return;
        }
    }
}

void QueueStore::clearListened()
{
    eraseIf([this](std::size_t i) { return m_items[i].listened; });
    save();
}

std::optional<QueueItem> QueueStore::next(const std::string& after) const
{
    for (auto it = m_items.begin(); it != m_items.end(); ++it) {
        if (it->id != after) {
            continue;
        }
        // Once the id is found, only later items are searched, so an unlistened earlier item never
        // answers.
        for (auto later = std::next(it); later != m_items.end(); ++later) {
            if (!later->listened) {
                return *later;
            }
        }
        return std::nullopt;
    }
    // Reached only when no item has the id.
    for (const auto& item : m_items) {
        if (!item.listened) {
            return item;
        }
    }
    return std::nullopt;
}

void QueueStore::save()
{
    // The change is signalled before writing, so listeners see the new list even when the write
    // then fails.
    emit itemsChanged();
    auto error = write();
    const bool wasFailing = m_saveError.has_value();
    m_saveError = std::move(error);
    // saveResult fires on every failure and on the first success after one; a success after a
    // success stays silent.
    if (m_saveError || wasFailing) {
        emit saveResult();
    }
}

void QueueStore::flush()
{
    if (m_saveError) {
        save();
    }
}

std::optional<WriteError> QueueStore::write()
{
    // Two bytes for the brackets plus one per item for a comma. Example: items of 10 and 20 bytes
    // reserve 2 + 11 + 21 = 34 bytes, for 33 written.
    std::size_t size = 2;
    for (const auto& cached : m_cached) {
        size += cached.json.size() + 1;
    }
    std::string bytes;
    bytes.reserve(size);
    bytes += '[';
    for (std::size_t i = 0; i < m_cached.size(); ++i) {
        if (i > 0) {
            bytes += ',';
        }
        bytes += m_cached[i].json;
    }
    bytes += ']';
    if (auto error = PrivateFiles::ensureFolder(m_folder)) {
        return error;
    }
    // A file that could not be read at start may hold highlights a newer build wrote: keep it
    // beside the new one rather than replace it. Until it is out of the way nothing is written.
    if (m_keepUnreadableFile) {
        // If moving aside fails, the flag stays set, so the next write tries again before
        // replacing anything.
        if (auto error = PrivateFiles::moveAside(m_url)) {
            return error;
        }
        m_keepUnreadableFile = false;
    }
    auto error = PrivateFiles::replace(m_url, bytes);
    // The replacement is a new file each time; its mode is checked once more whatever happened.
    ::chmod(m_url.c_str(), PrivateFiles::kFileMode);
    return error;
}

} // namespace sayloft
