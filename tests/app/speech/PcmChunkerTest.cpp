/*
 * Checks that the chunker cuts an incoming PCM stream into the same chunks however its bytes
 * arrive. A byte-by-byte model serves as the reference. Random bodies of several sizes are fed in
 * random piece sizes, including empty pieces. The chunks drained after each append, plus the final
 * rest, must equal the model's cuts. Their total must also equal the chunker's delivered count.
 */
#include "speech/PcmChunker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace sayloft;

namespace {

// The cuts as made one byte at a time: a chunk as soon as the pending bytes reach 2400 (first) or
// 4800 (later), then the even remainder at the end.
std::vector<std::string> cutByteByByte(const std::string& body)
{
    std::vector<std::string> chunks;
    std::string pending;
    bool first = true;
    for (const char byte : body) {
        pending.push_back(byte);
        if (pending.size() >= (first ? 2400u : 4800u)) {
            // Masking the lowest bit keeps each chunk to whole 16-bit samples.
            const std::size_t n = pending.size() & ~std::size_t(1);
            chunks.push_back(pending.substr(0, n));
            pending.erase(0, n);
            first = false;
        }
    }
    // A single trailing byte is dropped. For example, 2401 bytes give one 2400-byte chunk, and
    // 7201 bytes give 2400 and 4800.
    if (pending.size() >= 2)
        chunks.push_back(pending.substr(0, pending.size() & ~std::size_t(1)));
    return chunks;
}

std::vector<std::string> cutInPieces(const std::string& body, const std::vector<std::size_t>& pieces)
{
    PcmChunker chunker;
    std::vector<std::string> chunks;
    std::size_t at = 0;
    for (const std::size_t size : pieces) {
        chunker.append(QByteArrayView(body.data() + at, static_cast<qsizetype>(size)));
        at += size;
        // Drains every chunk that is ready after each append, before the next piece arrives.
        while (const auto chunk = chunker.next())
            chunks.emplace_back(chunk->data(), static_cast<std::size_t>(chunk->size()));
    }
    if (const auto rest = chunker.rest())
        chunks.push_back(rest->toStdString());
    std::size_t delivered = 0;
    for (const std::string& chunk : chunks)
        delivered += chunk.size();
    EXPECT_EQ(chunker.delivered(), static_cast<qint64>(delivered));
    return chunks;
}

} // namespace

TEST(PcmChunkerTest, GivesTheByteByByteCutsWhateverThePieces)
{
    // A fixed seed keeps the bodies and the splits the same on every run.
    std::mt19937 random(23);
    for (const std::size_t total : { 0u, 1u, 2399u, 2400u, 2401u, 7200u, 7201u, 50001u, 100000u }) {
        std::string body(total, '\0');
        for (char& byte : body)
            byte = static_cast<char>(random());
        const auto expected = cutByteByByte(body);
        for (const std::size_t maxPiece : { 1u, 7u, 2400u, 4801u, 20000u }) {
            SCOPED_TRACE(std::to_string(total) + " bytes, pieces up to " + std::to_string(maxPiece));
            std::vector<std::size_t> pieces;
            std::uniform_int_distribution<std::size_t> size(0, maxPiece); // empty pieces included
            for (std::size_t left = total; left > 0;) {
                // Clamping to what is left makes the pieces add up to exactly the body's size.
                const std::size_t piece = std::min(size(random), left);
                pieces.push_back(piece);
                left -= piece;
            }
            EXPECT_EQ(cutInPieces(body, pieces), expected);
        }
    }
}
