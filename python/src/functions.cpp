// peq.design, peq.response, peq.scenes, peq.fit and peq.export: the tool's
// `design`, `response`, `scenes`, `fit` and `export` on Python values.
#include <cmath>

#include "arguments.hpp"
#include "curves.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/export.hpp"
#include "peq_settings/target.hpp"
#include "stream.hpp"

namespace peq_python {

namespace {

// Allocates an array that owns its memory, so the result stays valid after the vector is gone.
py::array_t<double> vector_array(const std::vector<double> &v) {
    py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// The rows are copied six values apart into C order. With no rows the result still has two
// dimensions, shape (0, 6).
py::array_t<double> sos_array(const std::vector<std::array<double, 6>> &rows) {
    py::array_t<double> a(std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows.size()), 6});
    for (size_t i = 0; i < rows.size(); ++i)
        std::copy(rows[i].begin(), rows[i].end(), a.mutable_data() + 6 * i);
    return a;
}

// Any sequence of numbers as doubles, flattened.
std::vector<double> doubles_of(const py::object &values) {
    // forcecast accepts integer lists and other numeric types by converting them. ensure() gives
    // an empty handle on failure rather than throwing, which is why the result is tested and
    // reported as a BadValue.
    const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!a) throw BadValue("give a sequence of numbers");
    return std::vector<double>(a.data(), a.data() + a.size());
}

// Turns record units back into Hz, dB and q: an fc of 10000 reads 1000.0 Hz. The library of
// settings names the types up to the high shelf; the two crossover types lie above it and are
// named here. fit() puts these dicts into a config, so the keys must remain the ones a config
// uses.
py::dict band_dict(const peq_band &b) {
    py::dict d;
    d["type"] = b.type <= PEQ_BAND_HIGH_SHELF
                    ? peq_settings::band_type_name(static_cast<peq_settings::BandType>(b.type))
                    : (b.type == PEQ_BAND_LOWPASS ? "lowpass" : "highpass");
    d["freq_hz"] = b.fc / 10.0;
    d["gain_db"] = b.gain / 10.0;
    d["q"] = b.q / 10.0;
    return d;
}

py::dict design(const std::string &type, double fc, double gain, double q, int rate) {
    const BandDesign d = design_band(type, fc, gain, q, rate);
    py::dict out, words, record;
    // Same order as BandDesign::words; a name out of place would label the wrong coefficient
    // without an error.
    const char *names[6] = {"neg_a1", "b0", "b2", "scale", "neg_a2", "b1"};
    for (int k = 0; k < 6; ++k) words[names[k]] = d.words[static_cast<size_t>(k)];
    record["fc"] = d.band.fc, record["gain"] = d.band.gain, record["q"] = d.band.q,
    record["type"] = d.band.type;
    out["record"] = record;
    out["words"] = words;
    out["word_format"] = type == "lowpass" || type == "highpass" ? "Q15" : "Q31";
    out["scale"] = d.scale;
    out["sos"] = sos_array({d.designed});
    // Crossovers have no row computed from their words, so the key is absent for them rather than
    // holding zeros.
    if (type != "lowpass" && type != "highpass") out["words_sos"] = sos_array({d.of_words});
    return out;
}

// Shared by response() and export_text(). The rate is checked before the settings are resolved
// because imports are fitted at that rate. Warnings gathered while resolving are issued here,
// before the caller goes on to its own checks.
peq_settings::Settings settings_at(const py::object &settings, int rate,
                                   const py::object &master_gain, bool zero_phase,
                                   const py::object &max_updates, const py::object &filter_channels,
                                   const py::object &max_error, const std::string &kind) {
    if (const auto problem = peq_settings::sample_rate_problem(rate); !problem.empty())
        throw BadValue("rate: " + problem);
    std::vector<std::string> warnings;
    auto s = resolve_settings(settings_request(settings, master_gain, zero_phase, max_updates,
                                               filter_channels, max_error, kind),
                              rate, warnings);
    warn_all(warnings);
    return s;
}

py::dict response(const py::object &settings, int rate, const py::object &freqs, bool measure,
                  bool as_device, const py::object &master_gain, bool zero_phase,
                  const py::object &max_updates, const py::object &filter_channels,
                  const py::object &max_error, const std::string &kind) {
    const auto s = settings_at(settings, rate, master_gain, zero_phase, max_updates,
                               filter_channels, max_error, kind);
    std::vector<peq_settings::Diagnostic> errors;
    // The response covers a stream of PEQ_MAX_CHANNELS channels, so the settings are checked
    // against that count. When several errors are found, the first one is raised.
    peq_settings::check_stream(s, rate, PEQ_MAX_CHANNELS, errors);
    if (!errors.empty()) throw BadValue(errors.front().str());
    std::vector<double> f;
    if (freqs.is_none()) {
        // Log-spaced grid: i = 0 gives 10 Hz and i = 599 gives top. The factor 0.999 keeps the
        // last point just under half the rate, 23976 Hz at 48000.
        const double top = rate / 2.0 * 0.999;
        for (int i = 0; i < 600; ++i) f.push_back(10.0 * std::pow(top / 10.0, i / 599.0));
    } else {
        // Both ends, 0 and half the rate, are accepted here. The negated test also refuses NaN.
        // The points need not be sorted, since each is evaluated on its own.
        for (double v : doubles_of(freqs)) {
            if (!(v >= 0 && v <= rate / 2.0))
                throw BadValue("frequency " + std::to_string(v) +
                               " Hz: give frequencies from 0 to half the rate");
            f.push_back(v);
        }
    }
    std::vector<GroupCurves> curves;
    {
        // The curves use C++ values alone, so other Python threads may run meanwhile. The block
        // must close before the dicts below are built, as they need the GIL.
        py::gil_scoped_release nogil;
        curves = response_curves(s, rate, f, measure, as_device);
    }
    py::dict out;
    out["freqs"] = vector_array(f);
    out["rate"] = rate;
    out["zero_phase"] = s.zero_phase;
    // Given beside the curves because they leave the master gain out; a caller adds it to get the
    // level of the whole chain.
    out["master_gain_applied_db"] =
        peq_settings::master_gain_applied_db(peq_settings::to_tenths(s.master_gain_db));
    py::list groups;
    for (const auto &c : curves) {
        py::dict g;
        g["label"] = c.label;
        py::list chans, bands;
        // Channels are counted from 0 inside and from 1 in Python.
        for (int ch : c.channels) chans.append(ch + 1);
        for (const auto &b : c.bands) bands.append(band_dict(b));
        g["channels"] = chans;
        g["bands"] = bands;
        g["designed_sos"] = sos_array(c.designed_sos);
        g["words_sos"] = sos_array(c.words_sos);
        g["designed_db"] = vector_array(c.designed_db);
        g["words_db"] = vector_array(c.words_db);
        // An empty curve becomes None, so a caller can tell "not measured" from data. The casts
        // give both branches of the conditional one type.
        g["measured_db"] = c.measured_db.empty() ? py::object(py::none())
                                                 : py::object(vector_array(c.measured_db));
        groups.append(g);
    }
    out["groups"] = groups;
    return out;
}

py::list scenes() {
    py::list out;
    for (int n = 1; n <= PEQ_SCENE_COUNT; ++n) {
        py::dict d;
        d["scene"] = n;
        py::list bands;
        // A scene's row starts with its band count, followed by four words per band: fc, gain, q
        // and type. Band 0 is read from w[1] to w[4], band 1 from w[5] to w[8].
        const int32_t *w = scene[n - 1];
        for (int b = 0; b < w[0]; ++b)
            bands.append(
                band_dict(peq_band{w[1 + 4 * b], w[2 + 4 * b], w[3 + 4 * b], w[4 + 4 * b]}));
        d["bands"] = bands;
        out.append(d);
    }
    return out;
}

// Checks the target, fits it with the GIL released, refuses a fit whose largest error is above the
// limit, and returns the bands as a config dict that can be passed on as settings.
py::dict fit(const py::object &freqs, const py::object &gains, int bands, int rate,
             const py::object &max_error) {
    if (const auto problem = peq_settings::sample_rate_problem(rate); !problem.empty())
        throw BadValue("rate: " + problem);
    if (bands < 1 || bands > PEQ_MAX_BANDS)
        throw BadValue("bands " + std::to_string(bands) + ": give 1 to 10");
    peq_settings::TargetCurve curve;
    curve.freq_hz = doubles_of(freqs);
    curve.gain_db = doubles_of(gains);
    // Two points are the least that make a curve to interpolate; lists of unequal length would
    // pair gains with the wrong frequencies.
    if (curve.freq_hz.size() != curve.gain_db.size() || curve.freq_hz.size() < 2)
        throw BadValue("give as many gains as frequencies, at least 2");
    // Frequencies must rise strictly, so a repeated one is refused as well. NaN fails the first
    // test and infinity the second. The message counts points from 1.
    for (size_t i = 0; i < curve.freq_hz.size(); ++i) {
        if (!(curve.freq_hz[i] > 0) || !std::isfinite(curve.freq_hz[i]) ||
            (i && !(curve.freq_hz[i] > curve.freq_hz[i - 1])))
            throw BadValue("target point " + std::to_string(i + 1) +
                           ": frequencies must be positive and rising");
        // Written negated so that a NaN gain is refused along with one that is too large.
        if (!(std::fabs(curve.gain_db[i]) <= peq_settings::limits::max_target_db))
            throw BadValue("target point " + std::to_string(i + 1) + ": gains lie within +-60 dB");
    }
    peq_settings::TargetFit r;
    {
        // The callback reads curve by reference and touches no Python object, so the fit can run
        // without the GIL.
        py::gil_scoped_release nogil;
        r = peq_settings::fit_target([&](double f) { return curve.at(f); }, bands, rate);
    }
    const double limit = max_error.is_none() ? peq_settings::limits::default_target_error_db
                                             : max_error.cast<double>();
    // An error equal to the limit passes; a NaN on either side is refused.
    if (!(r.max_error_db <= limit)) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "the target cannot be followed with %d band%s: the largest error %.2f dB is "
                      "above the %.2f dB accepted; smooth the curve, give more bands, or raise the "
                      "limit with max_error",
                      bands, bands == 1 ? "" : "s", r.max_error_db, limit);
        throw BadValue(line);
    }
    py::list list;
    for (const auto &b : r.bands) {
        py::dict d = band_dict(b);
        // Only a peak has a q to set, so the key is dropped for shelves and the config carries it
        // where it has a meaning.
        if (b.type != PEQ_BAND_PEAK) d.attr("pop")("q");
        list.append(d);
    }
    py::dict group, config, out;
    group["name"] = "fit";
    group["bands"] = list;
    // The dict is wrapped in a tuple first, because building a list straight from a dict would
    // give a list of its keys.
    config["groups"] = py::list(py::make_tuple(group));
    config["master_gain_db"] = 0.0;
    out["config"] = config;
    out["max_error_db"] = r.max_error_db;
    out["rms_error_db"] = r.rms_error_db;
    return out;
}

// The export takes no overrides besides max_error and kind: master gain, zero phase, updates and
// filtered channels are passed on as not given, so the settings' own values stand.
std::string export_text(const py::object &settings, const std::string &format, int rate,
                        const py::object &channels, const py::object &max_error,
                        const std::string &kind) {
    if (format != "apo" && format != "camilladsp")
        throw BadValue("format '" + format + "': give apo or camilladsp");
    const auto s =
        settings_at(settings, rate, py::none(), false, py::none(), py::none(), max_error, kind);
    // Without a channel count the settings decide it. The result goes through the same range check
    // as a number from the caller.
    const int n = channels.is_none() ? peq_settings::export_channels(s) : channels.cast<int>();
    if (n < 1 || n > PEQ_MAX_CHANNELS)
        throw BadValue("channels " + std::to_string(n) + ": give 1 to 8");
    std::vector<peq_settings::Diagnostic> errors;
    peq_settings::check_stream(s, rate, n, errors);
    if (!errors.empty()) throw BadValue(errors.front().str());
    std::vector<std::string> warnings;
    // A group that needs more channels than the export has is dropped with a warning, not an
    // error, and the warning names the count that would include it.
    for (const auto &g : peq_settings::groups_left_out(s, n))
        warnings.push_back(g.group + " is left out of a " + std::to_string(n) +
                           "-channel export; channels=" + std::to_string(g.channels_needed) +
                           " writes it");
    warn_all(warnings);
    return peq_settings::export_settings(s, rate,
                                         format == "apo" ? peq_settings::ExportFormat::apo
                                                         : peq_settings::ExportFormat::camilladsp,
                                         n)
        .text;
}

}  // namespace

// Called once from the module's initialisation in module.cpp, which declares it by hand; the two
// signatures must match.
void add_functions(py::module_ &m) {
    m.def("design", &design, py::arg("type"), py::arg("fc"), py::arg("gain") = 0.0,
          py::arg("q") = 0.7, py::arg("rate") = PEQ_DEFAULT_SAMPLE_RATE,
          R"(One band's coefficient record, as `peq design` prints it.

type: "peak", "lowshelf", "highshelf", "lowpass" or "highpass"; fc in Hz,
gain in dB, q (peaks; shelves and crossovers have the fixed 0.71), rate in
Hz. Returns a dict: record (the band in record units), words (the
coefficient words), word_format, scale, sos (the double-precision design
the words are rounded from, one scipy SOS row [b0 b1 b2 1 a1 a2]) and
words_sos (the row the words realise).)");
    // The docstring is a temporary string joined with the shared settings text. It lives until the
    // end of the full expression, which covers the def call that reads it. Parameters after
    // kw_only can be given by name alone.
    m.def("response", &response, py::arg("settings"), py::arg("rate") = PEQ_DEFAULT_SAMPLE_RATE,
          py::arg("freqs") = py::none(), py::kw_only(), py::arg("measure") = true,
          py::arg("as_device") = false, PEQ_SETTINGS_KWARGS,
          (std::string(R"(The response of every group the settings run, as `peq response` draws it.

freqs: frequencies in Hz (default 600 points, 10 Hz to just below half the
rate). Returns a dict: freqs, rate, zero_phase, master_gain_applied_db and
groups, each a dict of label, channels (from 1), bands, designed_sos and
words_sos (scipy SOS rows), and designed_db (the double design),
words_db (the coefficient words) and measured_db (the impulse response of
the library's 32-bit frame path, which follows the words from about 30
Hz up; None in zero-phase mode or without measure). The curves leave out the master gain. In zero-phase mode they
are |H|^2, with custom gains as delivered (as written with as_device).
)") + settings_doc)
              .c_str());
    m.def("scenes", &scenes,
          "The 22 preset scenes: a list of dicts of scene (1 to 22) and bands (type, freq_hz, "
          "gain_db, q).");
    // The argument names are matched by position to fit()'s parameters: target_freqs is its freqs
    // and target_db its gains.
    m.def("fit", &fit, py::arg("target_freqs"), py::arg("target_db"), py::kw_only(),
          py::arg("bands") = PEQ_MAX_BANDS, py::arg("rate") = PEQ_DEFAULT_SAMPLE_RATE,
          py::arg("max_error") = py::none(),
          R"(Bands for a target curve, as `peq fit` fits them.

target_freqs (Hz, rising) and target_db give the curve (interpolated over
log frequency, held beyond its ends); up to `bands` bands are fitted at
`rate` from 20 Hz to the lesser of 20 kHz and 0.45 rate. Returns a dict of
config (a config dict, usable as settings), max_error_db and
rms_error_db. A fit above max_error (default 3 dB) raises ValueError.)");
    // The C++ function has another name because export is a C++ keyword.
    m.def(
        "export", &export_text, py::arg("settings"), py::arg("format"), py::kw_only(),
        py::arg("rate") = PEQ_DEFAULT_SAMPLE_RATE, py::arg("channels") = py::none(),
        py::arg("max_error") = py::none(), py::arg("kind") = "",
        R"(The settings as Equalizer APO text ("apo") or CamillaDSP YAML ("camilladsp"), as `peq export` writes them.

rate: the rate whose curve the export follows; channels: of the stream
(default every channel the settings name, at least 2). Returns the text.)");
}

}  // namespace peq_python
