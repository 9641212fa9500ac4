// The level `peq process` delivers, set by --preamp: the settings' own
// preamp (an import's Preamp, the default for imports), the library's level
// (its gain stage as the device applies it: the master gain clamped, 6 dB
// of headroom, 0.5 dB steps; the default for scenes and configs), or an
// automatic preamp that brings the cascade's largest gain to 0 dB. The
// first and last are delivered exactly by one gain after the library that
// undoes the gain stage; --makeup goes on top of any of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "peq_settings/settings.hpp"

namespace peq_tool {

enum class Level { preamp, library, automatic };

inline constexpr const char *level_names = "file, auto or library";
// "file", "auto", "library"; UsageError naming --preamp otherwise.
Level level_from_name(const std::string &name);
// The name level_from_name takes.
const char *level_name(Level level);

// --makeup takes a gain in dB within +-makeup_limit_db, or "auto".
inline constexpr double makeup_limit_db = 40;

// The level and the makeup asked for; the level's default comes with the
// settings (default_level).
struct LevelRequest {
    std::optional<Level> level;
    std::optional<double> makeup_db;
};
// --preamp and --makeup as given (nullopt where not given): "auto" makeup
// delivers the settings' level (it is --preamp file, and cannot go with
// --preamp library); with as_device neither is taken, nor --dither tpdf
// (`dither`). UsageError otherwise.
LevelRequest level_request(const std::optional<std::string> &preamp,
                           const std::optional<std::string> &makeup, bool as_device, bool dither);
// Imports deliver their preamp; scenes and configs the library's level.
Level default_level(const peq_settings::Settings &settings);

struct LevelPlan {
    Level level = Level::library;
    double preamp_db = 0;   // delivered (preamp, automatic)
    double library_db = 0;  // what the gain stage applies
    double makeup_db = 0;
    // The output stage's Q20 factor after the library; 0 leaves the
    // library's samples as they are.
    int32_t factor = 0;
    std::string text;       // "preamp -6.8 dB as the file says"
    std::string clip_hint;  // what to do about samples clipped after the library
};

// The plan for a stream of `channels` at `rate`; an automatic preamp
// becomes the settings' master gain, so that the library's gain stage
// takes most of the cut. Failure when the gain after the library would
// pass the output stage's range.
LevelPlan plan_level(peq_settings::Settings &settings, Level level, std::optional<double> makeup_db,
                     int rate, int channels);

}  // namespace peq_tool
