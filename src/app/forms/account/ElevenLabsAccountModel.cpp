/*
 * Backs the ElevenLabs account card: the key field, the state of loading and saving, the account's
 * voices with search and narrator filtering, and the shared voice library. Asynchronous work runs
 * as coroutines started through run(), which counts them in m_running. Each coroutine checks a
 * QPointer to the model after every wait, because the model may be destroyed meanwhile. Requests
 * carry m_lifetime, which the destructor cancels, and a cancelled request comes back as an empty
 * Outcome that ends its task quietly. The view reads state through the getters and redraws on
 * changed(), which also forwards the coordinator's and the settings' own change signals.
 */
#include "forms/account/ElevenLabsAccountModel.h"

#include "common/AppIdentity.h"
#include "common/HttpClient.h"
#include "coordinator/AppCoordinator.h"
#include "log/Logger.h"
#include "settings/ElevenLabsClient.h"
#include "settings/ReadingSettings.h"
#include "voices/ElevenLabsVoiceLists.h"
#include "voices/PreviewAddress.h"

#include <QPointer>

#include <exception>
#include <string>
#include <utility>

namespace sayloft {

namespace Lists = ElevenLabsVoiceLists;

namespace {

// How a request ended: its value, or the error it failed with, or neither when it was cancelled.
template <typename T> struct Outcome
{
    // When both value and error are empty, the request was cancelled.
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> outcomeOf(QCoro::Task<T> request)
{
    Outcome<T> outcome;
    try {
        // RequestCancelled is caught without storing anything, which leaves the Outcome empty; any
        // other exception is kept in error.
        outcome.value = co_await std::move(request);
    } catch (const RequestCancelled&) {
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

} // namespace

ElevenLabsAccountModel::ElevenLabsAccountModel(
    AppCoordinator& coordinator, ReadingSettings& settings, ElevenLabsClient& client, Logger& logger, QObject* parent)
    : QObject(parent)
    , m_coordinator(coordinator)
    , m_settings(settings)
    , m_client(client)
    , m_logger(logger)
{
    // The card only needs to know that something changed, so these signals are forwarded as
    // changed() without their arguments.
    for (auto signal : { &AppCoordinator::elevenStatusChanged, &AppCoordinator::previewingIDChanged }) {
        connect(&coordinator, signal, this, &ElevenLabsAccountModel::changed);
    }
    for (auto signal : { &ReadingSettings::elevenEnabledChanged, &ReadingSettings::elevenVoiceIDChanged,
             &ReadingSettings::elevenVoiceNameChanged, &ReadingSettings::elevenModelChanged,
             &ReadingSettings::premiumEnabledChanged }) {
        connect(&settings, signal, this, &ElevenLabsAccountModel::changed);
    }
    // The keyring answers some time after the program starts: a card shown before that answer
    // comes on screen again once the key is known.
    connect(&coordinator, &AppCoordinator::elevenKeyChanged, this, [this] {
        // The check skips a card that already has a key, or one that is saving. saveKey sets
        // m_hasKey and loads by itself, so this keeps a second load from starting.
        if (!m_hasKey && !m_saving && m_coordinator.elevenKey()) {
            appear();
        }
    });
}

ElevenLabsAccountModel::~ElevenLabsAccountModel()
{
    m_lifetime.cancel();
}

void ElevenLabsAccountModel::run(QCoro::Task<> task)
{
    ++m_running;
    // The callback runs only while the model exists, so the count is never decremented on a
    // destroyed object.
    QCoro::connect(std::move(task), this, [this] { --m_running; });
}

// ---- The card.

void ElevenLabsAccountModel::setKeyField(QString text)
{
    // Setting the same text again emits nothing.
    if (text == m_keyField) {
        return;
    }
    m_keyField = std::move(text);
    emit changed();
}

bool ElevenLabsAccountModel::canConnect() const
{
    return Lists::canConnect(m_keyField);
}

bool ElevenLabsAccountModel::isFree() const
{
    return Lists::isFree(m_usage);
}

void ElevenLabsAccountModel::appear()
{
    m_hasKey = m_coordinator.elevenKey().has_value();
    emit changed();
    if (m_hasKey) {
        run(load());
    }
}

QCoro::Task<> ElevenLabsAccountModel::load()
{
    // Without a key the task ends at once and the loading state stays as it was.
    const std::optional<QString> key = m_coordinator.elevenKey();
    if (!key) {
        co_return;
    }
    const QPointer<ElevenLabsAccountModel> self(this);
    m_loading = true;
    m_loadError.reset();
    emit changed();

    // Both requests leave now; the usage has a flag of its own so that a failed voice list can
    // drop it. Tasks are named locals: GCC 12 destroys a temporary inside co_await twice.
    const CancellationFlag usageFlag;
    auto voicesRequest = m_client.voices(*key, m_lifetime);
    auto usageRequest = m_client.subscription(*key, usageFlag);

    auto awaitVoices = outcomeOf(std::move(voicesRequest));
    Outcome<std::vector<ElevenLabsVoice>> voices = co_await std::move(awaitVoices);
    // The usage request is cancelled when the model is gone or when the voice list failed or was
    // cancelled.
    if (!self || !voices.value) {
        usageFlag.cancel(); // its answer is dropped with the task
    }
    if (!self) {
        co_return;
    }
    if (!voices.value) {
        // A cancelled voice list leaves no error text behind; only the loading state is cleared.
        if (voices.error) {
            const QString text = Lists::errorText(voices.error);
            m_loadError = text;
            m_logger.error(LogCategory::kElevenLabs, "connect failed: " + text.toStdString());
        }
        m_loading = false;
        emit changed();
        co_return;
    }

    // The voices are shown before the usage arrives, so the list does not wait on the second
    // request.
    setVoices(std::move(*voices.value));
    emit changed();

    // A failed usage only hides its row.
    auto awaitUsage = outcomeOf(std::move(usageRequest));
    // A failed or cancelled usage request gives nullopt, which replaces any earlier usage and so
    // hides the row.
    const std::optional<ElevenLabsSubscription> usage = (co_await std::move(awaitUsage)).value;
    if (!self) {
        co_return;
    }
    m_usage = usage;
    // For example, a count of 1200 with a limit of 10000 is logged as "1200/10000".
    const std::string usageText = usage
        ? std::to_string(usage->character_count) + "/" + std::to_string(usage->character_limit)
        : std::string("unknown");
    m_logger.notice(
        LogCategory::kElevenLabs, "connected: " + std::to_string(m_voices.size()) + " voices, usage " + usageText);
    m_loading = false;
    emit changed();
}

QCoro::Task<> ElevenLabsAccountModel::saveKey()
{
    const QString key = m_keyField.trimmed();
    // A key that is empty or all whitespace does nothing, and the field keeps its text.
    if (key.isEmpty()) {
        co_return;
    }
    const QPointer<ElevenLabsAccountModel> self(this);
    // The field lets go of the key before anything waits.
    m_keyField.clear();
    m_saving = true;
    emit changed();
    auto store = m_coordinator.changeElevenKey(key);
    co_await std::move(store);
    if (!self) {
        co_return;
    }
    m_saving = false;
    // m_hasKey is read back from the coordinator after the store finishes rather than assumed
    // true. load() runs either way and returns early if no key is held.
    m_hasKey = m_coordinator.elevenKey().has_value();
    emit changed();
    run(load());
}

void ElevenLabsAccountModel::removeKey()
{
    m_coordinator.setElevenKey(std::nullopt);
    m_hasKey = false;
    // Removing the key runs synchronously: it clears the account's voices, the filter caches and
    // the usage, and it waits on nothing.
    setVoices({});
    m_usage.reset();
    emit changed();
}

QString ElevenLabsAccountModel::switchTitle() const
{
    const auto& name = m_settings.elevenVoiceName();
    // For example, with no stored name the title reads "Read with an ElevenLabs voice".
    return QStringLiteral("Read with ")
        + (name ? Lists::shortName(QString::fromStdString(*name)) : QStringLiteral("an ElevenLabs voice"));
}

QString ElevenLabsAccountModel::switchSubtitle() const
{
    return m_settings.elevenVoiceID() ? QStringLiteral("The system voice takes over if ElevenLabs is unavailable.")
                                      : QStringLiteral("Choose a voice below first.");
}

bool ElevenLabsAccountModel::switchEnabled() const
{
    return m_settings.elevenVoiceID().has_value();
}

bool ElevenLabsAccountModel::elevenEnabled() const
{
    return m_settings.elevenEnabled();
}

void ElevenLabsAccountModel::setElevenEnabled(bool enabled)
{
    m_settings.setElevenEnabled(enabled);
    if (enabled) {
        // Turning ElevenLabs on turns premium off. Turning it off leaves premium as it is.
        m_settings.setPremiumEnabled(false);
    }
}

std::optional<QString> ElevenLabsAccountModel::statusLine() const
{
    // The coordinator's status line takes precedence; the load error shows only when the
    // coordinator has none.
    if (const auto& status = m_coordinator.elevenStatus()) {
        return status;
    }
    return m_loadError;
}

std::optional<QString> ElevenLabsAccountModel::keyEntryStatus() const
{
    return m_coordinator.elevenStatus();
}

int ElevenLabsAccountModel::modelSegment() const
{
    return Lists::modelSegment(m_settings.elevenModel());
}

void ElevenLabsAccountModel::setModelSegment(int segment)
{
    // Only segments 0 and 1 name a model; any other value is ignored.
    if (segment == 0 || segment == 1) {
        m_settings.setElevenModel(Lists::modelOfSegment(segment));
    }
}

// ---- The voice lists.

void ElevenLabsAccountModel::setTab(int tab)
{
    if (tab == m_tab) {
        return;
    }
    m_tab = tab;
    emit changed();
    // The library is fetched the first time tab 1 is chosen while the library is empty. An empty
    // result is fetched again the next time tab 1 is chosen.
    if (tab == 1 && m_library.empty()) {
        run(searchLibrary());
    }
}

void ElevenLabsAccountModel::setSearch(QString search)
{
    if (search == m_search) {
        return;
    }
    m_search = std::move(search);
    refilter();
    emit changed();
}

void ElevenLabsAccountModel::setNarratorsOnly(bool on)
{
    if (on == m_narratorsOnly) {
        return;
    }
    m_narratorsOnly = on;
    refilter();
    emit changed();
}

void ElevenLabsAccountModel::setVoices(std::vector<ElevenLabsVoice> voices)
{
    m_voices = std::move(voices);
    // The generation goes up on every replacement of the list, including the empty list set by
    // removeKey.
    ++m_voicesGeneration;
    m_haystacks.clear();
    m_haystacks.reserve(m_voices.size());
    for (const ElevenLabsVoice& voice : m_voices) {
        // m_haystacks runs parallel to m_voices: entry i is built from voice i, which filtering
        // depends on.
        m_haystacks.push_back(Lists::haystack(voice));
    }
    m_sorted = Lists::sortedByName(m_voices);
    refilter();
}

void ElevenLabsAccountModel::refilter()
{
    // m_shown is rebuilt from the name-sorted list, so it keeps name order whatever the search and
    // narrator filter are.
    m_shown = Lists::filtered(m_sorted, m_haystacks, m_search, m_narratorsOnly);
}

void ElevenLabsAccountModel::choose(const ElevenLabsVoice& voice)
{
    // The relay voice is left as it is: the coordinator's route decides between the two.
    m_settings.setElevenVoiceID(voice.voice_id.toStdString());
    m_settings.setElevenVoiceName(voice.name.toStdString());
    // Choosing a voice also turns ElevenLabs reading on and clears the coordinator's ElevenLabs
    // status line.
    m_settings.setElevenEnabled(true);
    m_coordinator.clearElevenStatus();
}

void ElevenLabsAccountModel::preview(const std::optional<QString>& address, const QString& voiceID)
{
    // An address that previewAddress turns into no URL plays nothing.
    if (const std::optional<QUrl> url = previewAddress(address)) {
        m_coordinator.previewElevenVoice(*url, voiceID);
    }
}

void ElevenLabsAccountModel::setLibrarySearch(QString text)
{
    if (text == m_librarySearch) {
        return;
    }
    m_librarySearch = std::move(text);
    // Changing the search text starts no request; searchLibrary reads m_librarySearch when it
    // runs.
    emit changed();
}

QCoro::Task<> ElevenLabsAccountModel::searchLibrary()
{
    const std::optional<QString> key = m_coordinator.elevenKey();
    if (!key) {
        co_return;
    }
    const QPointer<ElevenLabsAccountModel> self(this);
    m_librarySearching = true;
    m_libraryError.reset();
    emit changed();
    auto request = outcomeOf(m_client.sharedVoices(*key, m_librarySearch, m_lifetime));
    Outcome<std::vector<ElevenLabsSharedVoice>> found = co_await std::move(request);
    // A cancelled search returns without touching any state.
    if (!self || (!found.value && !found.error)) {
        co_return;
    }
    if (found.value) {
        m_library = std::move(*found.value);
    } else {
        // On an error the earlier library results stay in place, and the error text is shown with
        // them.
        m_libraryError = Lists::errorText(found.error);
    }
    m_librarySearching = false;
    emit changed();
}

QCoro::Task<> ElevenLabsAccountModel::add(ElevenLabsSharedVoice voice)
{
    const std::optional<QString> key = m_coordinator.elevenKey();
    if (!key) {
        co_return;
    }
    const QPointer<ElevenLabsAccountModel> self(this);
    // m_adding holds the id of the voice being added until the add fails or finishes.
    m_adding = voice.id();
    m_libraryError.reset();
    emit changed();
    auto request = outcomeOf(m_client.addSharedVoice(*key, voice, m_lifetime));
    Outcome<QString> added = co_await std::move(request);
    if (!self || (!added.value && !added.error)) {
        co_return;
    }
    if (!added.value) {
        m_libraryError = Lists::errorText(added.error);
        m_adding.reset();
        emit changed();
        co_return;
    }
    // The account's voices are reloaded before the new voice is chosen, so it already appears
    // under My Voices. m_adding stays set through the reload.
    auto reload = load();
    co_await std::move(reload);
    if (!self) {
        co_return;
    }
    // The new voice is chosen by the id returned from the add request, with its name taken from
    // the shared voice.
    m_settings.setElevenVoiceID(added.value->toStdString());
    m_settings.setElevenVoiceName(voice.name.toStdString());
    m_settings.setElevenEnabled(true);
    m_coordinator.clearElevenStatus();
    m_logger.notice(LogCategory::kElevenLabs, "added a library voice to My Voices");
    m_adding.reset();
    emit changed();
}

} // namespace sayloft
