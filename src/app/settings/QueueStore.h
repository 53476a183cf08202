#pragma once

#include "defaults/WriteError.h"
#include "settings/QueueItem.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sayloft {

// The saved-highlights queue: the items in saved order (oldest first), mirrored whole into the
// private file "queue.json" of the application's data folder after every change. Lives on the main
// thread; the file is written synchronously there. A file that cannot be read gives an empty queue.
// A write that fails leaves the list changed in memory and the old file whole, and is published as
// saveError() until a later save (the next change, or flush() at quit) writes the whole list.
class QueueStore final : public QObject
{
    Q_OBJECT

public:
    static constexpr const char* kFileName = "queue.json";

    // `folder` is the application's data folder; it is created (mode 0700) when missing. Loading
    // never writes a file.
    explicit QueueStore(std::filesystem::path folder, QObject* parent = nullptr);
    // Tries once more to write a list whose last save failed, so that changes made while the disk
    // was full reach it when space came back before the end.
    ~QueueStore() override;

    const std::vector<QueueItem>& items() const { return m_items; }
    // The items not yet listened to, oldest first.
    std::vector<QueueItem> unlistened() const;

    // Appends the item after removing every item with a canonically equal text; saves.
    void add(QueueItem item);
    // Removes every item with this id; saves, also when there was none.
    void remove(const std::string& id);
    // Marks the first item with this id listened and saves; an unknown id changes nothing.
    void markListened(const std::string& id);
    // Removes every listened item; saves, also when there was none.
    void clearListened();
    // The first unlistened item after the one with this id (never wrapping round); for an id not
    // in the queue, the oldest unlistened item.
    std::optional<QueueItem> next(const std::string& after) const;

    // Writes the list again when its last save failed; nothing otherwise.
    void flush();
    // Why the last save failed; nothing once a save has succeeded (or none was made).
    const std::optional<WriteError>& saveError() const { return m_saveError; }

    std::filesystem::path fileURL() const { return m_url; }

signals:
    void itemsChanged();
    // After every save that failed, and after the first save that succeeded after a failure.
    void saveResult();

private:
    void load();
    void save();
    std::optional<WriteError> write();

    std::filesystem::path m_folder;
    std::filesystem::path m_url;
    std::vector<QueueItem> m_items;
    // Per item, index for index: the NFC form of its text, so an add normalises only the new text,
    // and its encoded JSON, so a save re-encodes only what changed.
    struct Cached
    {
        std::u16string canonicalText;
        std::string json;
    };
    static Cached cache(const QueueItem& item);
    // Removes the items whose index passes the test, keeping the cache in step.
    void eraseIf(const std::function<bool(std::size_t)>& test);

    std::vector<Cached> m_cached;
    // The file on disk could not be read: it is moved aside before the first write replaces it.
    bool m_keepUnreadableFile = false;
    std::optional<WriteError> m_saveError;
};

} // namespace sayloft
