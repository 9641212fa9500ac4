/*
 * Decodes a WAV file in memory to interleaved, left-justified 32-bit samples, and encodes such
 * samples as a WAV file again. read_wav walks the chunks in file order, remembers the format and
 * decodes at the first data chunk; it returns an empty string on success and otherwise the message
 * to show. write_wav builds the whole header first, since its sizes depend on the optional parts,
 * and then fills in the samples. Integers are put together byte by byte, but float samples are
 * copied as they lie in memory, which relies on a little-endian host.
 */
#include "wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "le_bytes.hpp"

namespace peq_web {

namespace {

// Reads byte by byte, so p needs no alignment: 0x34, 0x12 gives 0x1234. The caller makes sure that
// the bytes are there.
uint32_t le16(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}
uint32_t le32(const uint8_t *p) {
    return le16(p) | (le16(p + 2) << 16);
}

using peq_tool::put16;
using peq_tool::put32;

// The extensible tag only says that the real tag stands in the sub-format further on.
constexpr uint32_t tag_pcm = 1, tag_float = 3, tag_extensible = 0xFFFE;

// One sample of the file as the tool reads it: PCM left-justified, float
// with +-1.0 at full scale and saturated beyond it.
int32_t float_sample(double x, int64_t &clipped) {
    // NaN fails both comparisons and so reaches the test below, which makes it silence without
    // counting it as clipped.
    if (x > 1.0 || x < -1.0) {
        ++clipped;
        return x > 0 ? INT32_MAX : INT32_MIN;
    }
    if (std::isnan(x)) return 0;
    // Exactly 1.0 scales to 2147483648, one more than an int32_t holds, so the minimum brings it
    // to 2147483647 without counting a clip. -1.0 fits exactly, and 0.5 gives 1073741824.
    return static_cast<int32_t>(std::min(std::nearbyint(x * 2147483648.0), 2147483647.0));
}

}  // namespace

// Expects a fresh `out`: the clip count is added to, and the channel mask is set only for
// extensible files.
std::string read_wav(const uint8_t *b, size_t size, WavData &out) {
    // The size test comes first so that the comparisons stay inside the buffer. The length stored
    // in the RIFF header is not used.
    if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return "not a WAV file (no RIFF WAVE header); the page decodes other formats in the "
               "browser";
    WavFormat &f = out.format;
    bool have_fmt = false;
    uint32_t tag = 0;
    size_t pos = 12;
    // Eight bytes must remain for a chunk's tag and length, which also keeps size - body from
    // wrapping below zero.
    while (pos + 8 <= size) {
        const uint8_t *c = b + pos;
        const size_t len = le32(c + 4);
        const size_t body = pos + 8;
        const size_t avail = std::min(len, size - body);
        if (std::memcmp(c, "fmt ", 4) == 0) {
            // The basic fields fill 16 bytes of the body, which starts at c + 8.
            if (avail < 16) return "the WAV file's format chunk is cut short";
            tag = le16(c + 8);
            f.channels = static_cast<int>(le16(c + 10));
            f.sample_rate = static_cast<int>(le32(c + 12));
            f.bits = static_cast<int>(le16(c + 22));
            if (tag == tag_extensible) {
                // The mask lies at byte 20 of the body and the 16-byte GUID at byte 24, hence 40
                // bytes.
                if (avail < 40) return "the WAV file's extensible format chunk is cut short";
                f.channel_mask = le32(c + 28);
                tag = le16(c + 32);  // the sub-format GUID starts with the tag
            }
            have_fmt = true;
        } else if (std::memcmp(c, "data", 4) == 0) {
            // Samples are decoded as soon as their chunk is met, so the format has to be known by
            // then.
            if (!have_fmt) return "the WAV file has its data before its format chunk";
            if (f.channels < 1) return "the WAV file names no channels";
            // Tag and width are checked together. After this a sample has 1, 2, 3, 4 or 8 bytes,
            // so with at least one channel the frame size below is never zero.
            if (tag == tag_pcm && (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32)) {
                f.coding = Coding::pcm;
            } else if (tag == tag_float && (f.bits == 32 || f.bits == 64)) {
                f.coding = Coding::ieee_float;
            } else {
                return "WAV samples of " + std::to_string(f.bits) + " bits with format tag " +
                       std::to_string(tag) +
                       " are not read here: give PCM of 8, 16, 24 or 32 bits or 32- or 64-bit "
                       "float (the page decodes other files in the browser)";
            }
            const size_t bytes = static_cast<size_t>(f.bits / 8);
            // Only whole frames count: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2
            // frames and leave 2 bytes unread.
            const size_t frame_bytes = bytes * static_cast<size_t>(f.channels);
            // A header that claims more than the file holds (a cut file, or
            // a stream's open length) gives the frames that are there.
            out.frames = static_cast<int64_t>(avail / frame_bytes);
            const size_t n = static_cast<size_t>(out.frames) * static_cast<size_t>(f.channels);
            out.samples.resize(n);
            const uint8_t *s = b + body;
            for (size_t i = 0; i < n; ++i, s += bytes) {
                if (f.coding == Coding::ieee_float) {
                    double x;
                    if (bytes == 4) {
                        float v;
                        std::memcpy(&v, s, 4);
                        x = v;
                    } else {
                        std::memcpy(&x, s, 8);
                    }
                    out.samples[i] = float_sample(x, out.clipped);
                } else if (bytes == 1) {
                    // 8-bit WAV samples are unsigned around 0x80, and flipping the top bit makes
                    // them signed: 0x80 becomes 0 and 0x00 becomes INT32_MIN.
                    out.samples[i] = static_cast<int32_t>(static_cast<uint32_t>(s[0] ^ 0x80) << 24);
                } else if (bytes == 2) {
                    out.samples[i] = static_cast<int32_t>(le16(s) << 16);
                } else if (bytes == 3) {
                    // The three bytes fill the upper part of the word and the lowest byte stays
                    // zero: 01 00 80 gives 0x80000100.
                    out.samples[i] = static_cast<int32_t>((static_cast<uint32_t>(s[0]) << 8) |
                                                          (static_cast<uint32_t>(s[1]) << 16) |
                                                          (static_cast<uint32_t>(s[2]) << 24));
                } else {
                    out.samples[i] = static_cast<int32_t>(le32(s));
                }
            }
            return "";
        }
        // Chunks start at even offsets, and the pad byte is not part of the length: a body of 5
        // bytes is followed by 1 more.
        pos = body + len + (len & 1);
    }
    return have_fmt ? "the WAV file has no data chunk" : "the WAV file has no format chunk";
}

// The samples must hold at least frames times channels words, left-justified as read_wav gives
// them.
std::string write_wav(const WavFormat &f, const std::vector<int32_t> &samples, int64_t frames) {
    const bool is_float = f.coding == Coding::ieee_float;
    const uint32_t bytes = static_cast<uint32_t>(f.bits / 8);
    const uint32_t C = static_cast<uint32_t>(f.channels);
    const uint32_t data = static_cast<uint32_t>(frames) * C * bytes;
    // A mask fits only in the extensible form, so a file that came with one keeps it.
    const bool extensible = f.channel_mask != 0;
    std::string fmt;
    put16(fmt, extensible ? tag_extensible : (is_float ? tag_float : tag_pcm));
    put16(fmt, C);
    put32(fmt, static_cast<uint32_t>(f.sample_rate));
    // Byte rate, then bytes per frame: 48000 Hz 16-bit stereo gives 192000 and 4.
    put32(fmt, static_cast<uint32_t>(f.sample_rate) * C * bytes);
    put16(fmt, C * bytes);
    put16(fmt, static_cast<uint32_t>(f.bits));
    if (extensible) {
        // The extension's length: 2 bytes of valid bits, 4 of mask and 16 of GUID.
        put16(fmt, 22);
        put16(fmt, static_cast<uint32_t>(f.bits));
        put32(fmt, f.channel_mask);
        // KSDATAFORMAT_SUBTYPE_PCM or _IEEE_FLOAT: the tag, then a fixed tail.
        static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                         0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        put16(fmt, is_float ? tag_float : tag_pcm);
        fmt.append(reinterpret_cast<const char *>(tail), sizeof tail);
    }
    // libsndfile gives float and extensible files a fact chunk (and float
    // ones a PEAK chunk with the time of writing, which is left out here).
    std::string fact;
    if (is_float || extensible) {
        fact = "fact";
        put32(fact, 4);
        put32(fact, static_cast<uint32_t>(frames));
    }
    std::string out = "RIFF";
    // Counts all that follows this field, the pad byte included. For 100 frames of 16-bit stereo
    // that is 4 + 8 + 16 + 8 + 400 = 436, in a file of 444 bytes.
    put32(out, static_cast<uint32_t>(4 + 8 + fmt.size() + fact.size() + 8 + data + (data & 1)));
    out += "WAVEfmt ";
    put32(out, static_cast<uint32_t>(fmt.size()));
    out += fmt + fact + "data";
    put32(out, data);
    // The samples written in place into the sized string, one loop per
    // width: one append per byte would cost a call each (a throwing one, in
    // WebAssembly).
    const size_t n = static_cast<size_t>(frames) * C;
    const size_t head = out.size();
    // Resizing may move the string's buffer, so the pointer is taken only afterwards.
    out.resize(head + n * bytes);
    auto *d = reinterpret_cast<uint8_t *>(out.data() + head);
    const int32_t *s = samples.data();
    if (is_float && bytes == 8) {
        for (size_t i = 0; i < n; ++i) {
            const double x = static_cast<double>(s[i]) / 2147483648.0;
            std::memcpy(d + 8 * i, &x, 8);
        }
    } else if (is_float) {
        for (size_t i = 0; i < n; ++i) {
            // As libsndfile converts an int to float: (float)v / 2^31.
            const float x = static_cast<float>(s[i]) * (1.0f / 2147483648.0f);
            std::memcpy(d + 4 * i, &x, 4);
        }
    } else if (bytes == 1) {
        // The integer widths below 32 bits keep the top bits and drop the rest without rounding,
        // so any rounding or dither must already be in the samples.
        for (size_t i = 0; i < n; ++i)
            d[i] = static_cast<uint8_t>((static_cast<uint32_t>(s[i]) >> 24) ^ 0x80);
    } else if (bytes == 2) {
        for (size_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint16_t>(static_cast<uint32_t>(s[i]) >> 16);
            d[2 * i] = static_cast<uint8_t>(v);
            d[2 * i + 1] = static_cast<uint8_t>(v >> 8);
        }
    } else {
        // The top `bytes` bytes of each word, lowest first.
        const uint32_t skip = 4 - bytes;
        // With 3 bytes the skip is 1, so 0x12345678 is written as 56 34 12; with 4 bytes nothing
        // is skipped.
        for (size_t i = 0; i < n; ++i) {
            const auto v = static_cast<uint32_t>(s[i]);
            for (uint32_t b = 0; b < bytes; ++b)
                d[bytes * i + b] = static_cast<uint8_t>(v >> (8 * (skip + b)));
        }
    }
    // The pad byte is counted in the RIFF size but not in the data chunk's own length.
    if (data & 1) out += '\0';
    return out;
}

}  // namespace peq_web
