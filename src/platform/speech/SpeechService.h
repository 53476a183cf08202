#pragma once

#include <QObject>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// Where the desktop's speech service stands, as this program sees it.
enum class SpeechServiceState {
    Absent, // never reached: not installed, or it would not start
    Starting, // being reached (started on demand when it is not running)
    Running, // connected: voices listed, messages accepted
    Dead, // was running and went away (ended, restarted, or stopped answering)
};

std::string_view toString(SpeechServiceState state);

// One synthesis voice of one of the service's output modules. Equal when all fields are.
struct ServiceVoice
{
    std::string module; // the output module that speaks it ("espeak-ng", "festival")
    std::string name; // the module's own name for the voice
    std::string language; // as the module gives it, usually a BCP-47 code ("en-US", "en")
    std::string variant; // the module's variant, often "none" or empty

    bool operator==(const ServiceVoice&) const = default;
};

// One message to speak: SSML in UTF-8 with `<mark name="…"/>` before each word, spoken by `voice`
// of `module` (empty: the module's default) in `language` (empty: the voice's) at `rate`, the
// service's scale from -100 to 100 where 0 is the voice's normal pace.
struct ServiceMessage
{
    std::string module;
    std::string voice;
    std::string language;
    int rate = 0;
    std::string ssml;

    bool operator==(const ServiceMessage&) const = default;
};

// What became of a message. Begin when its sound starts; Mark when the speech reaches one of its
// marks (`mark` is the name); End when it was spoken to its end; Cancelled when it was stopped;
// Failed when it never reached the service (the service was gone or stopped answering).
struct ServiceEvent
{
    enum class Kind { Begin, Mark, End, Cancelled, Failed };

    std::uint64_t message = 0;
    Kind kind = Kind::Begin;
    std::string mark;

    bool operator==(const ServiceEvent&) const = default;
};

// The desktop's speech service (Speech Dispatcher): a separate process that speaks with every voice
// the user installed, through output modules (espeak-ng, Festival, RHVoice, …), and plays the sound
// itself. This program reaches it as a client. Every call returns at once; the talking happens on the
// backend's own thread and the answers come back as signals on the main thread, so a service that
// hangs never holds the caller: a request unanswered within a bound counts as the service gone
// (state Dead). Main thread; created once by the application.
class SpeechService : public QObject
{
    Q_OBJECT

public:
    using MessageId = std::uint64_t;

    explicit SpeechService(QObject* parent = nullptr);
    ~SpeechService() override;

    virtual SpeechServiceState state() const = 0;
    // Reaches the service, starting it when it is not running, unless already Running or Starting.
    // Ends in Running (voices listed) or in Absent / Dead.
    virtual void connectToService() = 0;
    // The voices of every output module as of the last listing, kept when the service goes away so
    // that a stored choice can still be shown; empty before the first listing.
    virtual const std::vector<ServiceVoice>& voices() const = 0;
    // Queues a message behind the ones sent before; its events arrive through eventArrived with the
    // returned id (never 0). While the service is not Running it fails at once (a Failed event,
    // posted, never from inside this call).
    virtual MessageId say(ServiceMessage message) = 0;
    // Stops the message speaking and drops those waiting; no event of them arrives after this call.
    virtual void cancelAll() = 0;

protected:
    // Reports the message Failed from the event loop, never from inside the caller's call.
    void postFailure(MessageId id);

signals:
    void stateChanged(SpeechServiceState state);
    // voices() changed.
    void voicesChanged();
    void eventArrived(const ServiceEvent& event);
};

} // namespace sayloft
