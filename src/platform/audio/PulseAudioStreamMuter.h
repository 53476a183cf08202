#pragma once

#include "audio/StreamMuter.h"

#include <filesystem>
#include <memory>

namespace sayloft {

// The stream muter on the PulseAudio server (or PipeWire's stand-in for it). It keeps a server
// connection of its own, made by prepare() or the first mute() and subscribed to nothing, so that it
// costs nothing while idle; one that broke is made afresh by the next call. The library's event
// thread ("Sayloft.mute") lists the streams and mutes them; the calls only hand it the work. A mute
// taken back once played out waits for the longest latency the server gave the muted streams.
//
// The server keeps a stream's mute for the next stream of the same program, across restarts too. So
// that a muter that ended without taking its mutes back (the program killed or crashed) never leaves
// the speech service silent, the names of the streams it mutes are noted in `ledger` while a mute
// holds (none when empty): a muter made with a ledger that still names streams unmutes them, and
// every stream under those names that appears muted later in its run, until one has been unmuted.
// Main thread; owned by the application.
class PulseAudioStreamMuter final : public StreamMuter
{
public:
    explicit PulseAudioStreamMuter(std::filesystem::path ledger = {});
    // Takes back the mutes that still hold, waiting a moment (bounded) for the server to hear it.
    ~PulseAudioStreamMuter() override;

    void prepare() override;
    void mute(StreamSelection selection) override;
    void unmute(Unmute when) override;

private:
    struct Connection;

    std::unique_ptr<Connection> m_connection;
};

} // namespace sayloft
