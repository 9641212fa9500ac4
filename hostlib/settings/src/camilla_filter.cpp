// One filter of a CamillaDSP `filters:` map: a Biquad of type Peaking
// (freq, gain, q or bandwidth in octaves), Lowshelf or Highshelf (freq,
// gain, q or slope in dB, S = slope / 12, the midpoint at freq), kept as its
// cookbook definition; or a Gain (dB or linear). Everything else is an
// error naming the filter and what cannot be realised.
#include "camilla_filter.hpp"

#include <array>
#include <cmath>

#include "checks.hpp"

namespace peq_settings::detail {

namespace {

// Turns one named entry of the filters map into a CamillaFilter. filter() picks biquad() or gain()
// by the type; these take their values through number() and report through fail(). Each of them
// returns false only after appending an error, and out may be half filled by then, so it is
// meaningful only after true. The members are references to the caller's objects, and the reader
// serves a single call.
struct FilterReader {
    const std::string &file;
    CamillaFilter &out;
    std::vector<Diagnostic> &errors, &warnings;

    Location at(const DocNode &n) const { return doc_location(n, file); }
    std::string text(const DocNode &n) const { return doc_text(n); }

    // Leaves value untouched on failure. The error points at the value if the key is there,
    // otherwise at the parameters map.
    bool number(const DocNode &params, const char *key, const std::string &name, double &value) {
        const DocNode &v = params[key];
        if (const auto d = doc_double(v)) {
            value = *d;
            return true;
        }
        errors.push_back({at(v.defined() ? v : params),
                          "filter " + name + ": " + key + " " +
                              (v.is_scalar() ? "\"" + v.text + "\" " : std::string()) +
                              "is not a number; give a finite value"});
        return false;
    }

    // Settles the type and the width key first, then the numbers, then fills the band and lets
    // check_band() judge it.
    bool biquad(const std::string &name, const DocNode &p, const DocNode &where) {
        const std::string type = text(p["type"]);
        CookbookFilter cf;
        if (type == "Peaking")
            cf.type = BandType::peak;
        else if (type == "Lowshelf")
            cf.type = BandType::low_shelf;
        else if (type == "Highshelf")
            cf.type = BandType::high_shelf;
        else
            return fail(name, at(p["type"].defined() ? p["type"] : where),
                        "Biquad type " + (type.empty() ? std::string("(none)") : type) +
                            " cannot be realised: the equalizer runs Peaking, Lowshelf and "
                            "Highshelf biquads");
        const bool peak = cf.type == BandType::peak;
        // The one key that gives the width: q for each type, or bandwidth for a peak and slope for
        // a shelf. Keys that do not fit the type are not looked at, so a shelf with only a
        // bandwidth is told that it needs q or slope.
        const char *width_key = nullptr;
        for (const char *k : peak ? std::array<const char *, 2>{"q", "bandwidth"}
                                  : std::array<const char *, 2>{"q", "slope"})
            if (p[k].defined()) {
                // A second hit means both keys are given, and the two could contradict each other.
                if (width_key)
                    return fail(name, at(p[k]),
                                std::string("give ") + width_key + " or " + k + ", not both");
                width_key = k;
            }
        if (!width_key)
            return fail(name, at(where),
                        type + " needs " + (peak ? "q or bandwidth (octaves)" : "q or slope (dB)"));
        double width = 0;
        // number() stands before && ok so that it runs even after a failure; a filter with a bad
        // freq and a bad gain gets both errors at once.
        bool ok = number(p, "freq", name, cf.freq_hz);
        ok = number(p, "gain", name, cf.gain_db) && ok;
        ok = number(p, width_key, name, width) && ok;
        if (!ok) return false;
        // Written as a negation so that NaN would be refused along with zero and negative values.
        if (!(width > 0))
            return fail(name, at(p[width_key]), std::string(width_key) + " must be above 0");
        const std::string w = width_key;
        cf.width = w == "q"           ? CookbookFilter::Width::q
                   : w == "bandwidth" ? CookbookFilter::Width::bandwidth_oct
                                      : CookbookFilter::Width::slope;
        // Slope in dB becomes the cookbook's S: 12 gives 1, 6 gives 0.5. A q or a bandwidth is
        // kept as written.
        cf.width_value = w == "slope" ? width / 12.0 : width;

        Band &b = out.band;
        out.kind = CamillaFilter::Kind::biquad;
        b.type = cf.type;
        b.freq_hz = cf.freq_hz;
        b.gain_db = cf.gain_db;
        // Only a peak's q goes into the band directly. A shelf with q 0.7 gets 1.0 here, and its
        // real width is in b.cookbook.
        b.q = peak && w == "q" ? width : 1.0;
        b.where = at(p["freq"]);
        b.cookbook = cf;
        // Uses the text of the document rather than the parsed numbers, so the user meets the
        // values as typed, as in "bass (Lowshelf freq 105 gain 5.5 q 0.7)".
        b.written = name + " (" + type + " freq " + text(p["freq"]) + " gain " + text(p["gain"]) +
                    " " + w + " " + text(p[width_key]) + ")";
        const BandPlaces places{at(p["type"]), at(p["freq"]), at(p["gain"]), at(p[width_key])};
        // The error list is shared with the filters read before, so success means that it did not
        // grow, not that it is empty. Warnings do not fail the filter.
        const size_t before = errors.size();
        check_band(b, w == "q", places, errors, warnings);
        return errors.size() == before;
    }

    // Stores the level in dB whichever scale it was written in; without a scale it is taken as dB.
    bool gain(const std::string &name, const DocNode &p) {
        CamillaFilter &f = out;
        f.kind = CamillaFilter::Kind::gain;
        if (!number(p, "gain", name, f.gain_db)) return false;
        const std::string scale = p["scale"].defined() ? text(p["scale"]) : "dB";
        if (scale == "linear") {
            // Must come before the logarithm, which has no finite value at 0 and none at all below
            // it. A linear 0.5 becomes about -6.02 dB.
            if (!(f.gain_db > 0))
                return fail(
                    name, at(p["gain"]),
                    "a linear gain must be above 0 (a polarity inversion cannot be realised)");
            f.gain_db = 20.0 * std::log10(f.gain_db);
        } else if (scale != "dB") {
            return fail(name, at(p["scale"]), "scale \"" + scale + "\": accepted dB or linear");
        }
        // Both flags may be absent or false; other text is refused, since neither effect can be
        // expressed as a level in dB.
        for (const char *flag : {"inverted", "mute"})
            if (p[flag].defined() && text(p[flag]) != "false")
                return fail(
                    name, at(p[flag]),
                    std::string(flag) + " cannot be realised: the equalizer only scales the level");
        return true;
    }

    // Returns false so that callers can report and leave in one statement. An empty msg appends
    // nothing.
    bool fail(const std::string &name, const Location &where = {}, const std::string &msg = {}) {
        if (!msg.empty()) errors.push_back({where, "filter " + name + ": " + msg});
        return false;
    }

    bool filter(const std::string &name, const DocNode &def) {
        if (!def.is_map()) return fail(name, at(def), "expected a map with type and parameters");
        const std::string type = text(def["type"]);
        const DocNode &params = def["parameters"];
        // The type is tested before the parameters, so a filter of another type is reported for
        // its type even when it has no parameters.
        if (type == "Biquad" || type == "Gain") {
            if (!params.is_map()) return fail(name, at(def), type + " needs its parameters");
            return type == "Biquad" ? biquad(name, params, def) : gain(name, params);
        }
        return fail(name, at(def["type"].defined() ? def["type"] : def),
                    "type " + (type.empty() ? std::string("(none)") : type) +
                        " cannot be realised: the equalizer reads Biquad filters (Peaking, "
                        "Lowshelf, Highshelf) and Gain filters");
    }
};

}  // namespace

bool read_camilla_filter(const std::string &name, const DocNode &def, const std::string &file,
                         CamillaFilter &out, std::vector<Diagnostic> &errors,
                         std::vector<Diagnostic> &warnings) {
    // Clears what an earlier use left in out, since a gain fills in only its own fields and the
    // band would otherwise keep old values.
    out = CamillaFilter{};
    return FilterReader{file, out, errors, warnings}.filter(name, def);
}

}  // namespace peq_settings::detail
