// What the PipeWire test measures in its captures (32-bit WAV files):
//
//   capture_check sine OUT --rate R --freq F --seconds S --amplitude A
//       a stereo sine, 24 significant bits, so that a float holds every sample
// (captures: 32-bit integer or float WAV files)
//   capture_check compare CAPTURE REFERENCE --tolerance T [--first-channel C]
//       finds where REFERENCE starts in CAPTURE by cross-correlation and
//       checks every sample of it within T on the 32-bit scale, each channel
//       of REFERENCE against CAPTURE's from channel C on (default 1); prints
//       the lag as LAG=N (frames of CAPTURE before REFERENCE's first)
//   capture_check transition CAPTURE --freq F --channel C --frames N
//       the level of a sine of N frames over one period at a time: the levels before and
//       after a change, how long the change takes (periods off both levels
//       by more than 0.05 dB) and the largest second difference of the
//       samples over that of a clean sine of the new level (a click is a
//       step, whose second difference is far beyond the sine's)
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Audio {
    int rate = 0, channels = 0;
    std::vector<double> s;  // on the 32-bit scale
    long frames() const { return channels ? static_cast<long>(s.size()) / channels : 0; }
    double at(long k, int c) const { return s[static_cast<size_t>(k * channels + c)]; }
};

[[noreturn]] void die(const std::string &m) {
    std::fprintf(stderr, "capture_check: %s\n", m.c_str());
    std::exit(2);
}

Audio read(const std::string &path) {
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) die(path + ": " + sf_strerror(nullptr));
    Audio a;
    a.rate = info.samplerate;
    a.channels = info.channels;
    a.s.resize(static_cast<size_t>(info.frames * info.channels));
    // Float files as they are, integers over 2^31: every sample exact.
    sf_readf_double(f, a.s.data(), info.frames);
    sf_close(f);
    for (double &x : a.s) x *= 2147483648.0;
    return a;
}

const char *find_option(int argc, char **argv, const char *name) {
    for (int i = 0; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return nullptr;
}

double option(int argc, char **argv, const char *name) {
    if (const char *v = find_option(argc, argv, name)) return std::atof(v);
    die(std::string("missing ") + name);
}

int sine(int argc, char **argv) {
    const int rate = static_cast<int>(option(argc, argv, "--rate"));
    const double f = option(argc, argv, "--freq"), a = option(argc, argv, "--amplitude");
    const long n = std::lround(option(argc, argv, "--seconds") * rate);
    std::vector<int32_t> s(static_cast<size_t>(2 * n));
    for (long k = 0; k < n; ++k) {
        const double v =
            std::round(a * std::sin(2 * pi * f * static_cast<double>(k) / rate) * 8388608.0) *
            256.0;
        s[2 * k] = s[2 * k + 1] = static_cast<int32_t>(v);
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    SNDFILE *out = sf_open(argv[0], SFM_WRITE, &info);
    if (!out || sf_writef_int(out, s.data(), n) != n) die(std::string(argv[0]) + ": cannot write");
    sf_close(out);
    return 0;
}

// The first frame at which one of `count` channels from `first` on sounds.
long first_sound(const Audio &a, int first = 0, int count = -1) {
    if (count < 0) count = a.channels;
    for (long k = 0; k < a.frames(); ++k)
        for (int c = first; c < first + count; ++c)
            if (std::abs(a.at(k, c)) > 1 << 20) return k;
    return -1;
}

// The lag near the first sounds at which REFERENCE correlates best with
// CAPTURE's channels from `first` on, over 8192 frames.
long best_lag(const Audio &cap, const Audio &ref, int first) {
    const long c0 = first_sound(cap, first, ref.channels), r0 = first_sound(ref);
    if (c0 < 0 || r0 < 0) die("silence");
    long best = 0;
    double best_sum = -1e300;
    const long window = std::min(8192L, ref.frames() - r0);
    for (long lag = c0 - r0 - 2048; lag <= c0 - r0 + 2048; ++lag) {
        double sum = 0;
        for (long k = r0; k < r0 + window; ++k)
            if (k + lag >= 0 && k + lag < cap.frames())
                for (int c = 0; c < ref.channels; ++c)
                    sum += cap.at(k + lag, first + c) * ref.at(k, c);
        if (sum > best_sum) best_sum = sum, best = lag;
    }
    return best;
}

int compare(int argc, char **argv) {
    const Audio cap = read(argv[0]), ref = read(argv[1]);
    const double tol = option(argc, argv, "--tolerance");
    const char *first_text = find_option(argc, argv, "--first-channel");
    const int first = first_text ? std::atoi(first_text) - 1 : 0;
    if (first < 0 || first + ref.channels > cap.channels || cap.rate != ref.rate)
        die("the capture's format is not the reference's");
    const long best = best_lag(cap, ref, first);
    if (best < 0 || best + ref.frames() > cap.frames())
        die("the capture does not hold the whole reference");
    int fail = 0;
    for (int c = 0; c < ref.channels; ++c) {
        double worst = 0;
        long at = 0, first_beyond = -1, beyond = 0;
        for (long k = 0; k < ref.frames(); ++k) {
            const double d = std::fabs(cap.at(k + best, first + c) - ref.at(k, c));
            if (d > worst) worst = d, at = k;
            if (d > tol && beyond++ == 0) first_beyond = k;
        }
        std::printf(
            "channel %d: lag %ld frames, largest difference %.0f of 2^31 (frame %ld), tolerance "
            "%.0f",
            first + c + 1, best, worst, at, tol);
        if (beyond) std::printf(", %ld frames beyond from frame %ld", beyond, first_beyond);
        std::printf("\n");
        fail |= worst > tol;
    }
    std::printf("LAG=%ld\n", best);
    return fail;
}

int transition(int argc, char **argv) {
    const Audio a = read(argv[0]);
    const double f = option(argc, argv, "--freq");
    const int ch = static_cast<int>(option(argc, argv, "--channel")) - 1;
    const long period = std::lround(a.rate / f);
    if (std::fabs(static_cast<double>(period) * f - a.rate) > 1e-9)
        die("the frequency must divide the rate");
    const long begin = first_sound(a, ch, 1);
    if (begin < 0) die("silence");
    std::vector<double> level;  // dB of full scale, one period each
    // The sine's own frames: its abrupt end is no part of the change.
    const long end = std::min(a.frames(), begin + std::lround(option(argc, argv, "--frames")));
    for (long k = begin + 4 * period; k + period <= end - 4 * period; k += period) {
        double sum = 0;
        for (long j = k; j < k + period; ++j) sum += a.at(j, ch) * a.at(j, ch);
        level.push_back(
            20 * std::log10(std::sqrt(2 * sum / static_cast<double>(period)) / 2147483648.0));
    }
    if (level.size() < 40) die("too short");
    const double before = level[5], after = level[level.size() - 5];
    long first = -1, last = -1;
    for (size_t i = 0; i < level.size(); ++i)
        if (std::fabs(level[i] - before) > 0.05 && std::fabs(level[i] - after) > 0.05) {
            if (first < 0) first = static_cast<long>(i);
            last = static_cast<long>(i);
        }
    const double amp = std::pow(10.0, std::max(before, after) / 20) * 2147483648.0;
    const double clean = amp * std::pow(2 * std::sin(pi * f / a.rate), 2);
    double worst = 0;
    // Within the sine, away from its onset and its end, which are steps.
    for (long k = begin + 4 * period; k < end - 4 * period; ++k)
        worst = std::max(worst, std::fabs(a.at(k, ch) - 2 * a.at(k - 1, ch) + a.at(k - 2, ch)));
    const long periods = first < 0 ? 0 : last - first + 1;
    std::printf(
        "level %.2f dB -> %.2f dB; transition %ld periods of %ld samples (%.1f ms); largest second "
        "difference %.3f x a clean sine's\n",
        before, after, periods, period, 1000.0 * static_cast<double>(periods * period) / a.rate,
        worst / clean);
    std::printf("TRANSITION_SAMPLES=%ld\nSECOND_DIFFERENCE_RATIO=%.3f\nLEVEL_CHANGE_DB=%.2f\n",
                periods * period, worst / clean, after - before);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) die("sine | compare | transition");
    const std::string cmd = argv[1];
    if (cmd == "sine") return sine(argc - 2, argv + 2);
    if (cmd == "compare" && argc >= 4) return compare(argc - 2, argv + 2);
    if (cmd == "transition") return transition(argc - 2, argv + 2);
    die("unknown command " + cmd);
}
