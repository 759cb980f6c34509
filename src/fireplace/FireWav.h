#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace snihoviia {

// A float sample as a 16-bit PCM value: 1.0 and above give 32767, -1.0 and below
// give -32767 (never -32768), and NaN gives 32767; fractions are truncated.
inline std::int16_t wavSample(float x) {
    const float s = x < 1.0f ? (x > -1.0f ? x : -1.0f) * 32767.0f : 32767.0f;
    return static_cast<std::int16_t>(s);
}

// A 44-byte RIFF header and the first `count` frames of two channel buffers as
// interleaved 16-bit stereo PCM; 44 + 4·count bytes in all.
std::vector<std::uint8_t> encodeWav(const float* left, const float* right, std::int64_t count,
                                    double sampleRate);

// Interleaved 16-bit stereo PCM taken back out of such a file.
struct PcmLoop {
    int sampleRate = 0;
    std::vector<std::int16_t> samples; // left, right, left, right, …
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size() / 2); }
};

// Reads a canonical 16-bit stereo PCM WAV (the layout encodeWav writes). None when
// the bytes are not such a file, hold no frames, or claim more data than they have.
std::optional<PcmLoop> decodeWav(const std::vector<std::uint8_t>& bytes);

} // namespace snihoviia
