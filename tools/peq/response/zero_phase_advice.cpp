#include "zero_phase_advice.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "response_math.hpp"

namespace peq_tool {

long long ring_length(const peq_band &band, int rate) {
    if (band.gain == 0) return 0;  // its zeros cancel its poles: no ringing at all
    peq_coef coef{};
    generate_coef(rate, &band, &coef);
    const Section s = section_from_words(coef);
    // The tail decays as the largest pole radius r to the power of n.
    const double a1 = s.a[1], a2 = s.a[2], d = a1 * a1 - 4 * a2;
    const double r =
        d < 0 ? std::sqrt(a2)
              : std::max(std::fabs(-a1 + std::sqrt(d)), std::fabs(-a1 - std::sqrt(d))) / 2;
    if (r <= 0) return 1;
    if (r >= 1) return std::numeric_limits<long long>::max();
    return static_cast<long long>(std::ceil(std::log(1e-3) / std::log(r)));
}

std::string zero_phase_advice(const peq_settings::Settings &s, int rate, int frame_len) {
    if (!s.zero_phase) return "";
    struct Ringing {
        std::string where;
        long long samples;
    };
    std::vector<Ringing> found;
    auto consider = [&](const std::string &where, peq_band b) {
        const long long n = ring_length(b, rate);
        if (n <= frame_len) return;
        char text[160];
        std::snprintf(text, sizeof text, "%s (%s %.1f Hz %+.1f dB)", where.c_str(),
                      b.type == PEQ_BAND_PEAK        ? "peak"
                      : b.type == PEQ_BAND_LOW_SHELF ? "lowshelf"
                                                     : "highshelf",
                      b.fc / 10.0, b.gain / 10.0);
        found.push_back({text, n});
    };
    if (s.scene >= 1 && s.scene <= PEQ_SCENE_COUNT) {
        const int32_t *rec = scene[s.scene - 1];
        for (int b = 0; b < rec[0]; ++b) {
            // Entering zero-phase mode halves a scene's gains (an arithmetic shift).
            peq_band band{rec[1 + 4 * b], rec[2 + 4 * b] >> 1, rec[3 + 4 * b], rec[4 + 4 * b]};
            consider("scene " + std::to_string(s.scene) + " band " + std::to_string(b + 1), band);
        }
    } else {
        for (size_t g = 0; g < s.groups.size(); ++g)
            for (size_t b = 0; b < s.groups[g].bands.size(); ++b) {
                const auto &grp = s.groups[g];
                const std::string name = grp.name.empty() ? "group " + std::to_string(g) : grp.name;
                consider(name + " band " + std::to_string(b + 1),
                         peq_settings::to_record_band(grp.bands[b]));
            }
    }
    if (found.empty()) return "";
    std::sort(found.begin(), found.end(),
              [](const Ringing &a, const Ringing &b) { return a.samples > b.samples; });
    const long long longest = found.front().samples;
    char head[200];
    std::snprintf(head, sizeof head,
                  "zero-phase mode with frames of %d at %d Hz: %zu band%s ring%s longer than a "
                  "frame before decaying by 60 dB, longest %s: %lld samples (%.1f ms)",
                  frame_len, rate, found.size(), found.size() == 1 ? "" : "s",
                  found.size() == 1 ? "s" : "", found.front().where.c_str(), longest,
                  1000.0 * static_cast<double>(longest) / rate);
    std::string msg = head;
    msg +=
        "; the block filtering cuts such a response off at the block edges, so the sound differs "
        "from the plotted curve and low tones gain spurs";
    long long suggest = 2;
    while (suggest < longest) suggest *= 2;
    if (suggest <= PEQ_MAX_ZERO_PHASE_FRAME)
        msg += "; use --frame " + std::to_string(suggest) + " or longer";
    else if (frame_len < PEQ_MAX_ZERO_PHASE_FRAME)
        msg += "; use --frame " + std::to_string(PEQ_MAX_ZERO_PHASE_FRAME) +
               " (the longest zero-phase frame; still shorter than this ring), or real-time mode";
    else
        msg += "; even the longest zero-phase frame (" + std::to_string(PEQ_MAX_ZERO_PHASE_FRAME) +
               ") is shorter: consider real-time mode";
    return msg;
}

}  // namespace peq_tool
