// The settings a user gives the equalizer, in user units (Hz, dB, Q), with
// where each value came from, and their conversion to the frame record.
//
// Two readers fill the model: the JSON config (read_config) and the text
// format of Equalizer APO, AutoEQ and REW (read_import). Both collect every
// problem they find instead of stopping at the first, so that `peq check`
// can explain a file in one go.
//
// The JSON config holds the library's own band definitions. Imports (and a
// config with "definition": "cookbook") hold the audio-EQ-cookbook filters
// their programs realise; such bands keep that source and their record
// values are fitted to it at a sampling rate (convert.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "peq/peq.h"

namespace peq_settings {

// Where a value came from: a text position (line and column from 1) or a
// JSON path such as /groups/0/bands/2/q.
struct Location {
    std::string file;
    int line = 0;
    int column = 0;
    std::string json_path;

    std::string str() const;
};

struct Diagnostic {
    Location where;
    std::string message;

    // A diagnostic about a file as a whole that names it in its message has
    // an empty location.
    std::string str() const {
        return where.file.empty() && where.json_path.empty() ? message
                                                             : where.str() + ": " + message;
    }
};

enum class BandType {
    peak = PEQ_BAND_PEAK,
    low_shelf = PEQ_BAND_LOW_SHELF,
    high_shelf = PEQ_BAND_HIGH_SHELF
};

const char *band_type_name(BandType type);  // "peak", "lowshelf", "highshelf"

inline constexpr double butterworth_q = 0.70710678118654752;  // 1 / sqrt 2

// A filter as the audio EQ cookbook (R. Bristow-Johnson) defines it, the
// definition of Equalizer APO, AutoEQ, REW, sox, ffmpeg and CamillaDSP.
struct CookbookFilter {
    enum class Width { q, bandwidth_oct, slope };
    BandType type = BandType::peak;
    double freq_hz = 1000.0;  // a peak's centre, a shelf's midpoint (half its gain in dB)
    double gain_db = 0.0;
    Width width = Width::q;
    // Q; bandwidth in octaves; or shelf slope S (1, "12dB", is the steepest
    // shelf without overshoot and equals Q 1/sqrt 2).
    double width_value = butterworth_q;
};

// A target response in dB over frequency (an Equalizer APO GraphicEQ line,
// a CSV or REW text), frequencies rising.
struct TargetCurve {
    std::vector<double> freq_hz, gain_db;
    // dB at f, interpolated linearly over log frequency, held beyond the ends.
    double at(double f) const;
};

struct Band {
    BandType type = BandType::peak;
    double freq_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.7;
    Location where;
    // The source's definition, when the file gives one: the values above are
    // then the record values fitted to it, and residual_db the largest dB
    // difference of the record's coefficient words from it.
    std::optional<CookbookFilter> cookbook;
    double residual_db = -1.0;
    std::string written;  // the filter as the file wrote it, for reports
};

struct Group {
    std::string name;
    std::vector<Band> bands;
    Location where;
    // A group given by a target curve (with any cookbook filters on top): its
    // bands are fitted to target + filters at the conversion's rate.
    std::optional<TargetCurve> target;
    std::vector<CookbookFilter> target_filters;
    // Largest and RMS dB difference of the whole group from its source
    // (cookbook chain or target); negative when there is nothing to compare.
    double residual_db = -1.0, rms_db = -1.0;
};

// Limits of the values the readers accept; those of the library itself come
// from peq/peq_limits.h.
namespace limits {
// The sampling rates the tool and the readers take, in Hz.
inline constexpr int min_sample_rate = 1000;
inline constexpr int max_sample_rate = 768000;
inline constexpr double min_freq_hz = 1.0;
// Half the highest sampling rate: any band above it is out of range
// whatever the stream.
inline constexpr double max_freq_hz = max_sample_rate / 2.0;
inline constexpr double min_q = 0.05;  // rounds to 0.1, the smallest Q a record holds
inline constexpr double max_q = 100.0;
inline constexpr double min_gain_db = -60.0;
// Above these boosts a coefficient word of the design can saturate.
inline constexpr double max_peak_gain_db = PEQ_MAX_PEAK_GAIN / 10.0;
inline constexpr double max_shelf_gain_db = PEQ_MAX_SHELF_GAIN / 10.0;
// The library clamps the master gain to this range (then applies it the
// headroom lower); the readers take any value up to master_gain_abs_db.
inline constexpr double master_gain_low_db = PEQ_MASTER_GAIN_MIN / 10.0;
inline constexpr double master_gain_high_db = PEQ_MASTER_GAIN_MAX / 10.0;
inline constexpr double master_gain_headroom_db = PEQ_MASTER_GAIN_HEADROOM / 10.0;
inline constexpr double master_gain_abs_db = 100.0;
inline constexpr int max_updates_low = PEQ_MAX_UPDATES_ALL;  // the whole sweep on one frame
inline constexpr int max_updates_high = PEQ_MAX_UPDATES_MAX;
// A target curve's points (and several curves summed) lie within +-60 dB.
inline constexpr double max_target_db = 60.0;
// The largest error of a fitted shape accepted unless the user raises it:
// a shelf of another slope or Q than the library's S 1, and a target curve
// fitted with at most 10 bands.
inline constexpr double default_shelf_error_db = 0.5;
inline constexpr double default_target_error_db = 3.0;
// The largest limit the user may give.
inline constexpr double max_error_limit_db = 60.0;
}  // namespace limits

// "+6.0 dB", "-3.5 dB"
std::string format_db(double db);

// Lists of problems are said up to this many entries, then counted, so that
// a file of 200,000 bad entries gives a screenful, not megabytes.
inline constexpr size_t listed_at_most = 20;
// The first listed_at_most items, each after `lead`, and then
// lead + "... and N more <what>" for the rest.
std::string bounded_list(const std::vector<std::string> &items, const std::string &lead,
                         const std::string &what);
std::vector<std::string> diagnostic_lines(const std::vector<Diagnostic> &list);
// "FILE has 2 problems:" and the bounded list, one per line: how a settings
// file that cannot be used is reported. `what` names it.
std::string problems_text(const std::vector<Diagnostic> &errors, const std::string &what);
// The problems of settings for one stream (its rate, its channels): the one
// problem, or "2 problems with the settings:" and every one of them.
std::string stream_problems_text(const std::vector<Diagnostic> &errors);
// "-14.0 to +1.0 dB": the range the library clamps the master gain to.
std::string master_gain_range_text();

// What is wrong with a max_updates value, or "" when the library takes it:
// -1, or 1 to 80 (0 would never finish a regeneration sweep); the host
// kit's rule (peq_host_max_updates_problem).
std::string max_updates_problem(long long value);

// "1000 to 768000 Hz": the sampling rates of limits, for messages.
std::string sample_rate_range_text();
// What is wrong with the sampling rate of a stream or a file, or "" when it
// lies within limits (the same rule whatever the settings).
std::string sample_rate_problem(long long rate);

// The whole number a JSON value holds when it is one from lo to hi; nothing
// for fractions, other types and integers beyond that range (an unsigned
// 18446744073709551615 is not -1).
std::optional<long long> json_integer(const nlohmann::json &value, long long lo, long long hi);

double max_gain_db(BandType type);

struct Settings {
    std::string source;  // file name or "command line"
    int scene = 0;       // 1..22 selects a preset; 0 the groups below
    std::vector<Group> groups;
    // Group index of channel c (0-based); channels beyond the list use group 0.
    std::vector<int> channel_group;
    // Enabled (filtered) channels, 0-based; none given means every channel.
    std::optional<std::vector<int>> channels;
    double master_gain_db = 0.0;
    // An import's master gain is the preamp of the program the file comes
    // from: the level its user hears, which the tool delivers by default.
    // A config's is the record's value, which the device's gain stage
    // applies below its headroom.
    bool master_gain_is_preamp = false;
    // The highest channel (from 1) an import's Channel lines name, at least 1
    // when it has any; 0 otherwise. Channels beyond still run a group.
    int channels_named = 0;
    bool zero_phase = false;
    int max_updates = PEQ_DEFAULT_MAX_UPDATES;
    Location scene_where, master_gain_where, channels_where;
    // The sampling rate the source definitions were last fitted at; 0 when
    // no band has one.
    int converted_rate = 0;
    // The largest error accepted where a shape is fitted (limits below);
    // the user may raise it (--max-error). Kept for every later conversion.
    std::optional<double> max_error_db;

    double shelf_error_limit_db() const;
    double target_error_limit_db() const;

    int band_total() const;
    bool has_source_definitions() const;  // cookbook bands or target groups
};

struct Result {
    Settings settings;
    std::vector<Diagnostic> errors;
    std::vector<Diagnostic> warnings;
    std::vector<Diagnostic> notes;  // lines ignored on purpose, fit reports

    bool ok() const { return errors.empty(); }
};

// The sampling rate the readers fit source definitions at when the caller
// names none; a stream of another rate converts again (convert.hpp).
inline constexpr int default_conversion_rate = PEQ_DEFAULT_SAMPLE_RATE;

// Readers. `file` names the source in diagnostics; Include lines of an
// import are read relative to it.
// `max_error_db` raises (or lowers) the fit limits of Settings::max_error_db.
Result read_config(std::string_view text, const std::string &file,
                   int rate = default_conversion_rate, std::optional<double> max_error_db = {});
// A config given as an already parsed JSON value (a script's inline config);
// `path` is the JSON path of the value, used as the prefix of diagnostics.
Result read_config_value(const nlohmann::json &value, const std::string &file,
                         const std::string &path, int rate = default_conversion_rate,
                         std::optional<double> max_error_db = {});
// Equalizer APO, AutoEQ and REW text.
Result read_import(std::string_view text, const std::string &file,
                   int rate = default_conversion_rate, std::optional<double> max_error_db = {});
// CamillaDSP YAML: the Biquad and Gain filters its pipeline runs.
Result read_camilladsp(std::string_view text, const std::string &file,
                       int rate = default_conversion_rate, std::optional<double> max_error_db = {});
// The same from YAML another parser read (the page's script, in the build
// without yaml-cpp), as JSON: {"document": the YAML as JSON, scalars as
// their text, maps as objects in the file's order}, or, where the YAML did
// not parse, {"error": {"message": ..., "line": ..., "column": ...}} (from
// 1; 0 or absent when not known), or {"error": {"limit": "nodes"}} (or
// "depth") where the parser stopped at the bounds below. Diagnostics are
// those of read_camilladsp, without lines and columns.
Result read_camilladsp_json(std::string_view json, const std::string &file,
                            int rate = default_conversion_rate,
                            std::optional<double> max_error_db = {});
// A CamillaDSP document is read up to these bounds, whichever parser made
// it: aliases can make a short text a huge (or endless) tree. A
// configuration nests a handful of levels; yaml-cpp stops near 500.
inline constexpr size_t max_camilla_document_nodes = size_t{1} << 18;
inline constexpr int max_camilla_document_depth = 400;

// Reads FILE as a config or an import; `automatic` takes JSON for a .json
// name or a leading '{'. An import is CamillaDSP YAML for a .yml or .yaml
// name or a top-level "filters:" or "pipeline:" key, Equalizer APO text
// otherwise. A file that cannot be read is an error of the result.
enum class FileKind { automatic, config, import };
Result read_settings_file(const std::string &path, FileKind kind = FileKind::automatic,
                          int rate = default_conversion_rate,
                          std::optional<double> max_error_db = {});
bool looks_like_config(const std::string &path, std::string_view text);
bool looks_like_camilladsp(const std::string &path, std::string_view text);

// Settings files are small: a regular file of at most this size.
inline constexpr size_t max_settings_file_bytes = size_t{1} << 20;
// Reads a settings file (config, import, script, target) whole. Refuses
// directories, devices, FIFOs and files above 1 MiB, each with a message
// naming the file; returns the problem or nothing.
std::optional<Diagnostic> read_settings_text(const std::string &path, std::string &text);

// Text for a file or a drawing that must be UTF-8 (a comment naming a file,
// a plot's label): file names are bytes, so each byte of an invalid
// sequence becomes U+FFFD, and control characters (a newline in a name)
// become U+FFFD too, so that the text stays on its line.
std::string printable_utf8(std::string_view text);
// Parses JSON text: syntax errors, numbers out of the double range (1e999)
// and a key given twice in one object are an error naming the file, line
// and column (for a duplicate, of both keys).
std::optional<Diagnostic> parse_json_text(std::string_view text, const std::string &file,
                                          nlohmann::json &out);

// Checks that need the stream: band frequencies below half the sampling
// rate, enabled channels present in the audio.
void check_stream(const Settings &settings, int sample_rate, int channel_count,
                  std::vector<Diagnostic> &errors);

// How custom band gains reach the record in zero-phase mode. The library
// runs every band twice there and halves the gains only on entering the
// mode, which a custom frame's reload undoes; `delivered` therefore sends
// half of each custom gain (to the record's 0.1 dB) so that the response is
// the one configured, as with scenes. `as_written` keeps the record, the
// device's own stream.
enum class ZeroPhaseGains { as_written, delivered };

// The frame record of the settings for a stream of `channel_count`
// channels: the settings words of peq_frame_params filled in (scene or
// groups, group map, channel mask, master gain, zero-phase mode,
// max_updates), everything else 0 for the host to fill (buffers, frame
// length, sample format, rate, volumes). Values are rounded to the record's
// units (0.1 Hz, 0.1 dB, tenths of Q); groups without bands move behind
// those with bands, because the library counts the groups in use from the
// front.
peq_frame_params to_record(const Settings &settings, int channel_count,
                           ZeroPhaseGains gains = ZeroPhaseGains::as_written);
// Beside the record: the settings group (index into Settings::groups) that
// each group of the record holds, in the record's order.
std::vector<int> groups_in_record(const Settings &settings);
// The groups the record runs on a stream of `channel_count` channels: each
// slot with bands and the enabled channels it filters (0-based); a scene is
// one group with its bands. Disabled channels are left out.
struct RecordGroup {
    int slot = 0;
    std::vector<int> channels;
    std::vector<peq_band> bands;
};
std::vector<RecordGroup> record_groups(const Settings &settings, int channel_count,
                                       ZeroPhaseGains gains = ZeroPhaseGains::as_written);
// The channels the settings name: an import's Channel lines, a config's
// channel_groups and channels lists (at least 1).
int channels_named(const Settings &settings);
// The record gain `delivered` sends for a custom band's gain in zero-phase
// mode: half of it, to 0.1 dB, halves away from zero (peq_host.h).
int32_t zero_phase_record_gain(int32_t record_gain);
// Warnings for custom bands whose halved gain, rounded to 0.1 dB, moves the
// delivered gain by 0.05 dB or more (nothing unless zero-phase custom).
std::vector<Diagnostic> zero_phase_gain_warnings(const Settings &settings);

// Record units.
int32_t to_tenths(double value);
peq_band to_record_band(const Band &band);

// Master gain as the library applies it: the record value clamped to
// PEQ_MASTER_GAIN_MIN..MAX, lowered by PEQ_MASTER_GAIN_HEADROOM, in the
// 0.5 dB steps of the gain table.
// Returns the index into CONVERTDB2DCTABLE.
int master_gain_table_index(int32_t record_master_gain);
// The level in dB the gain stage applies for a record's master gain.
double master_gain_applied_db(int32_t record_master_gain);

}  // namespace peq_settings
