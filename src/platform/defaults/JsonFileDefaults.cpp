#include "defaults/JsonFileDefaults.h"

#include "defaults/PrivateFiles.h"
#include "defaults/UserFolders.h"

#include "Json.h"

#include <QByteArray>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sayloft {

namespace {

constexpr std::string_view kBytesKey = "$data";
constexpr std::string_view kDateKey = "$date";

// ---- the file form of a value

// Appends the value's JSON text. Bytes are written straight from their base64 text, which needs no
// escaping: large stored documents would otherwise cost most of a write in the JSON serializer.
void appendFileJson(std::string& out, const DefaultsValue& value)
{
    std::visit(
        [&out](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, DefaultsBytes>) {
                const QByteArray raw = QByteArray::fromRawData(v.bytes.data(), qsizetype(v.bytes.size()));
                const QByteArray base64 = raw.toBase64();
                out += "{\"$data\":\"";
                out.append(base64.constData(), std::size_t(base64.size()));
                out += "\"}";
            } else if constexpr (std::is_same_v<T, DefaultsDate>) {
                out += "{\"$date\":";
                out += Json::dump(v.referenceSeconds);
                out += '}';
            } else if constexpr (std::is_same_v<T, DefaultsArray>) {
                out += '[';
                for (std::size_t i = 0; i < v.size(); ++i) {
                    if (i > 0) {
                        out += ',';
                    }
                    appendFileJson(out, v[i]);
                }
                out += ']';
            } else if constexpr (std::is_same_v<T, DefaultsDictionary>) {
                out += '{';
                bool first = true;
                for (const auto& [key, element] : v) {
                    if (!first) {
                        out += ',';
                    }
                    first = false;
                    out += Json::dump(key);
                    out += ':';
                    appendFileJson(out, element);
                }
                out += '}';
            } else {
                out += Json::dump(v);
            }
        },
        value.variant());
}

// An object that is exactly {"$data": base64} or {"$date": number}, read as bytes or a date.
std::optional<DefaultsValue> taggedValue(const nlohmann::json& object)
{
    if (object.size() != 1) {
        return std::nullopt;
    }
    const auto entry = object.begin();
    const std::string& key = entry.key();
    const nlohmann::json& inner = entry.value();
    if (key == kBytesKey && inner.is_string()) {
        const auto& text = inner.get_ref<const std::string&>();
        auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromRawData(text.data(), qsizetype(text.size())), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            return DefaultsValue(DefaultsBytes { decoded.decoded.toStdString() });
        }
    } else if (key == kDateKey) {
        if (auto seconds = Json::number(object, kDateKey)) {
            return DefaultsValue(DefaultsDate { *seconds });
        }
    }
    return std::nullopt;
}

// Nothing for null, which stands for no value.
std::optional<DefaultsValue> fromFileJson(const nlohmann::json& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::boolean:
        return DefaultsValue(json.get<bool>());
    case nlohmann::json::value_t::number_integer:
        return DefaultsValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned:
        if (json.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return DefaultsValue(json.get<double>());
        }
        return DefaultsValue(json.get<std::int64_t>());
    case nlohmann::json::value_t::number_float:
        return DefaultsValue(json.get<double>());
    case nlohmann::json::value_t::string:
        return DefaultsValue(json.get<std::string>());
    case nlohmann::json::value_t::array: {
        DefaultsArray array;
        array.reserve(json.size());
        for (const auto& element : json) {
            if (auto value = fromFileJson(element)) {
                array.push_back(std::move(*value));
            }
        }
        return DefaultsValue(std::move(array));
    }
    case nlohmann::json::value_t::object: {
        if (auto tagged = taggedValue(json)) {
            return tagged;
        }
        DefaultsDictionary dictionary;
        for (const auto& [key, element] : json.items()) {
            if (auto value = fromFileJson(element)) {
                dictionary.emplace(key, std::move(*value));
            }
        }
        return DefaultsValue(std::move(dictionary));
    }
    default:
        return std::nullopt;
    }
}

// ---- files

// A domain name becomes a file name, so only a plain one is ever stored.
bool isStorableName(std::string_view domain)
{
    return !domain.empty() && domain != "." && domain != ".." && domain.find('/') == std::string_view::npos
        && domain.find('\0') == std::string_view::npos;
}

struct LoadedFile
{
    bool exists = false;
    std::optional<DefaultsDictionary> values; // nothing when the file exists but cannot be read
};

LoadedFile loadFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return { errno != ENOENT, std::nullopt };
    }
    std::string text;
    char buffer[65536];
    bool readFailed = false;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, std::size_t(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            readFailed = true;
            break;
        }
    }
    ::close(fd);
    if (readFailed) {
        return { true, std::nullopt };
    }
    const auto json = Json::parse(text);
    if (!json || !json->is_object()) {
        return { true, std::nullopt };
    }
    auto value = fromFileJson(*json);
    return { true, std::move(*value->get<DefaultsDictionary>()) };
}

} // namespace

// ---- state

struct JsonFileDefaults::Impl
{
    struct Domain
    {
        DefaultsDictionary values;
        bool stored = false; // a file was there at the first read, or a value was set since
        bool unreadable = false; // the file could not be read: move it aside before writing
        bool dirty = false; // changed since the last write
        bool failed = false; // its last write failed: written again with the next change or flush
    };

    // What one write round takes from a domain.
    struct Snapshot
    {
        std::string name;
        DefaultsDictionary values;
        bool moveAsideFirst = false;
        bool movedAside = false;
        std::optional<WriteError> error;
    };

    std::filesystem::path folder;
    std::filesystem::path applicationSupport;
    std::chrono::milliseconds writeDelay;

    std::mutex mutex;
    std::condition_variable wake; // the writer: a change, a flush or the stop
    std::condition_variable idle; // the waiters: nothing pending any more
    std::map<std::string, Domain, std::less<>> domains;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    bool flushRequested = false;
    bool writing = false;
    bool stopping = false;
    std::thread writer;

    // Held while the report runs, so that replacing it waits for a report under way.
    std::mutex reportMutex;
    WriteReport report;

    std::filesystem::path filePath(std::string_view name) const { return folder / (std::string(name) + ".json"); }

    // The domain, read from its file at the first use. The lock is held.
    Domain& domain(std::string_view name)
    {
        if (auto found = domains.find(name); found != domains.end()) {
            return found->second;
        }
        Domain fresh;
        if (isStorableName(name)) {
            auto loaded = loadFile(filePath(name));
            fresh.stored = loaded.exists;
            fresh.unreadable = loaded.exists && !loaded.values;
            if (loaded.values) {
                fresh.values = std::move(*loaded.values);
            }
        }
        return domains.emplace(std::string(name), std::move(fresh)).first->second;
    }

    // The lock is held.
    bool hasPending() const
    {
        for (const auto& [name, state] : domains) {
            if (state.dirty) {
                return true;
            }
        }
        return writing;
    }

    // Domains whose last write failed are written again: the disk may have room again, or the
    // folder may have become writable. The lock is held.
    void retryFailed()
    {
        for (auto& [name, state] : domains) {
            if (state.failed) {
                state.failed = false;
                state.dirty = true;
            }
        }
    }

    void markDirty(std::string_view name, Domain& state)
    {
        if (!isStorableName(name)) {
            return; // kept in memory for this run only
        }
        state.dirty = true;
        retryFailed();
        if (!deadline) {
            deadline = std::chrono::steady_clock::now() + writeDelay;
            wake.notify_one();
        }
    }

    void run()
    {
        // As ps and debuggers show it.
        pthread_setname_np(pthread_self(), "Sayloft.store");
        std::unique_lock lock(mutex);
        for (;;) {
            if (!hasPending()) {
                deadline.reset();
                flushRequested = false;
                idle.notify_all();
                if (stopping) {
                    return;
                }
                wake.wait(lock);
                continue;
            }
            if (!deadline) {
                deadline = std::chrono::steady_clock::now() + writeDelay;
            }
            if (!stopping && !flushRequested && std::chrono::steady_clock::now() < *deadline) {
                wake.wait_until(lock, *deadline);
                continue;
            }
            deadline.reset();
            flushRequested = false;
            std::vector<Snapshot> round;
            for (auto& [name, state] : domains) {
                if (state.dirty) {
                    state.dirty = false;
                    round.push_back({ name, state.values, state.unreadable, false, std::nullopt });
                }
            }
            writing = true;
            lock.unlock();
            for (auto& snapshot : round) {
                snapshot.error = write(snapshot);
                tell(snapshot);
            }
            lock.lock();
            writing = false;
            for (const auto& snapshot : round) {
                auto& state = domains[snapshot.name];
                if (snapshot.movedAside) {
                    state.unreadable = false;
                }
                // The changes stay in memory; a change made meanwhile writes them anyway.
                state.failed = snapshot.error.has_value() && !state.dirty;
            }
        }
    }

    // A failed write is not retried on its own, which would spin on a full disk: the next change
    // of any domain, a flush and the destruction write it whole again.
    std::optional<WriteError> write(Snapshot& snapshot) const
    {
        if (auto error = PrivateFiles::ensureFolder(folder)) {
            return error;
        }
        const auto path = filePath(snapshot.name);
        if (snapshot.moveAsideFirst) {
            if (auto error = PrivateFiles::moveAside(path)) {
                return error; // never write over a file whose contents could not be read
            }
            snapshot.movedAside = true;
        }
        std::string text;
        appendFileJson(text, DefaultsValue(std::move(snapshot.values)));
        return PrivateFiles::replace(path, text);
    }

    void tell(const Snapshot& snapshot)
    {
        std::lock_guard lock(reportMutex);
        if (report) {
            report(snapshot.name, snapshot.error);
        }
    }
};

JsonFileDefaults::JsonFileDefaults()
    : JsonFileDefaults(UserFolders::configHome() / "sayloft", UserFolders::dataHome())
{
}

JsonFileDefaults::JsonFileDefaults(
    std::filesystem::path folder, std::filesystem::path applicationSupport, std::chrono::milliseconds writeDelay)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->folder = std::move(folder);
    m_impl->applicationSupport = std::move(applicationSupport);
    m_impl->writeDelay = writeDelay;
    m_impl->writer = std::thread([impl = m_impl.get()] { impl->run(); });
}

JsonFileDefaults::~JsonFileDefaults()
{
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->retryFailed();
        m_impl->stopping = true;
    }
    m_impl->wake.notify_one();
    m_impl->writer.join();
}

std::filesystem::path JsonFileDefaults::applicationSupportDirectory() const
{
    return m_impl->applicationSupport;
}

void JsonFileDefaults::setWriteReport(WriteReport report)
{
    std::lock_guard lock(m_impl->reportMutex);
    m_impl->report = std::move(report);
}

std::filesystem::path JsonFileDefaults::filePath(std::string_view domain) const
{
    return m_impl->filePath(domain);
}

void JsonFileDefaults::flush()
{
    std::unique_lock lock(m_impl->mutex);
    m_impl->retryFailed();
    if (!m_impl->hasPending()) {
        return;
    }
    m_impl->flushRequested = true;
    m_impl->wake.notify_one();
    m_impl->idle.wait(lock, [this] { return !m_impl->hasPending(); });
}

bool JsonFileDefaults::waitUntilWritten(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_impl->mutex);
    return m_impl->idle.wait_for(lock, bound, [this] { return !m_impl->hasPending(); });
}

std::optional<DefaultsValue> JsonFileDefaults::readValue(std::string_view domain, std::string_view key) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto& values = m_impl->domain(domain).values;
    const auto entry = values.find(key);
    if (entry == values.end()) {
        return std::nullopt;
    }
    return entry->second;
}

void JsonFileDefaults::writeValue(std::string_view domain, std::string_view key, std::optional<DefaultsValue> value)
{
    std::lock_guard lock(m_impl->mutex);
    auto& state = m_impl->domain(domain);
    const auto entry = state.values.find(key);
    if (value) {
        if (entry != state.values.end() && entry->second == *value) {
            return;
        }
        state.values.insert_or_assign(std::string(key), std::move(*value));
        state.stored = true;
    } else {
        if (entry == state.values.end()) {
            return;
        }
        state.values.erase(entry);
    }
    m_impl->markDirty(domain, state);
}

std::optional<DefaultsDictionary> JsonFileDefaults::readDomain(std::string_view domain) const
{
    std::lock_guard lock(m_impl->mutex);
    const auto& state = m_impl->domain(domain);
    if (!state.stored) {
        return std::nullopt;
    }
    return state.values;
}

} // namespace sayloft
