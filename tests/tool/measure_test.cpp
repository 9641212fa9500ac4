// `peq response --measure` against what `peq process` delivers: the
// averaged transfer function of noise through the tool,
// measured here with FFTW, and the response of the coefficient words that
// `peq design` prints, evaluated here from the biquad's definition.
#include "tool_support.hpp"
#include "welch.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <complex>

namespace tool_test {
namespace {

// The gain stage at master gain 0: table entry 28 = floor(2048 x
// 10^(-6/20) + 0.5) of 2048.
const double headroom_db =
    20 * std::log10(std::floor(2048 * std::pow(10.0, -6.0 / 20) + 0.5) / 2048);

struct Band {
    const char *type;
    double fc, gain, q;
};
// A low shelf whose poles sit closest to z = 1 at high rates (just above
// the 30.6 Hz that 384 kHz accepts for it), and a peak.
const Band bands[] = {{"lowshelf", 32, 6, 0.71}, {"peak", 1000, -4, 2}};

std::string config_json() {
    std::string j = R"({ "name": "measured", "groups": [ { "name": "g", "bands": [)";
    for (size_t i = 0; i < std::size(bands); ++i)
        j += std::string(i ? ", " : " ") + R"({ "type": ")" + bands[i].type + R"(", "freq_hz": )" +
             std::to_string(bands[i].fc) + R"(, "gain_db": )" + std::to_string(bands[i].gain) +
             (std::string(bands[i].type) == "peak" ? R"(, "q": )" + std::to_string(bands[i].q)
                                                   : "") +
             " }";
    return j + " ] } ] }";
}

// The coefficient words of a band as `peq design --json` prints them.
struct Words {
    double b0, b1, b2, a1, a2;
};
Words design_words(const Band &b, int rate, const fs::path &dir) {
    const ToolRun r = peq(std::string("design --json --type ") + b.type + " --fc " +
                              std::to_string(b.fc) + " --gain " + std::to_string(b.gain) + " --q " +
                              std::to_string(b.q) + " --rate " + std::to_string(rate),
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out)["words"];
    // Q31 words times the section's scale; the feedback words are -a1, -a2.
    const double s = j["scale"].get<double>() / 2147483648.0;
    return {j["b0"].get<double>() * s, j["b1"].get<double>() * s, j["b2"].get<double>() * s,
            -j["neg_a1"].get<double>() * s, -j["neg_a2"].get<double>() * s};
}

double words_db(const std::vector<Words> &cascade, double f, int rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / rate), z2 = z1 * z1;
    std::complex<double> h = 1;
    for (const auto &w : cascade)
        h *= (w.b0 + w.b1 * z1 + w.b2 * z2) / (1.0 + w.a1 * z1 + w.a2 * z2);
    return 20 * std::log10(std::abs(h));
}

// White noise with 30 dB more below 200 Hz (a one-pole low-pass of it
// added), -12 dBFS RMS, one float channel: loud enough at low frequencies
// that the library's rounding noise there stays far below it.
void write_noise(const fs::path &p, int rate, int seconds) {
    SF_INFO info{};
    info.channels = 1;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open(p.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    uint64_t state = 88172645463325252ull;
    const double pole = std::exp(-2 * M_PI * 200 / rate);
    double low = 0, sum2 = 0;
    std::vector<double> v(static_cast<size_t>(rate) * seconds);
    for (auto &x : v) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;  // xorshift64
        const double white = static_cast<double>(state >> 11) / 9007199254740992.0 * 2 - 1;
        low = pole * low + (1 - pole) * white;
        x = white + 31.6 * low;
        sum2 += x * x;
    }
    const double scale =
        std::pow(10.0, -12.0 / 20) / std::sqrt(sum2 / static_cast<double>(v.size()));
    for (auto &x : v) x = std::clamp(x * scale, -1.0, 1.0);
    sf_writef_double(f, v.data(), static_cast<sf_count_t>(v.size()));
    sf_close(f);
}

struct Curve {
    std::vector<double> f, measured_db;
};
Curve read_measured(const fs::path &csv_path) {
    Curve c;
    std::ifstream csv(csv_path);
    std::string line;
    std::getline(csv, line);
    size_t column = 0;
    {
        std::stringstream ss(line);
        size_t i = 0;
        for (std::string cell; std::getline(ss, cell, ','); ++i)
            if (cell == "group0_measured_db") column = i;
    }
    EXPECT_NE(column, 0u) << line;
    while (std::getline(csv, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, ',');) cells.push_back(cell);
        if (cells.size() <= column || cells[column].empty()) continue;  // not resolved there
        c.f.push_back(std::stod(cells[0]));
        c.measured_db.push_back(std::stod(cells[column]));
    }
    return c;
}

// At every rate from 8 to 384 kHz the measured curve is the delivered
// audio's within 0.2 dB from 30 Hz up, and, as the delivered audio at this
// level follows the words, so does the measurement. An impulse measured
// the rounding tail instead (4.6 dB off at 42 Hz at 48 kHz, spikes at 192
// kHz); white noise alone leaves the rounding above it at 30 Hz at 384 kHz.
TEST(ResponseMeasure, FollowsTheDeliveredAudioAtEveryRate) {
    const fs::path dir = scratch();
    { std::ofstream(dir / "c.json") << config_json(); }
    for (int rate : {8000, 44100, 96000, 192000, 384000}) {
        SCOPED_TRACE("rate " + std::to_string(rate));
        const std::string r = std::to_string(rate);
        write_noise(dir / "noise.wav", rate, 20);
        ASSERT_EQ(peq("process noise.wav out.wav -q --config c.json", dir).status, 0);
        const ToolRun m =
            peq("response --config c.json --measure --csv curve.csv --rate " + r, dir);
        ASSERT_EQ(m.status, 0) << m.err;
        std::vector<Words> cascade;
        for (const auto &b : bands) cascade.push_back(design_words(b, rate, dir));

        const auto x = read_doubles(dir / "noise.wav"), y = read_doubles(dir / "out.wav");
        const size_t seg = static_cast<size_t>(rate / 2);  // 2 Hz bins
        const auto h = welch(x, y, static_cast<size_t>(rate / 2), seg);
        const Curve c = read_measured(dir / "curve.csv");
        ASSERT_FALSE(c.f.empty());
        EXPECT_LE(c.f.front(), 30.0) << "the measurement resolves from 30 Hz";
        double worst_delivered = 0, worst_words = 0, at_delivered = 0, at_words = 0;
        int compared = 0;
        for (size_t i = 0; i < c.f.size(); ++i) {
            const double f = c.f[i];
            if (f < 30 || f > 0.45 * rate) continue;
            // Linear between the two bins around f.
            const double pos = f * static_cast<double>(seg) / rate;
            const size_t k = static_cast<size_t>(pos);
            const double w = pos - static_cast<double>(k);
            const double delivered =
                20 * std::log10(std::abs((1 - w) * h[k] + w * h[k + 1])) - headroom_db;
            if (const double d = std::fabs(c.measured_db[i] - delivered); d > worst_delivered)
                worst_delivered = d, at_delivered = f;
            if (const double d = std::fabs(c.measured_db[i] - words_db(cascade, f, rate));
                d > worst_words)
                worst_words = d, at_words = f;
            ++compared;
        }
        EXPECT_GT(compared, 200);
        EXPECT_LE(worst_delivered, 0.2) << "at " << at_delivered << " Hz";
        EXPECT_LE(worst_words, 0.2) << "at " << at_words << " Hz";
        std::printf(
            "%d Hz: measured - delivered <= %.3f dB (at %.1f Hz), measured - words <= %.3f dB (at "
            "%.1f Hz)\n",
            rate, worst_delivered, at_delivered, worst_words, at_words);
    }
}

}  // namespace
}  // namespace tool_test
