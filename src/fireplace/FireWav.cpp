/*
 * Converts stereo sound to and from WAV bytes with a fixed 44-byte header. encodeWav writes the
 * fields in order, and decodeWav reads them at the same fixed offsets without searching for
 * chunks, so a file with an extra chunk before the data is refused. Both keep the bytes
 * little-endian on any host.
 */
#include "FireWav.h"

#include <bit>
#include <cstring>

namespace snihoviia {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putText(std::vector<std::uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// The casts come before the shifts because a byte promotes to signed int, which a shift by 24
// could overflow.
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

constexpr std::size_t headerSize = 44;

} // namespace

std::vector<std::uint8_t> encodeWav(const float* left, const float* right, std::int64_t count,
                                    double sampleRate) {
    // The sizes are 32-bit fields, so `count` must keep 36 + 4 * count below 2^32.
    const auto dataBytes = static_cast<std::uint32_t>(4 * count);
    const auto rate = static_cast<std::uint32_t>(sampleRate);
    std::vector<std::uint8_t> out;
    out.reserve(headerSize + dataBytes);
    putText(out, "RIFF");
    // This size leaves out the first 8 bytes, so it is 44 - 8 plus the data: 44100 frames give
    // 176400 + 36 = 176436.
    put32(out, 36 + dataBytes);
    putText(out, "WAVEfmt ");
    put32(out, 16); // format chunk size
    put16(out, 1);  // integer PCM
    put16(out, 2);  // channels
    put32(out, rate);
    put32(out, 4 * rate); // bytes per second
    put16(out, 4);        // bytes per frame
    put16(out, 16);       // bits per sample
    putText(out, "data");
    put32(out, dataBytes);

    std::vector<std::int16_t> pcm(static_cast<std::size_t>(2 * count));
    for (std::int64_t i = 0; i < count; ++i) {
        pcm[2 * i] = wavSample(left[i]);
        pcm[2 * i + 1] = wavSample(right[i]);
    }
    // The samples are copied out as raw memory below, so a big-endian host must swap them first.
    if constexpr (std::endian::native != std::endian::little) {
        for (auto& s : pcm) {
            const auto u = static_cast<std::uint16_t>(s);
            s = static_cast<std::int16_t>(std::uint16_t(u << 8 | u >> 8));
        }
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
    out.insert(out.end(), bytes, bytes + dataBytes);
    return out;
}

std::optional<PcmLoop> decodeWav(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < headerSize) return std::nullopt;
    const std::uint8_t* h = bytes.data();
    if (std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(h + 36, "data", 4) != 0)
        return std::nullopt;
    const std::uint32_t rate = get32(h + 24);
    // The rate limit also makes the cast to int below fit.
    if (get32(h + 16) != 16 || get16(h + 20) != 1 || get16(h + 22) != 2 || get16(h + 32) != 4 ||
        get16(h + 34) != 16 || rate == 0 || rate > 768000)
        return std::nullopt;
    const std::uint32_t dataBytes = get32(h + 40);
    // The subtraction cannot wrap, as the size was checked against the header first. Bytes after
    // the data are ignored.
    if (dataBytes < 4 || dataBytes > bytes.size() - headerSize) return std::nullopt;

    PcmLoop loop;
    loop.sampleRate = static_cast<int>(rate);
    // Dividing first drops an incomplete last frame: 10 bytes give 4 samples, not 5.
    loop.samples.resize(dataBytes / 4 * 2);
    const std::uint8_t* p = h + headerSize;
    for (auto& s : loop.samples) {
        s = static_cast<std::int16_t>(get16(p));
        p += 2;
    }
    return loop;
}

} // namespace snihoviia
