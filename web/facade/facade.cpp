// The C entry points of the WebAssembly module (web/js/peq.mjs wraps them):
// settings in and out as text, responses, exports, and files processed in
// memory. Every call returns JSON or bytes in memory the caller frees with
// peq_web_free; no exception crosses into JavaScript.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <cstring>
#include <exception>
#include <string>

#include <nlohmann/json.hpp>

#include "errors.hpp"
#include "level_plan.hpp"
#include "peq_settings/export.hpp"
#include "response_math.hpp"
#include "settings_json.hpp"
#include "stream.hpp"
#include "wav.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#define PEQ_WEB_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define PEQ_WEB_EXPORT
#endif

using nlohmann::json;

namespace {

char *to_c(const std::string &s) {
    char *p = static_cast<char *>(std::malloc(s.size() + 1));
    if (p) std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

json error_json(const std::string &message) {
    return {{"ok", false},
            {"errors", json::array({{{"text", message}, {"line", 0}, {"message", message}}})}};
}

// Runs `body` and gives its JSON, or the error that stopped it.
template <typename F>
char *guarded(F body) {
    try {
        return to_c(body().dump());
    } catch (const std::exception &e) {
        return to_c(error_json(e.what()).dump());
    }
}

// The page's config (library bands), read as the tool reads --config.
peq_settings::Result read_page_config(const char *config, int rate) {
    return peq_settings::read_config(config ? config : "", "settings", rate);
}

// What a settings text is, decided as the tool decides for a settings file:
// a config (JSON), CamillaDSP YAML, else Equalizer APO / AutoEQ / REW text.
enum SettingsKind { config_kind = 0, camilladsp_kind = 1, import_kind = 2 };
SettingsKind kind_of(std::string_view t, const std::string &file) {
    if (peq_settings::looks_like_config(file, t)) return config_kind;
    if (peq_settings::looks_like_camilladsp(file, t)) return camilladsp_kind;
    return import_kind;
}

// Any settings text, read as the tool reads a settings file. CamillaDSP YAML
// comes parsed by the script (`parsed`: the JSON of read_camilladsp_json),
// since this build has no YAML parser.
peq_settings::Result read_any(std::string_view t, const std::string &file, int rate, bool parsed,
                              std::string &kind) {
    const SettingsKind k = parsed ? camilladsp_kind : kind_of(t, file);
    kind = k == config_kind ? "config" : k == camilladsp_kind ? "camilladsp" : "import";
    if (k == config_kind) return peq_settings::read_config(t, file, rate);
    if (k == camilladsp_kind)
        return parsed ? peq_settings::read_camilladsp_json(t, file, rate)
                      : peq_settings::read_camilladsp(t, file, rate);
    return peq_settings::read_import(t, file, rate);
}

}  // namespace

extern "C" {

PEQ_WEB_EXPORT void peq_web_free(void *p) {
    std::free(p);
}
PEQ_WEB_EXPORT void *peq_web_alloc(size_t n) {
    return std::malloc(n ? n : 1);
}

// What the settings text is (SettingsKind): the script parses CamillaDSP
// YAML before it hands the text over.
PEQ_WEB_EXPORT int peq_web_settings_kind(const char *text, size_t size, const char *name) {
    return kind_of(std::string_view(text, size), name ? name : "");
}

// The bounds of a parsed CamillaDSP document, which the script's parser
// keeps to as well.
PEQ_WEB_EXPORT int peq_web_camilla_max_nodes() {
    return static_cast<int>(peq_settings::max_camilla_document_nodes);
}
PEQ_WEB_EXPORT int peq_web_camilla_max_depth() {
    return peq_settings::max_camilla_document_depth;
}

// Any settings text (config JSON, Equalizer APO / AutoEQ / REW text, or,
// with `parsed`, CamillaDSP YAML as the JSON of read_camilladsp_json),
// fitted at `rate`: the config of its record values, the diagnostics and
// each band's origin.
PEQ_WEB_EXPORT char *peq_web_read_settings(const char *text, size_t size, const char *name,
                                           int rate, int parsed) {
    return guarded([&] {
        const std::string_view t(text, size);
        const std::string file = name && *name ? name : "pasted text";
        std::string kind;
        const peq_settings::Result r = read_any(t, file, rate, parsed != 0, kind);
        json j = {{"ok", r.ok()},
                  {"kind", kind},
                  {"errors", peq_web::diagnostics_json(r.errors)},
                  {"warnings", peq_web::diagnostics_json(r.warnings)},
                  {"notes", peq_web::diagnostics_json(r.notes)}};
        if (r.ok()) {
            j["config"] = peq_web::config_of(r.settings);
            j["origins"] = peq_web::band_origins(r.settings);
            j["master_gain_is_preamp"] = r.settings.master_gain_is_preamp;
        }
        return j;
    });
}

// The curves of `peq response --csv` at `rate` for the page's config:
// designed, coefficient words and (measure) the library's frame path.
PEQ_WEB_EXPORT char *peq_web_response(const char *config, int rate, int measure, int as_device) {
    return guarded([&] {
        auto r = read_page_config(config, rate);
        if (!r.ok()) return json{{"ok", false}, {"errors", peq_web::diagnostics_json(r.errors)}};
        std::vector<peq_settings::Diagnostic> errors;
        peq_settings::check_stream(r.settings, rate, PEQ_MAX_CHANNELS, errors);
        if (!errors.empty())
            return json{{"ok", false}, {"errors", peq_web::diagnostics_json(errors)}};
        peq_tool::ResponseOptions o;
        o.rate = rate;
        o.measure = measure != 0;
        o.as_device = as_device != 0;
        const auto set = peq_tool::compute_response(r.settings, o);
        json groups = json::array();
        for (const auto &g : set.groups) {
            json bands = json::array();
            for (const auto &b : g.bands) bands.push_back({b.type, b.fc, b.gain, b.q});
            json measured = json::array();
            for (double v : g.measured_db)
                measured.push_back(std::isnan(v) ? json(nullptr) : json(v));
            groups.push_back({{"label", g.label},
                              {"bands", bands},
                              {"designed_db", g.designed_db},
                              {"words_db", g.words_db},
                              {"measured_db", measured}});
        }
        std::vector<std::string> warnings;
        if (!as_device)
            for (const auto &d : peq_settings::zero_phase_gain_warnings(r.settings))
                warnings.push_back(d.str());
        return json{{"ok", true},
                    {"freqs", set.freqs},
                    {"groups", groups},
                    {"master_gain_applied_db", set.master_gain_applied_db},
                    {"warnings", warnings}};
    });
}

// The config in an export format named as `peq export --format` names it:
// apo, camilladsp, pipewire, easyeffects or minidsp.
PEQ_WEB_EXPORT char *peq_web_export(const char *config, int rate, const char *format) {
    return guarded([&] {
        static const std::pair<const char *, peq_settings::ExportFormat> formats[] = {
            {"apo", peq_settings::ExportFormat::apo},
            {"camilladsp", peq_settings::ExportFormat::camilladsp},
            {"pipewire", peq_settings::ExportFormat::pipewire},
            {"easyeffects", peq_settings::ExportFormat::easyeffects},
            {"minidsp", peq_settings::ExportFormat::minidsp}};
        const std::string name = format ? format : "";
        const auto *f = std::find_if(std::begin(formats), std::end(formats),
                                     [&](const auto &e) { return name == e.first; });
        if (f == std::end(formats))
            return error_json("unknown export format '" + name +
                              "': apo, camilladsp, pipewire, easyeffects or minidsp");
        auto r = read_page_config(config, rate);
        if (!r.ok()) return json{{"ok", false}, {"errors", peq_web::diagnostics_json(r.errors)}};
        const auto e = peq_settings::export_settings(r.settings, rate, f->second,
                                                     peq_settings::export_channels(r.settings));
        return json{{"ok", true}, {"text", e.text}, {"residual_db", e.residual_db}};
    });
}

// A WAV file through the library with any settings text (as the tool's
// --config or --import; `parsed` as for peq_web_read_settings): the
// result's JSON (summary, warnings, the level after the library) and, when
// it is ok, the WAV bytes in *out / *out_size.
PEQ_WEB_EXPORT char *peq_web_process(const uint8_t *wav, size_t size, const char *config,
                                     int parsed, int as_device, const char *level, uint8_t **out,
                                     size_t *out_size) {
    *out = nullptr;
    *out_size = 0;
    return guarded([&] {
        peq_web::WavData in;
        if (const auto problem = peq_web::read_wav(wav, size, in); !problem.empty())
            return error_json(problem);
        // Imports are fitted at the file's rate, as the tool fits them.
        std::string kind;
        auto r =
            read_any(config ? config : "", "settings",
                     in.format.sample_rate > 0 ? in.format.sample_rate : PEQ_DEFAULT_SAMPLE_RATE,
                     parsed != 0, kind);
        if (!r.ok()) return json{{"ok", false}, {"errors", peq_web::diagnostics_json(r.errors)}};
        peq_web::ProcessOptions o;
        o.as_device = as_device != 0;
        if (level && *level) o.level = peq_tool::level_from_name(level);
        const auto result = peq_web::process_audio(in, r.settings, o);
        const std::string bytes = peq_web::write_wav(result.format, result.samples, result.frames);
        *out = static_cast<uint8_t *>(std::malloc(bytes.size()));
        if (!*out) return error_json("out of memory for the processed file");
        std::memcpy(*out, bytes.data(), bytes.size());
        *out_size = bytes.size();
        return json{{"ok", true},
                    {"summary", result.summary},
                    {"warnings", result.warnings},
                    {"level_db", result.level_db},
                    {"library_seconds", result.library_seconds},
                    {"channels", result.format.channels},
                    {"sample_rate", result.format.sample_rate},
                    {"bits", result.format.bits}};
    });
}
}
