#pragma once

#include "common/CancellationFlag.h"
#include "settings/ElevenLabsRecords.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sayloft {

class AppCoordinator;
class ElevenLabsClient;
class Logger;
class ReadingSettings;

// The state and the actions of the ElevenLabs account card and its voice lists, apart from their
// widgets: the key entry, the account's voices and usage, the search and Narrators filter of
// "My voices", and the voice library with its search and adds. The key itself stays with the
// coordinator; the switch, the chosen voice and the model are settings. Every change of the state,
// of the coordinator's status, preview or key and of the online-voice settings is announced by
// changed(). Requests run in tasks tied to this object: when it goes, their results are dropped
// and the requests still running are cancelled. The key is never logged or kept here.
// Main thread; one per card.
class ElevenLabsAccountModel final : public QObject
{
    Q_OBJECT

public:
    ElevenLabsAccountModel(AppCoordinator& coordinator, ReadingSettings& settings, ElevenLabsClient& client,
        Logger& logger, QObject* parent = nullptr);
    ~ElevenLabsAccountModel() override;

    // ---- The card.
    const QString& keyField() const { return m_keyField; }
    void setKeyField(QString text);
    bool canConnect() const;
    bool hasKey() const { return m_hasKey; }
    const std::vector<ElevenLabsVoice>& voices() const { return m_voices; }
    // Counts the times voices() was replaced, so that a view can tell a new list from a new filter.
    std::uint64_t voicesGeneration() const { return m_voicesGeneration; }
    const std::optional<ElevenLabsSubscription>& usage() const { return m_usage; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool isFree() const;

    // The card came on screen: connected when the coordinator holds a key, and then a load starts.
    void appear();
    // The voices and the usage of the account, requested together; the voices are awaited first
    // and kept as soon as they arrive, and when they fail the usage request is cancelled and the
    // earlier voices and usage stay. Without a key nothing happens. Never throws.
    QCoro::Task<> load();
    // The key field's text, trimmed, goes to the coordinator; the field empties whatever the keyring
    // answers, the card shows whether a key is now held, and a load starts. A blank field does nothing.
    QCoro::Task<> saveKey();
    // Deletes the key (which turns the online voice off) and returns to key entry.
    void removeKey();

    // The switch of the online voice: its title, subtitle, whether it can be used; turning it on
    // turns the relay voice off.
    QString switchTitle() const;
    QString switchSubtitle() const;
    bool switchEnabled() const;
    bool elevenEnabled() const;
    void setElevenEnabled(bool enabled);
    // The warning line of the connected card: the coordinator's status, else the load error.
    std::optional<QString> statusLine() const;
    // The warning under the key field: the coordinator's status (a key the keyring refused).
    std::optional<QString> keyEntryStatus() const;
    // The "Quality" segment (-1: another model is stored) and its choice.
    int modelSegment() const;
    void setModelSegment(int segment);

    // ---- The voice lists.
    int tab() const { return m_tab; }
    // Showing the library for the first time (or after a search that found nothing) searches it.
    void setTab(int tab);
    const QString& search() const { return m_search; }
    void setSearch(QString search);
    bool narratorsOnly() const { return m_narratorsOnly; }
    void setNarratorsOnly(bool on);
    // The positions in voices() that "My voices" lists, in order.
    const std::vector<std::size_t>& shownVoices() const { return m_shown; }
    // Every position in voices() in the order of the list; shownVoices() keeps this order.
    const std::vector<std::size_t>& sortedVoices() const { return m_sorted; }
    // Makes an account voice the one the online voice reads with, and turns that voice on.
    void choose(const ElevenLabsVoice& voice);
    // Plays a voice's sample when its address may be played; nothing otherwise.
    void preview(const std::optional<QString>& address, const QString& voiceID);

    const std::vector<ElevenLabsSharedVoice>& library() const { return m_library; }
    const QString& librarySearch() const { return m_librarySearch; }
    void setLibrarySearch(QString text);
    bool librarySearching() const { return m_librarySearching; }
    const std::optional<QString>& adding() const { return m_adding; }
    const std::optional<QString>& libraryError() const { return m_libraryError; }
    // One search of the library with the library search text.
    QCoro::Task<> searchLibrary();
    // Adds a library voice to the account, reloads the account, then chooses the new voice.
    QCoro::Task<> add(ElevenLabsSharedVoice voice);

    // Runs an action's task in the background, tied to this object.
    void run(QCoro::Task<> task);
    // Tasks started with run() that have not ended.
    int runningTasks() const { return m_running; }

signals:
    void changed();

private:
    void setVoices(std::vector<ElevenLabsVoice> voices);
    void refilter();

    AppCoordinator& m_coordinator;
    ReadingSettings& m_settings;
    ElevenLabsClient& m_client;
    Logger& m_logger;
    CancellationFlag m_lifetime; // set when this goes: requests still running stop

    QString m_keyField;
    std::vector<ElevenLabsVoice> m_voices;
    std::vector<QString> m_haystacks; // one per voice
    std::uint64_t m_voicesGeneration = 0;
    std::vector<std::size_t> m_sorted; // every voice, by name
    std::optional<ElevenLabsSubscription> m_usage;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    bool m_hasKey = false;
    bool m_saving = false;

    int m_tab = 0;
    QString m_search;
    bool m_narratorsOnly = false;
    std::vector<std::size_t> m_shown;
    std::vector<ElevenLabsSharedVoice> m_library;
    QString m_librarySearch;
    bool m_librarySearching = false;
    std::optional<QString> m_adding;
    std::optional<QString> m_libraryError;

    int m_running = 0;
};

} // namespace sayloft
