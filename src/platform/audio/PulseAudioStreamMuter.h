#pragma once

#include "audio/StreamMuter.h"

#include <memory>

namespace sayloft {

// The stream muter on the PulseAudio server (or PipeWire's stand-in for it). It keeps a server
// connection of its own, made by prepare() or the first mute() and subscribed to nothing, so that it
// costs nothing while idle; one that broke is made afresh by the next call. The library's event
// thread ("Sayloft.mute") lists the streams and mutes them; the calls only hand it the work. A mute
// taken back once played out waits for the longest latency the server gave the muted streams.
// Main thread; owned by the application.
class PulseAudioStreamMuter final : public StreamMuter
{
public:
    PulseAudioStreamMuter();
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
