// miniDSP's biquad text: the coefficient words of every band at the rate
// given, normalised by a0, one "biquadN," block of five coefficients each.
// miniDSP's sections feed back with a plus sign (y = b0 x + b1 x1 + b2 x2 +
// a1 y1 + a2 y2), so a1 and a2 are written negated.
#include <algorithm>
#include <cmath>

#include "export_formats.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/cookbook.hpp"

namespace peq_settings {

Exported minidsp_export(const Settings &s, int rate, const std::vector<RecordGroup> &groups) {
    Exported e;
    const bool one_for_all = groups.size() <= 1;
    const Grid grid = fit_grid(rate, residual_points);
    std::string out;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        // miniDSP's plug-ins take one channel's list at a time: several
        // groups give one list per group, each after a line naming its
        // channels, to paste into the outputs it names.
        if (!one_for_all) {
            out += std::string(gi ? "\n" : "") + "# Channel:";
            for (int c : groups[gi].channels) out += " " + std::to_string(c + 1);
            out += "\n";
        }
        const auto &bands = groups[gi].bands;
        for (size_t k = 0; k < bands.size(); ++k) {
            const Biquad w = record_biquad(rate, bands[k]);
            Biquad q;
            q.b0 = std::stod(fmt("%.17g", w.b0 / w.a0));
            q.b1 = std::stod(fmt("%.17g", w.b1 / w.a0));
            q.b2 = std::stod(fmt("%.17g", w.b2 / w.a0));
            q.a1 = std::stod(fmt("%.17g", w.a1 / w.a0));
            q.a2 = std::stod(fmt("%.17g", w.a2 / w.a0));
            out += "biquad" + std::to_string(k + 1) + ",\nb0=" + fmt("%.17g", q.b0) +
                   ",\nb1=" + fmt("%.17g", q.b1) + ",\nb2=" + fmt("%.17g", q.b2) +
                   ",\na1=" + fmt("%.17g", -q.a1) + ",\na2=" + fmt("%.17g", -q.a2) +
                   (k + 1 < bands.size() ? ",\n" : "\n");
            const auto want = magnitude_db(w, grid), got = magnitude_db(q, grid);
            for (size_t i = 0; i < got.size(); ++i)
                e.residual_db = std::max(e.residual_db, std::fabs(got[i] - want[i]));
        }
    }
    e.text = out;
    if (std::fabs(s.master_gain_db) > 0.0)
        e.notes.push_back({{},
                           "the biquads carry no gain: set the preamp " +
                               fmt("%+.2f", s.master_gain_db) +
                               " dB as the miniDSP's input or master gain"});
    if (s.zero_phase)
        e.notes.push_back(
            {{},
             "the biquads run forward only: the zero-phase mode's linear phase is not in them"});
    return e;
}

}  // namespace peq_settings
