// A small WAV helper for the host tests: writes deterministic test signals,
// appends silence, and compares two files sample by sample with the shifts
// that the hosts' latencies call for. Reads and writes PCM WAV of 16 and 32
// bits (plain or WAVE_FORMAT_EXTENSIBLE headers); comparisons run on the
// 32-bit scale (16-bit samples shifted up by 16 bits).
//
//   wav_tool gen OUT --rate R --channels C --bits 16|32 --frames N [--seed S]
//                [--resolution B]        only the top B bits of each sample
//   wav_tool pad IN OUT --frames N [--front F]
//                                            append N frames of silence (and
//                                            put F frames of it in front)
//   wav_tool wrap RAW OUT --rate R --channels C --bits 16|32
//                                            headerless little-endian samples
//                                            (a capture of ALSA's file plug-in)
//                                            as a WAV file
//   wav_tool compare ACTUAL EXPECTED [--length L] [--advance N --advance-mask M]
//                    [--delay D] [--tolerance T] [--expect-different]
//
// compare checks, for every frame k of ACTUAL and channel c, that
// ACTUAL[k][c] equals EXPECTED[k + s][c] within T, where s is N for channels
// in the mask M and 0 otherwise, minus D; positions before EXPECTED's start
// must be 0. ACTUAL must have L frames (default: as many as EXPECTED).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Wav {
    int rate = 0;
    int channels = 0;
    int bits = 0;
    std::vector<int32_t> samples;  // interleaved, 32-bit scale

    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
};

uint32_t le32(const unsigned char *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t le16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

[[noreturn]] void die(const std::string &msg) {
    std::fprintf(stderr, "wav_tool: %s\n", msg.c_str());
    std::exit(2);
}

Wav read_wav(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die(path + ": cannot open");
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4))
        die(path + ": not a RIFF WAVE file");
    Wav w;
    bool have_fmt = false;
    size_t pos = 12;
    while (pos + 8 <= d.size()) {
        const unsigned char *h = d.data() + pos;
        size_t len = le32(h + 4);
        const size_t body = pos + 8;
        if (!std::memcmp(h, "fmt ", 4)) {
            if (len < 16 || body + len > d.size()) die(path + ": short fmt chunk");
            uint16_t tag = le16(d.data() + body);
            w.channels = le16(d.data() + body + 2);
            w.rate = static_cast<int>(le32(d.data() + body + 4));
            w.bits = le16(d.data() + body + 14);
            if (tag == 0xFFFE && len >= 26) tag = le16(d.data() + body + 24);
            if (tag != 1) die(path + ": not integer PCM (format tag " + std::to_string(tag) + ")");
            if (w.bits != 16 && w.bits != 32)
                die(path + ": " + std::to_string(w.bits) + "-bit samples");
            have_fmt = true;
        } else if (!std::memcmp(h, "data", 4)) {
            if (!have_fmt) die(path + ": data before fmt");
            // A header written before the length was known may claim more.
            len = std::min(len, d.size() - body);
            const size_t width = static_cast<size_t>(w.bits / 8);
            const size_t n =
                len / width / static_cast<size_t>(w.channels) * static_cast<size_t>(w.channels);
            w.samples.resize(n);
            for (size_t i = 0; i < n; ++i) {
                const unsigned char *s = d.data() + body + i * width;
                w.samples[i] = w.bits == 16
                                   ? static_cast<int32_t>(static_cast<uint32_t>(le16(s)) << 16)
                                   : static_cast<int32_t>(le32(s));
            }
            return w;
        }
        pos = body + len + (len & 1);
    }
    die(path + ": no data chunk");
}

void put16(std::vector<unsigned char> &v, uint32_t x) {
    v.push_back(static_cast<unsigned char>(x));
    v.push_back(static_cast<unsigned char>(x >> 8));
}
void put32(std::vector<unsigned char> &v, uint32_t x) {
    put16(v, x & 0xFFFF);
    put16(v, x >> 16);
}

void write_wav(const std::string &path, const Wav &w) {
    const uint32_t width = static_cast<uint32_t>(w.bits / 8);
    const uint32_t data_len = static_cast<uint32_t>(w.samples.size()) * width;
    std::vector<unsigned char> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    put32(v, 36 + data_len);
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(v, 16);
    put16(v, 1);
    put16(v, static_cast<uint32_t>(w.channels));
    put32(v, static_cast<uint32_t>(w.rate));
    put32(v, static_cast<uint32_t>(w.rate) * width * static_cast<uint32_t>(w.channels));
    put16(v, width * static_cast<uint32_t>(w.channels));
    put16(v, static_cast<uint32_t>(w.bits));
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    put32(v, data_len);
    for (int32_t s : w.samples) {
        const auto u = static_cast<uint32_t>(s);
        if (w.bits == 16)
            put16(v, u >> 16);
        else
            put32(v, u);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(v.data()), static_cast<std::streamsize>(v.size()));
    if (!out) die(path + ": cannot write");
}

// Options after the positional arguments: --name value.
struct Args {
    std::vector<std::string> pos;
    std::vector<std::pair<std::string, std::string>> opt;
    std::vector<std::string> flags;

    Args(int argc, char **argv) {
        for (int i = 2; i < argc; ++i) {
            std::string a = argv[i];
            if (a == "--expect-different")
                flags.push_back(a);
            else if (a.rfind("--", 0) == 0) {
                if (i + 1 >= argc) die("missing value for " + a);
                opt.emplace_back(a.substr(2), argv[++i]);
            } else
                pos.push_back(a);
        }
    }
    bool has(const std::string &name) const {
        for (const auto &o : opt)
            if (o.first == name) return true;
        for (const auto &f : flags)
            if (f == "--" + name) return true;
        return false;
    }
    long num(const std::string &name, long fallback) const {
        for (const auto &o : opt)
            if (o.first == name) return std::strtol(o.second.c_str(), nullptr, 0);
        return fallback;
    }
};

// Tones at a few frequencies per channel, plus a little noise that reaches the
// lowest bits, about 6 dB below full scale.
int gen(const Args &a) {
    if (a.pos.size() != 1) die("gen OUT --rate R --channels C --bits B --frames N");
    Wav w;
    w.rate = static_cast<int>(a.num("rate", 48000));
    w.channels = static_cast<int>(a.num("channels", 2));
    w.bits = static_cast<int>(a.num("bits", 16));
    const long n = a.num("frames", 48000);
    uint32_t seed = static_cast<uint32_t>(a.num("seed", 1));
    const long resolution = a.num("resolution", w.bits);
    if (w.bits != 16 && w.bits != 32) die("--bits 16 or 32");
    if (resolution < 1 || resolution > w.bits) die("--resolution 1 to the sample width");
    // Whole steps of 2^(32 - resolution) on the 32-bit scale.
    const auto step = static_cast<uint32_t>(1) << (32 - resolution);
    const double tones[] = {60.0, 440.0, 1250.0, 3300.0, 9100.0};
    w.samples.resize(static_cast<size_t>(n) * static_cast<size_t>(w.channels));
    for (long k = 0; k < n; ++k)
        for (int c = 0; c < w.channels; ++c) {
            double x = 0;
            for (int t = 0; t < 5; ++t)
                x += 0.09 * std::sin(2.0 * M_PI * tones[t] * (1.0 + 0.07 * c) *
                                         static_cast<double>(k) / w.rate +
                                     t);
            seed = seed * 1664525u + 1013904223u;
            x += 0.02 * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
            const double full = w.bits == 16 ? 32768.0 : 2147483648.0;
            auto v = static_cast<int64_t>(std::lround(x * full));
            auto s = w.bits == 16 ? static_cast<uint32_t>(v) << 16 : static_cast<uint32_t>(v);
            w.samples[static_cast<size_t>(k * w.channels + c)] =
                static_cast<int32_t>(s & ~(step - 1));
        }
    write_wav(a.pos[0], w);
    return 0;
}

int pad(const Args &a) {
    if (a.pos.size() != 2) die("pad IN OUT --frames N [--front F]");
    Wav w = read_wav(a.pos[0]);
    w.samples.resize(w.samples.size() +
                         static_cast<size_t>(a.num("frames", 0)) * static_cast<size_t>(w.channels),
                     0);
    w.samples.insert(w.samples.begin(),
                     static_cast<size_t>(a.num("front", 0)) * static_cast<size_t>(w.channels), 0);
    write_wav(a.pos[1], w);
    return 0;
}

int wrap(const Args &a) {
    if (a.pos.size() != 2) die("wrap RAW OUT --rate R --channels C --bits B");
    Wav w;
    w.rate = static_cast<int>(a.num("rate", 48000));
    w.channels = static_cast<int>(a.num("channels", 2));
    w.bits = static_cast<int>(a.num("bits", 16));
    if (w.bits != 16 && w.bits != 32) die("--bits 16 or 32");
    if (w.channels < 1) die("--channels 1 or more");
    std::ifstream in(a.pos[0], std::ios::binary);
    if (!in) die(a.pos[0] + ": cannot open");
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    const size_t frame_bytes = static_cast<size_t>(w.bits / 8 * w.channels);
    if (d.size() % frame_bytes)
        die(a.pos[0] + ": " + std::to_string(d.size()) + " bytes are not whole frames of " +
            std::to_string(frame_bytes));
    w.samples.resize(d.size() / static_cast<size_t>(w.bits / 8));
    for (size_t i = 0; i < w.samples.size(); ++i)
        w.samples[i] =
            w.bits == 16 ? static_cast<int32_t>(static_cast<uint32_t>(le16(d.data() + 2 * i)) << 16)
                         : static_cast<int32_t>(le32(d.data() + 4 * i));
    write_wav(a.pos[1], w);
    return 0;
}

int compare(const Args &a) {
    if (a.pos.size() != 2) die("compare ACTUAL EXPECTED [options]");
    const Wav act = read_wav(a.pos[0]);
    const Wav exp = read_wav(a.pos[1]);
    const long length = a.num("length", exp.frames());
    const long advance = a.num("advance", 0);
    const long mask = a.num("advance-mask", a.has("advance") ? -1 : 0);
    const long delay = a.num("delay", 0);
    const int64_t tol = a.num("tolerance", 0);
    const bool expect_different = a.has("expect-different");
    if (act.channels != exp.channels || act.rate != exp.rate) {
        std::printf("format differs: %d channels at %d Hz, expected %d channels at %d Hz\n",
                    act.channels, act.rate, exp.channels, exp.rate);
        return 1;
    }
    if (act.frames() != length) {
        std::printf("%s has %ld frames, expected %ld\n", a.pos[0].c_str(), act.frames(), length);
        return 1;
    }
    int64_t worst = 0;
    long worst_at = -1, mismatches = 0;
    for (long k = 0; k < length; ++k)
        for (int c = 0; c < act.channels; ++c) {
            const long j = k + (((mask >> c) & 1) ? advance : 0) - delay;
            if (j >= exp.frames()) {
                std::printf("frame %ld channel %d has no counterpart in %s (%ld frames)\n", k, c,
                            a.pos[1].c_str(), exp.frames());
                return 1;
            }
            const int64_t want = j < 0 ? 0 : exp.samples[static_cast<size_t>(j * exp.channels + c)];
            const int64_t got = act.samples[static_cast<size_t>(k * act.channels + c)];
            const int64_t d = std::llabs(got - want);
            if (d > tol && mismatches++ == 0 && !expect_different)
                std::printf("first difference: frame %ld channel %d: %lld, expected %lld\n", k, c,
                            static_cast<long long>(got), static_cast<long long>(want));
            if (d > worst) {
                worst = d;
                worst_at = k;
            }
        }
    std::printf(
        "%ld frames x %d channels, largest difference %lld (frame %ld), tolerance %lld, %ld "
        "beyond\n",
        length, act.channels, static_cast<long long>(worst), worst_at, static_cast<long long>(tol),
        mismatches);
    if (expect_different) return mismatches > 0 ? 0 : 1;
    return mismatches == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) die("gen | pad | wrap | compare");
    const std::string cmd = argv[1];
    const Args a(argc, argv);
    if (cmd == "gen") return gen(a);
    if (cmd == "pad") return pad(a);
    if (cmd == "wrap") return wrap(a);
    if (cmd == "compare") return compare(a);
    die("unknown command " + cmd);
}
