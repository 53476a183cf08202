#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sayloft {

// Which of the sound server's playback streams: those that a process in `processIds` plays, under an
// application name in `applicationNames` (any name when it is empty). Equal when all fields are.
struct StreamSelection
{
    std::vector<int> processIds;
    std::vector<std::string> applicationNames;

    // Whether a stream played by `processId` under `applicationName` is one of them.
    bool picks(int processId, std::string_view applicationName) const;

    bool operator==(const StreamSelection&) const = default;
};

// Mutes another program's playback streams on the sound server for a moment and takes the mute back:
// a speech service that plays a reading through a stream of its own goes quiet the moment the reading
// stops, without waiting for the service. It mutes only the streams it selects that are not muted
// already, and unmutes only the ones it muted. Without a sound server, or when the server refuses,
// nothing happens and nobody waits. Main thread; owned by the application; every call returns at once.
class StreamMuter
{
public:
    StreamMuter() = default;
    virtual ~StreamMuter();
    StreamMuter(const StreamMuter&) = delete;
    StreamMuter& operator=(const StreamMuter&) = delete;
    StreamMuter(StreamMuter&&) = delete;
    StreamMuter& operator=(StreamMuter&&) = delete;

    // Reaches the sound server ahead of a mute, so that the first mute is as quick as the later ones;
    // nothing more once it is reached.
    virtual void prepare() = 0;
    // Mutes every stream that `selection` picks now and that is not muted yet, as soon as the server
    // hears it (a stream opened afterwards is left alone).
    virtual void mute(StreamSelection selection) = 0;
    // When unmute() takes a mute back: now, or once what the stream held when it was muted can no
    // longer sound (the server plays a stream some way behind what it was given, and plays again from
    // the unmuted stream what it had not played yet).
    enum class Unmute { Now, OncePlayedOut };

    // Takes back every mute of this muter, a mute still on its way to the server included; a mute()
    // before the mute is taken back keeps it.
    virtual void unmute(Unmute when) = 0;
};

} // namespace sayloft
