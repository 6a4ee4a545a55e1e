// Reads a fuzzer's raw bytes as a little script: a few option bytes, then
// chunks of modem input, each with the time it arrives and an action. Every
// byte string is a valid script, so the fuzzer never wastes effort on
// rejected inputs, and a short input means a short script.
//
// Chunk: one control byte (low 6 bits: delay since the previous chunk in
// `unit`s; high 2 bits: the action), then for data actions a length byte and
// that many bytes (fewer if the input ends).
//   0  the bytes arrive
//   1  the bytes arrive repeated (next byte + 1) times, to reach the working
//      buffer's cap from a short input
//   2  the device vanishes
//   3  the user hangs up
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tocksmith::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(data),
          m_size(size)
    {
    }

    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    QByteArray bytes(std::size_t count)
    {
        const std::size_t n = count < m_size - m_pos ? count : m_size - m_pos;
        QByteArray out(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(n));
        m_pos += n;
        return out;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

struct Chunk {
    enum class Action { Data, Vanish, Hangup };
    std::chrono::nanoseconds delay{0};
    Action action = Action::Data;
    QByteArray data;
};

inline std::vector<Chunk> ReadChunks(FuzzInput &in, std::chrono::nanoseconds unit)
{
    std::vector<Chunk> chunks;
    while (!in.atEnd()) {
        const std::uint8_t control = in.byte();
        Chunk chunk;
        chunk.delay = unit * (control & 0x3f);
        switch (control >> 6) {
        case 0: chunk.data = in.bytes(in.byte()); break;
        case 1: {
            const int times = in.byte() + 1;
            chunk.data = in.bytes(in.byte()).repeated(times);
            break;
        }
        case 2: chunk.action = Chunk::Action::Vanish; break;
        default: chunk.action = Chunk::Action::Hangup; break;
        }
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

} // namespace tocksmith::fuzz
