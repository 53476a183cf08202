#include "speech/PcmChunker.h"

namespace sayloft {

void PcmChunker::append(QByteArrayView bytes)
{
    // What was handed out goes first, so the buffer never holds more than one chunk's worth of old
    // bytes besides the new piece.
    if (m_offset > 0) {
        m_bytes.remove(0, m_offset);
        m_offset = 0;
    }
    m_bytes.append(bytes);
}

std::optional<QByteArrayView> PcmChunker::next()
{
    // Both sizes are even, so cutting at the threshold is cutting at the even count.
    const qsizetype threshold = m_isFirst ? kFirstChunkBytes : kChunkBytes;
    if (pending() < threshold) {
        return std::nullopt;
    }
    const QByteArrayView chunk(m_bytes.constData() + m_offset, threshold);
    m_offset += threshold;
    m_delivered += threshold;
    m_isFirst = false;
    return chunk;
}

std::optional<QByteArray> PcmChunker::rest()
{
    const qsizetype count = pending() & ~qsizetype(1);
    if (count < 2) {
        return std::nullopt;
    }
    QByteArray chunk = m_bytes.mid(m_offset, count);
    m_bytes.clear();
    m_offset = 0;
    m_delivered += count;
    return chunk;
}

} // namespace sayloft
