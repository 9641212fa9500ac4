/*
 * Designs one equalizer band from user values, and computes the frequency response of the groups a
 * settings record runs. A band goes through the double-precision design and through the integer
 * coefficient words. Both end up as second-order rows with a0 of 1, so one evaluator serves both
 * and the curves compare directly. The optional measured curve instead sends an impulse through
 * Stream and takes the Fourier sum of what comes out. It is added to the group entries the
 * calculated curves have already filled.
 */
#include "curves.hpp"

#include <cmath>
#include <complex>
#include <cstdio>

#include "peq_predict/scene_access.hpp"
#include "peq_predict/zero_phase_gain.hpp"
#include "peq_predict/biquad_double.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_settings/cookbook.hpp"
#include "stream.hpp"

namespace peq_python {

namespace {

constexpr double pi = 3.14159265358979323846;

// Divides by a0 so that the fourth entry is 1, the form scipy expects; a0 must not be zero.
std::array<double, 6> sos_row(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, 1.0, a1 / a0, a2 / a0};
}

// The feedforward and feedback halves of the double design carry separate divisors, d_ff and d_fb.
// Each half is divided by its own before sos_row normalises, or the row's overall gain would be
// wrong.
std::array<double, 6> designed_row(int rate, const peq_band &band, bool crossover) {
    const peq::design::BiquadDouble d = crossover ? peq::design::crossover_double(rate, band)
                                                  : peq::design::band_double(rate, band);
    return sos_row(d.b0 / d.d_ff, d.b1 / d.d_ff, d.b2 / d.d_ff, d.a0 / d.d_fb, d.a1 / d.d_fb,
                   d.a2 / d.d_fb);
}

std::array<double, 6> words_row(const peq_coef &coef) {
    const peq_settings::Biquad q = peq_settings::words_biquad(coef);
    return sos_row(q.b0, q.b1, q.b2, q.a0, q.a1, q.a2);
}

// Evaluates the row on the unit circle, with z1 standing for one sample of delay. At f = 0 z1 is 1
// and the result is the sum of the b's over the sum of the a's; at half the rate z1 is -1.
std::complex<double> at(const std::array<double, 6> &s, double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / rate), z2 = z1 * z1;
    return (s[0] + s[1] * z1 + s[2] * z2) / (s[3] + s[4] * z1 + s[5] * z2);
}

// The floor of 1e-12 makes a zero magnitude read -240 dB instead of minus infinity.
double db_of(double magnitude) {
    return 20.0 * std::log10(std::max(magnitude, 1e-12));
}

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

}  // namespace

// The checks and words of the tool's `peq design`.
BandDesign design_band(const std::string &type, double fc, double gain, double q, int rate) {
    namespace lim = peq_settings::limits;
    const bool crossover = type == "lowpass" || type == "highpass";
    if (!crossover && type != "peak" && type != "lowshelf" && type != "highshelf")
        throw BadValue("type '" + type + "': give peak, lowshelf, highshelf, lowpass or highpass");
    if (const auto problem = peq_settings::sample_rate_problem(rate); !problem.empty())
        throw BadValue("rate: " + problem);
    // The comparisons are written negated so that a NaN fails them too. At 48000 Hz, 24000 itself
    // is refused.
    if (!(fc > 0 && fc < rate / 2.0) || !(fc >= lim::min_freq_hz))
        throw BadValue("fc " + number(fc) + " Hz is out of range: accepted from " +
                       number(lim::min_freq_hz) + " to below " + number(rate / 2.0) +
                       " Hz (half the sampling rate)");
    if (!crossover && !(gain >= lim::min_gain_db && gain <= lim::max_shelf_gain_db))
        throw BadValue("gain " + number(gain) + " dB is out of range: accepted " +
                       number(lim::min_gain_db) + " to " + number(lim::max_shelf_gain_db) + " dB");
    // Peaks have a lower ceiling than the shelf limit checked above, so this second test applies
    // to them alone.
    if (type == "peak" && gain > lim::max_peak_gain_db) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "gain %+.1f dB is above %+.1f dB, the largest peak boost whose coefficient "
                      "words cannot saturate",
                      gain, lim::max_peak_gain_db);
        throw BadValue(text);
    }
    if (type == "peak" && !(q >= lim::min_q && q <= lim::max_q))
        throw BadValue("q " + number(q) + " is out of range: accepted " + number(lim::min_q) +
                       " to " + number(lim::max_q));
    BandDesign d;
    peq_band &band = d.band;
    // The record holds tenths: 1000 Hz becomes 10000 and a q of 0.7 becomes 7.
    band = {peq_settings::to_tenths(fc), peq_settings::to_tenths(gain), peq_settings::to_tenths(q),
            PEQ_BAND_PEAK};
    if (type == "lowshelf") band.type = PEQ_BAND_LOW_SHELF;
    if (type == "highshelf") band.type = PEQ_BAND_HIGH_SHELF;
    if (type == "lowpass") band.type = PEQ_BAND_LOWPASS;
    if (type == "highpass") band.type = PEQ_BAND_LOWPASS + 1;
    // A crossover has no gain, and only a peak takes the caller's q. The others get the fixed 7
    // tenths, so a q given for them is ignored.
    if (crossover) band.gain = 0;
    if (band.type != PEQ_BAND_PEAK) band.q = 7;
    peq_coef coef{};
    d.scale =
        crossover ? filterdesign_crossover(rate, &band, &coef) : generate_coef(rate, &band, &coef);
    // design() in functions.cpp names these words by position, so the order here and the names
    // there must change together.
    d.words = {coef.neg_a1, coef.b0, coef.b2, coef.scale, coef.neg_a2, coef.b1};
    d.designed = designed_row(rate, band, crossover);
    // For a crossover of_words stays all zeros, and design() leaves that row out of its result.
    if (!crossover) d.of_words = words_row(coef);
    return d;
}

std::vector<GroupCurves> response_curves(const peq_settings::Settings &s, int rate,
                                         const std::vector<double> &freqs, bool measure,
                                         bool as_device) {
    const auto gains = as_device ? peq_settings::ZeroPhaseGains::as_written
                                 : peq_settings::ZeroPhaseGains::delivered;
    std::vector<GroupCurves> out;
    for (const auto &g : peq_settings::record_groups(s, PEQ_MAX_CHANNELS, gains)) {
        GroupCurves c;
        c.channels = g.channels;
        c.label = s.scene ? "scene " + std::to_string(s.scene) : "group " + std::to_string(g.slot);
        const auto in_record = peq_settings::groups_in_record(s);
        // Custom groups take their name from the settings through the record's slot. The bounds
        // test keeps the "group N" label for a slot with no entry there.
        if (!s.scene && g.slot < static_cast<int>(in_record.size())) {
            const auto &name =
                s.groups[static_cast<size_t>(in_record[static_cast<size_t>(g.slot)])].name;
            if (!name.empty()) c.label = name;
        }
        for (auto b : g.bands) {
            // Entering zero-phase mode halves a scene's gains; custom groups
            // are reloaded from the record (sent halved already by default).
            if (s.zero_phase && s.scene) b.gain = peq::control::zero_phase_entry_gain(b.gain);
            // Stored after any halving, so the reported bands are the ones the curves were
            // computed from.
            c.bands.push_back(b);
            peq_coef coef{};
            generate_coef(rate, &b, &coef);
            c.designed_sos.push_back(designed_row(rate, b, false));
            c.words_sos.push_back(words_row(coef));
        }
        // Two runs of a band square the magnitude, which doubles its dB. A +6 dB peak delivered
        // halved, at +3 dB, therefore reads about +6 dB at its centre.
        const double twice = s.zero_phase ? 2.0 : 1.0;
        for (double f : freqs) {
            std::complex<double> hd = 1.0, hw = 1.0;
            for (const auto &row : c.designed_sos) hd *= at(row, f, rate);
            for (const auto &row : c.words_sos) hw *= at(row, f, rate);
            c.designed_db.push_back(twice * db_of(std::abs(hd)));
            c.words_db.push_back(twice * db_of(std::abs(hw)));
        }
        out.push_back(std::move(c));
    }
    // Leaving here keeps measured_db empty, which response() turns into None.
    if (!measure || s.zero_phase || out.empty()) return out;

    // An impulse at -12 dBFS on every channel, two seconds of the response.
    StreamConfig config;
    config.rate = rate;
    config.channels = PEQ_MAX_CHANNELS;
    config.bits = 32;
    config.frame_len = PEQ_DEFAULT_FRAME_LEN;
    config.settings = s;
    // Primed: no bypass frame falls on the impulse.
    config.as_device = false;
    Stream stream(config);
    // At 48000 Hz this is 96000 frames; the minimum of 4096 takes over for rates below 2048 Hz.
    const int64_t length = std::max<int64_t>(2 * static_cast<int64_t>(rate), 4096);
    constexpr int32_t height = 1 << 29;
    std::vector<int32_t> in(static_cast<size_t>(length) * PEQ_MAX_CHANNELS, 0), res(in.size());
    // The buffer is interleaved, so its first PEQ_MAX_CHANNELS entries are frame 0 of the
    // channels.
    for (int ch = 0; ch < PEQ_MAX_CHANNELS; ++ch) in[static_cast<size_t>(ch)] = height;
    const ArrayLayout layout{length, PEQ_MAX_CHANNELS, false};
    const int64_t ready = stream.ready_after(length);
    stream.process(in.data(), layout, res.data(), ArrayLayout{ready, PEQ_MAX_CHANNELS, false});
    stream.flush(res.data() + ready * PEQ_MAX_CHANNELS,
                 ArrayLayout{length - ready, PEQ_MAX_CHANNELS, false});
    // Turns the master gain's table entry into a linear factor, 2048 being unity. The result is
    // divided by it below, because the calculated curves leave the gain stage out.
    const double stage = CONVERTDB2DCTABLE[peq_settings::master_gain_table_index(
                             peq_settings::to_tenths(s.master_gain_db))] /
                         2048.0;
    for (auto &c : out) {
        const size_t ch = static_cast<size_t>(c.channels.empty() ? 0 : c.channels.front());
        // The rounding leaves a constant after the response has decayed (a
        // dead band, not the filter's): its mean over the last quarter is
        // taken out, or it would add rate / (pi f) times itself at f.
        double offset = 0;
        for (int64_t n = length - length / 4; n < length; ++n)
            offset += res[static_cast<size_t>(n) * PEQ_MAX_CHANNELS + ch];
        offset /= static_cast<double>(length / 4);
        for (double f : freqs) {
            std::complex<double> sum = 0.0;
            const std::complex<double> step = std::polar(1.0, -2.0 * pi * f / rate);
            std::complex<double> w = 1.0;
            for (int64_t n = 0; n < length; ++n, w *= step) {
                // Restarts the phasor from its exact angle every 1024 samples, so the rounding of
                // repeated multiplication cannot build up over the whole response.
                if ((n & 1023) == 0)
                    w = std::polar(1.0, -2.0 * pi * f * static_cast<double>(n) / rate);
                sum += (static_cast<double>(res[static_cast<size_t>(n) * PEQ_MAX_CHANNELS + ch]) -
                        offset) *
                       w;
            }
            // Dividing by the impulse height makes a filter that passes the signal unchanged read
            // 0 dB.
            c.measured_db.push_back(db_of(std::abs(sum) / height / stage));
        }
    }
    return out;
}

}  // namespace peq_python
