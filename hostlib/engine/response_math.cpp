/*
 * Computes the frequency response of the band groups the settings put in force, as curves of level
 * and phase over one shared frequency list. compute_response gets the bands through active_groups,
 * which reads them back from the record, and turns each into two Sections: one from the
 * double-precision design, one from the library's coefficient words. Multiplying the sections at a
 * frequency gives the cascade. source_curve adds what the source file asked for, and
 * measure_response, where requested, runs last because it needs the largest gain found on the way.
 */
#include "response_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "peq_predict/scene_access.hpp"
#include "peq_predict/zero_phase_gain.hpp"
#include "peq_predict/biquad_double.hpp"
#include "errors.hpp"
#include "instance.hpp"
#include "peq_settings/cookbook.hpp"
#include "response_measure.hpp"

namespace peq_tool {

namespace {
constexpr double pi = 3.14159265358979323846;
}  // namespace

// The floor of 1e-12 gives an exact zero of the response -240 dB instead of minus infinity.
double db_of(std::complex<double> h) {
    return 20.0 * std::log10(std::max(std::abs(h), 1e-12));
}
// The angle is the principal value, so a cascade's phase wraps: two sections at -100 degrees each
// read as 160.
double deg_of(std::complex<double> h) {
    return std::arg(h) * 180.0 / pi;
}

std::complex<double> Section::at(double f, double rate) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * f / rate);
    const std::complex<double> z2 = z1 * z1;
    return (b[0] + b[1] * z1 + b[2] * z2) / (a[0] + a[1] * z1 + a[2] * z2);
}

Section designed_section(int rate, const peq_band &band) {
    const peq::design::BiquadDouble d = peq::design::band_double(rate, band);
    Section s;
    // Numerator and denominator carry separate scales; leaving them in would multiply the response
    // by d_ff / d_fb.
    s.b[0] = d.b0 / d.d_ff, s.b[1] = d.b1 / d.d_ff, s.b[2] = d.b2 / d.d_ff;
    s.a[0] = d.a0 / d.d_fb, s.a[1] = d.a1 / d.d_fb, s.a[2] = d.a2 / d.d_fb;
    return s;
}

Section section_from_words(const peq_coef &coef) {
    const peq_settings::Biquad q = peq_settings::words_biquad(coef);
    Section s;
    s.b[0] = q.b0, s.b[1] = q.b1, s.b[2] = q.b2;
    s.a[0] = q.a0, s.a[1] = q.a1, s.a[2] = q.a2;
    return s;
}

namespace {

// The group pointer borrows from the settings, which must outlive the list; it stays null for a
// scene, which therefore gets no source curve.
struct GroupBands {
    std::string label;
    std::vector<peq_band> bands;
    const peq_settings::Group *group = nullptr;  // custom groups
};

// The groups of the record the settings give, as `peq process` sends it
// (custom gains halved in zero-phase mode) or, as_device, as written.
std::vector<GroupBands> active_groups(const peq_settings::Settings &s, bool as_device) {
    std::vector<GroupBands> out;
    const auto gains = as_device ? peq_settings::ZeroPhaseGains::as_written
                                 : peq_settings::ZeroPhaseGains::delivered;
    const peq_frame_params rec = peq_settings::to_record(s, PEQ_MAX_CHANNELS, gains);
    // A scene number takes the place of the custom groups: the scene's rows form the one group
    // returned.
    if (peq::control::is_scene_number(static_cast<uint32_t>(rec.scene_select))) {
        const auto n = static_cast<uint32_t>(rec.scene_select);
        GroupBands g{"scene " + std::to_string(rec.scene_select), {}};
        for (int32_t b = 0; b < peq::control::scene_band_count(n); ++b)
            g.bands.push_back(peq::control::scene_row(n, b));
        out.push_back(g);
        return out;
    }
    const std::vector<int> in_record = peq_settings::groups_in_record(s);
    // slot indexes the record's arrays and i the settings' groups; the two can differ, so they
    // must not be swapped.
    for (size_t slot = 0; slot < in_record.size(); ++slot) {
        const int i = in_record[slot];
        const auto &grp = s.groups[static_cast<size_t>(i)];
        GroupBands g;
        g.label = grp.name.empty() ? "group " + std::to_string(i) : grp.name;
        std::string chans;
        for (size_t c = 0; c < s.channel_group.size(); ++c)
            if (s.channel_group[c] == i)
                chans += (chans.empty() ? "" : ",") + std::to_string(c + 1);
        // Imported groups are named by their channels already.
        if (!chans.empty() && g.label.rfind("channel ", 0) != 0) g.label += " (ch " + chans + ")";
        g.bands.assign(rec.bands[slot], rec.bands[slot] + rec.band_count[slot]);
        g.group = &grp;
        out.push_back(g);
    }
    return out;
}

// What the source file asks for: its cookbook filters (bands without one
// count as their words), or its target curve with the filters on top.
std::vector<double> source_curve(const peq_settings::Group &g, const std::vector<double> &freqs,
                                 int rate) {
    using namespace peq_settings;
    bool any = g.target.has_value();
    for (const auto &b : g.bands) any |= b.cookbook.has_value();
    // An empty result means that there is no source curve, and compute_response derives has_source
    // from it.
    if (!any) return {};
    Grid grid;
    for (double f : freqs) grid.add(f, rate);
    std::vector<double> db(freqs.size(), 0.0);
    auto add = [&](const CookbookFilter &f) {
        Biquad q;
        // Adding dB multiplies the magnitudes, as a cascade does; a filter for which
        // cookbook_biquad returns false adds nothing.
        if (cookbook_biquad(f, rate, q)) add_magnitude_db(q, grid, db);
    };
    // With a target, the curve starts from its dB values and takes only target_filters on top; the
    // group's bands are not added.
    if (g.target) {
        for (size_t i = 0; i < freqs.size(); ++i) db[i] = g.target->at(freqs[i]);
        for (const auto &f : g.target_filters) add(f);
        return db;
    }
    for (const auto &b : g.bands) {
        if (b.cookbook)
            add(*b.cookbook);
        else
            add_magnitude_db(record_biquad(rate, to_record_band(b)), grid, db);
    }
    return db;
}

}  // namespace

ResponseSet compute_response(const peq_settings::Settings &s, const ResponseOptions &o) {
    ResponseSet set;
    set.source = s.source;
    set.rate = o.rate;
    set.zero_phase = s.zero_phase;
    set.measured = o.measure;
    set.master_gain_record = peq_settings::to_tenths(s.master_gain_db);
    set.master_gain_applied_db = master_gain_applied_db(set.master_gain_record);

    const auto groups = active_groups(s, o.as_device);
    const double nyq = o.rate / 2.0;
    const double top = nyq * 0.999;
    // Logarithmic spacing from 10 Hz to just under half the rate; points must be at least 2 for
    // the division. At 48000 Hz, 3 points give 10, about 490 and 23976 Hz.
    for (int i = 0; i < o.points; ++i)
        set.freqs.push_back(10.0 * std::pow(top / 10.0, static_cast<double>(i) / (o.points - 1)));
    // Every band's own frequency is a point of the curve, so the curve
    // passes through the band's designed gain there.
    for (const auto &g : groups)
        for (const auto &b : g.bands)
            if (b.fc / 10.0 >= 10.0 && b.fc / 10.0 < nyq) set.freqs.push_back(b.fc / 10.0);
    // unique drops only neighbouring equals, so the sort must come first; bands sharing a
    // frequency then leave one point.
    std::sort(set.freqs.begin(), set.freqs.end());
    set.freqs.erase(std::unique(set.freqs.begin(), set.freqs.end()), set.freqs.end());

    double max_gain = 1.0;  // of any partial cascade, for the measurement's level
    for (const auto &g : groups) {
        GroupCurve curve;
        curve.label = g.label;
        curve.bands = g.bands;
        std::vector<Section> designed, words;
        // b is a copy: the halving below changes the sections, but neither curve.bands nor the
        // bands handed to measure_response.
        for (auto b : g.bands) {
            // Zero-phase mode runs every band twice. Entering it halves the
            // gains (an arithmetic shift); a scene keeps the halved gains,
            // while custom groups are reloaded from the record on the next
            // frame (sent halved already, unless as the device).
            if (s.zero_phase && s.scene) b.gain = peq::control::zero_phase_entry_gain(b.gain);
            designed.push_back(designed_section(o.rate, b));
            peq_coef coef{};
            generate_coef(o.rate, &b, &coef);
            words.push_back(section_from_words(coef));
        }
        for (double f : set.freqs) {
            std::complex<double> hd = 1.0, hw = 1.0;
            for (const auto &sec : designed) hd *= sec.at(f, o.rate);
            for (const auto &sec : words) {
                hw *= sec.at(f, o.rate);
                // Checked after each section, since an early boost can exceed the finished
                // cascade: +12 dB followed by -12 dB ends at 0 dB but passes through a gain of
                // about 4.
                max_gain = std::max(max_gain, s.zero_phase ? std::norm(hw) : std::abs(hw));
            }
            if (s.zero_phase) {
                // norm is the squared magnitude, the effect of two passes whose phases cancel: a
                // gain of 2 becomes 4, or 12 dB, at 0 degrees.
                hd = std::norm(hd);
                hw = std::norm(hw);
            }
            curve.designed_db.push_back(db_of(hd));
            curve.designed_deg.push_back(deg_of(hd));
            curve.words_db.push_back(db_of(hw));
            curve.words_deg.push_back(deg_of(hw));
        }
        if (g.group) curve.source_db = source_curve(*g.group, set.freqs, o.rate);
        set.has_source |= !curve.source_db.empty();
        set.groups.push_back(curve);
    }
    if (o.measure && !groups.empty()) {
        std::vector<std::vector<peq_band>> bands;
        for (const auto &g : groups) bands.push_back(g.bands);
        measure_response(bands, s, o, max_gain, set);
    }
    return set;
}

}  // namespace peq_tool
