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

Location yaml_location(const YAML::Node &n, const std::string &file) {
    const YAML::Mark m = n.IsDefined() ? n.Mark() : YAML::Mark::null_mark();
    return m.is_null() ? Location{file, 0, 0, {}} : Location{file, m.line + 1, m.column + 1, {}};
}

std::string yaml_text(const YAML::Node &n) {
    return is_scalar(n) ? n.Scalar() : std::string();
}

namespace {

struct FilterReader {
    const std::string &file;
    CamillaFilter &out;
    std::vector<Diagnostic> &errors, &warnings;

    Location at(const YAML::Node &n) const { return yaml_location(n, file); }
    std::string text(const YAML::Node &n) const { return yaml_text(n); }

    bool number(const YAML::Node &params, const char *key, const std::string &name, double &value) {
        const YAML::Node v = params[key];
        bool ok = is_scalar(v);
        if (ok) {
            try {
                value = v.as<double>();
            } catch (const YAML::Exception &) {
                ok = false;
            }
        }
        if (ok && std::isfinite(value)) return true;
        errors.push_back({at(v.IsDefined() ? v : params),
                          "filter " + name + ": " + key + " " +
                              (is_scalar(v) ? "\"" + v.Scalar() + "\" " : std::string()) +
                              "is not a number; give a finite value"});
        return false;
    }

    bool biquad(const std::string &name, const YAML::Node &p, const YAML::Node &where) {
        const std::string type = text(p["type"]);
        CookbookFilter cf;
        if (type == "Peaking")
            cf.type = BandType::peak;
        else if (type == "Lowshelf")
            cf.type = BandType::low_shelf;
        else if (type == "Highshelf")
            cf.type = BandType::high_shelf;
        else
            return fail(name, at(p["type"].IsDefined() ? p["type"] : where),
                        "Biquad type " + (type.empty() ? std::string("(none)") : type) +
                            " cannot be realised: the equalizer runs Peaking, Lowshelf and "
                            "Highshelf biquads");
        const bool peak = cf.type == BandType::peak;
        const char *width_key = nullptr;
        for (const char *k : peak ? std::array<const char *, 2>{"q", "bandwidth"}
                                  : std::array<const char *, 2>{"q", "slope"})
            if (p[k].IsDefined()) {
                if (width_key)
                    return fail(name, at(p[k]),
                                std::string("give ") + width_key + " or " + k + ", not both");
                width_key = k;
            }
        if (!width_key)
            return fail(name, at(where),
                        type + " needs " + (peak ? "q or bandwidth (octaves)" : "q or slope (dB)"));
        double width = 0;
        bool ok = number(p, "freq", name, cf.freq_hz);
        ok = number(p, "gain", name, cf.gain_db) && ok;
        ok = number(p, width_key, name, width) && ok;
        if (!ok) return false;
        if (!(width > 0))
            return fail(name, at(p[width_key]), std::string(width_key) + " must be above 0");
        const std::string w = width_key;
        cf.width = w == "q"           ? CookbookFilter::Width::q
                   : w == "bandwidth" ? CookbookFilter::Width::bandwidth_oct
                                      : CookbookFilter::Width::slope;
        cf.width_value = w == "slope" ? width / 12.0 : width;

        Band &b = out.band;
        out.kind = CamillaFilter::Kind::biquad;
        b.type = cf.type;
        b.freq_hz = cf.freq_hz;
        b.gain_db = cf.gain_db;
        b.q = peak && w == "q" ? width : 1.0;
        b.where = at(p["freq"]);
        b.cookbook = cf;
        b.written = name + " (" + type + " freq " + text(p["freq"]) + " gain " + text(p["gain"]) +
                    " " + w + " " + text(p[width_key]) + ")";
        const BandPlaces places{at(p["type"]), at(p["freq"]), at(p["gain"]), at(p[width_key])};
        const size_t before = errors.size();
        check_band(b, w == "q", places, errors, warnings);
        return errors.size() == before;
    }

    bool gain(const std::string &name, const YAML::Node &p) {
        CamillaFilter &f = out;
        f.kind = CamillaFilter::Kind::gain;
        if (!number(p, "gain", name, f.gain_db)) return false;
        const std::string scale = p["scale"].IsDefined() ? text(p["scale"]) : "dB";
        if (scale == "linear") {
            if (!(f.gain_db > 0))
                return fail(
                    name, at(p["gain"]),
                    "a linear gain must be above 0 (a polarity inversion cannot be realised)");
            f.gain_db = 20.0 * std::log10(f.gain_db);
        } else if (scale != "dB") {
            return fail(name, at(p["scale"]), "scale \"" + scale + "\": accepted dB or linear");
        }
        for (const char *flag : {"inverted", "mute"})
            if (p[flag].IsDefined() && text(p[flag]) != "false")
                return fail(
                    name, at(p[flag]),
                    std::string(flag) + " cannot be realised: the equalizer only scales the level");
        return true;
    }

    bool fail(const std::string &name, const Location &where = {}, const std::string &msg = {}) {
        if (!msg.empty()) errors.push_back({where, "filter " + name + ": " + msg});
        return false;
    }

    bool filter(const std::string &name, const YAML::Node &def) {
        if (!is_map(def)) return fail(name, at(def), "expected a map with type and parameters");
        const std::string type = text(def["type"]);
        const YAML::Node params = def["parameters"];
        if (type == "Biquad" || type == "Gain") {
            if (!is_map(params)) return fail(name, at(def), type + " needs its parameters");
            return type == "Biquad" ? biquad(name, params, def) : gain(name, params);
        }
        return fail(name, at(def["type"].IsDefined() ? def["type"] : def),
                    "type " + (type.empty() ? std::string("(none)") : type) +
                        " cannot be realised: the equalizer reads Biquad filters (Peaking, "
                        "Lowshelf, Highshelf) and Gain "
                        "filters");
    }
};

}  // namespace

bool read_camilla_filter(const std::string &name, const YAML::Node &def, const std::string &file,
                         CamillaFilter &out, std::vector<Diagnostic> &errors,
                         std::vector<Diagnostic> &warnings) {
    out = CamillaFilter{};
    return FilterReader{file, out, errors, warnings}.filter(name, def);
}

}  // namespace peq_settings::detail
