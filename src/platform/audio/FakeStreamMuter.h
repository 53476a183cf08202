#pragma once

#include "audio/StreamMuter.h"

#include <string>
#include <vector>

namespace sayloft {

// A sound server's playback streams for tests: the test lists the streams there are; mute() and
// unmute() change them at once as the server would (whatever unmute() is told: nothing here lags), and
// every call is recorded. Main thread.
class FakeStreamMuter final : public StreamMuter
{
public:
    struct Stream
    {
        int processId = 0;
        std::string applicationName;
        bool muted = false;

        bool operator==(const Stream&) const = default;
    };

    // `streams`: the streams on the server (muted ones included); the index in the list names one.
    explicit FakeStreamMuter(std::vector<Stream> streams = {})
        : m_streams(std::move(streams))
    {
    }

    void prepare() override;
    void mute(StreamSelection selection) override;
    void unmute(Unmute when) override;

    // Records: the streams as they are now; "prepare", "mute", "unmute now", "unmute once played out"
    // in order; the selection of every mute().
    const std::vector<std::string>& calls() const { return m_calls; }
    const std::vector<StreamSelection>& selections() const { return m_selections; }
    const std::vector<Stream>& streams() const { return m_streams; }
    // Whether a mute of this muter holds on some stream.
    bool isMuting() const { return !m_mutedByUs.empty(); }

private:
    std::vector<Stream> m_streams;
    std::vector<std::size_t> m_mutedByUs;
    std::vector<std::string> m_calls;
    std::vector<StreamSelection> m_selections;
};

} // namespace sayloft
