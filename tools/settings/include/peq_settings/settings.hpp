// The settings a user gives the equalizer, in user units (Hz, dB, Q), with
// where each value came from, and their conversion to the frame record.
//
// Two readers fill the model: the JSON config (read_config) and the text
// format of Equalizer APO, AutoEQ and REW (read_import). Both collect every
// problem they find instead of stopping at the first, so that `peq check`
// can explain a file in one go.
#pragma once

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

    std::string str() const { return where.str() + ": " + message; }
};

enum class BandType { peak = PEQ_BAND_PEAK, low_shelf = PEQ_BAND_LOW_SHELF, high_shelf = PEQ_BAND_HIGH_SHELF };

const char *band_type_name(BandType type);  // "peak", "lowshelf", "highshelf"

struct Band {
    BandType type = BandType::peak;
    double freq_hz = 1000.0;
    double gain_db = 0.0;
    double q = 0.7;
    Location where;
};

struct Group {
    std::string name;
    std::vector<Band> bands;
    Location where;
};

// Limits of the values the readers accept.
namespace limits {
inline constexpr double min_freq_hz = 1.0;
inline constexpr double min_q = 0.05;  // rounds to 0.1, the smallest Q a record holds
inline constexpr double max_q = 100.0;
inline constexpr double min_gain_db = -60.0;
// Above these boosts a coefficient word of the design can saturate: a peak's
// b0/b2 for gains above 12 dB (V reaches 4), a shelf's b1 above 24 dB.
inline constexpr double max_peak_gain_db = 12.0;
inline constexpr double max_shelf_gain_db = 24.0;
// The library clamps the master gain to this range (then 6 dB lower).
inline constexpr double master_gain_low_db = -14.0;
inline constexpr double master_gain_high_db = 1.0;
inline constexpr double master_gain_abs_db = 100.0;
inline constexpr int max_updates_low = -1;  // -1: the whole sweep on one frame
inline constexpr int max_updates_high = PEQ_MAX_GROUPS * PEQ_MAX_BANDS;
}  // namespace limits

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
    bool zero_phase = false;
    int max_updates = 4;
    Location scene_where, master_gain_where, channels_where;

    int band_total() const;
};

struct Result {
    Settings settings;
    std::vector<Diagnostic> errors;
    std::vector<Diagnostic> warnings;

    bool ok() const { return errors.empty(); }
};

// Readers. `file` names the source in diagnostics.
Result read_config(std::string_view text, const std::string &file);
// A config given as an already parsed JSON value (a script's inline config);
// `path` is the JSON path of the value, used as the prefix of diagnostics.
Result read_config_value(const nlohmann::json &value, const std::string &file,
                         const std::string &path);
Result read_import(std::string_view text, const std::string &file);

// Reads FILE as a config or an import text; `automatic` takes JSON for a
// .json name or a leading '{'. A file that cannot be read is an error of
// the result.
enum class FileKind { automatic, config, import };
Result read_settings_file(const std::string &path, FileKind kind = FileKind::automatic);
bool looks_like_config(const std::string &path, std::string_view text);

// Checks that need the stream: band frequencies below half the sampling
// rate, enabled channels present in the audio.
void check_stream(const Settings &settings, int sample_rate, int channel_count,
                  std::vector<Diagnostic> &errors);

// Record conversion. Values are rounded to the record's units (0.1 Hz,
// 0.1 dB, tenths of Q); groups without bands move behind those with bands,
// because the library counts the groups in use from the front.
struct RecordSettings {
    int32_t scene_select = 0;
    int32_t group_map = 0;
    int32_t channel_mask = 0;
    int32_t band_count[PEQ_MAX_GROUPS] = {};
    peq_band bands[PEQ_MAX_GROUPS][PEQ_MAX_BANDS] = {};
    int32_t master_gain = 0;
    int32_t zero_phase = 0;
    int32_t max_updates = 4;
};

RecordSettings to_record(const Settings &settings, int channel_count);

// Writes the settings words of a frame record; buffers, frame length,
// format and volumes are the host's.
void apply_to_params(const RecordSettings &record, peq_frame_params &params);

// Record units.
int32_t to_tenths(double value);
peq_band to_record_band(const Band &band);

// Master gain as the library applies it: the record value clamped to
// -140..10, lowered by 60 (6 dB), in the 0.5 dB steps of the gain table.
// Returns the index into CONVERTDB2DCTABLE.
int master_gain_table_index(int32_t record_master_gain);

}  // namespace peq_settings
