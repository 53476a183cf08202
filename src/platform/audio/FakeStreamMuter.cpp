/*
 * Records every call in order and changes the listed streams at once: mute marks matching streams
 * and keeps their indices for unmute to undo.
 */
#include "audio/FakeStreamMuter.h"

namespace sayloft {

void FakeStreamMuter::prepare()
{
    m_calls.push_back("prepare");
}

void FakeStreamMuter::mute(StreamSelection selection)
{
    m_calls.push_back("mute");
    for (std::size_t i = 0; i < m_streams.size(); ++i) {
        Stream& stream = m_streams[i];
        // Streams that are already muted are skipped, so unmute never lifts a mute this muter did
        // not set.
        if (!stream.muted && selection.picks(stream.processId, stream.applicationName)) {
            stream.muted = true;
            m_mutedByUs.push_back(i);
        }
    }
    m_selections.push_back(std::move(selection));
}

void FakeStreamMuter::unmute(Unmute when)
{
    m_calls.push_back(when == Unmute::Now ? "unmute now" : "unmute once played out");
    for (const std::size_t i : m_mutedByUs) {
        if (i < m_streams.size())
            m_streams[i].muted = false;
    }
    m_mutedByUs.clear();
}

} // namespace sayloft
