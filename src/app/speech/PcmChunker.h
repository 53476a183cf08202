#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace sayloft {

// Cuts a streamed body of 16-bit PCM into the chunks that are played: the first after 2400 bytes
// (50 ms at 24000 Hz), every later one after 4800 bytes, then whatever even remainder is left at
// the end (a last odd byte is dropped). The cuts depend only on the byte count, never on how the
// network split the body into pieces. A plain value; one per stream.
class PcmChunker
{
public:
    static constexpr qsizetype kFirstChunkBytes = 2400;
    static constexpr qsizetype kChunkBytes = 4800;

    // Adds bytes that arrived. Invalidates the views next() returned.
    void append(QByteArrayView bytes);
    // The next complete chunk, taken out; absent until enough bytes have arrived. The view stays
    // valid until the next append().
    std::optional<QByteArrayView> next();
    // At the end of the body: the pending bytes less an odd last one, taken out; absent when fewer
    // than 2 bytes are pending.
    std::optional<QByteArray> rest();

    // Whether next() has handed out no chunk yet.
    bool isFirst() const { return m_isFirst; }
    // Bytes handed out by next() and rest() so far.
    qint64 delivered() const { return m_delivered; }

private:
    qsizetype pending() const { return m_bytes.size() - m_offset; }

    QByteArray m_bytes;
    qsizetype m_offset = 0; // bytes at the front already handed out
    bool m_isFirst = true;
    qint64 m_delivered = 0;
};

} // namespace sayloft
