/*
 * Works out the level a processed stream is delivered at and the gain that reaches it.
 * level_request checks the option texts before any settings are needed and leaves the level empty
 * when none was asked for; default_level supplies one from the settings. plan_level combines the
 * level, the makeup and the library's gain stage into a LevelPlan, whose Q20 factor is meant for
 * the output stage. For the automatic level it also rewrites the settings' master gain, so the
 * library's record has to be made from the settings after that call.
 */
#include "level_plan.hpp"

#include <cmath>
#include <limits>

#include "errors.hpp"
#include "instance.hpp"
#include "number_text.hpp"
#include "output_stage.hpp"
#include "peq_settings/levels.hpp"

namespace peq_tool {

Level level_from_name(const std::string &name) {
    if (name == "file") return Level::preamp;
    if (name == "auto") return Level::automatic;
    if (name == "library") return Level::library;
    throw UsageError("--preamp: '" + name + "' is not a level; give " + level_names);
}

const char *level_name(Level level) {
    switch (level) {
        case Level::preamp:
            return "file";
        case Level::automatic:
            return "auto";
        case Level::library:
            break;
    }
    return "library";
}

LevelRequest level_request(const std::optional<std::string> &preamp,
                           const std::optional<std::string> &makeup, bool as_device, bool dither) {
    LevelRequest r;
    if (preamp) r.level = level_from_name(*preamp);
    // An absent option compares unequal to the word, so without --makeup neither branch runs and
    // makeup_db stays empty, which plan_level tells apart from a given 0.
    if (makeup == "auto") {
        if (r.level && *r.level == Level::library)
            throw UsageError(
                "--makeup auto delivers the settings' level (it is --preamp file): it cannot go "
                "with --preamp library");
        if (!r.level) r.level = Level::preamp;
    } else if (makeup) {
        r.makeup_db = parse_finite("--makeup", *makeup, -makeup_limit_db, makeup_limit_db,
                                   "'auto' or a gain in dB");
    }
    if (as_device && (dither || makeup || r.level))
        throw UsageError(
            "--as-device writes the library's samples unchanged, at the device's level: it takes "
            "no --makeup, no --preamp and no --dither tpdf");
    return r;
}

Level default_level(const peq_settings::Settings &s) {
    return s.master_gain_is_preamp ? Level::preamp : Level::library;
}

namespace {

// The file's value as written ("-6.8 dB", "-12.49 dB"); computed levels to
// a hundredth.
std::string db_text(double db, bool as_written) {
    const std::string t =
        peq_settings::preamp_text(as_written ? db : std::round(db * 100) / 100, as_written ? 1 : 2);
    // The plus sign needs a non-zero digit in the text as well: 0.004 is positive but rounds to a
    // text of zeros, which stays unsigned.
    return (t.find_first_not_of("-0.") != std::string::npos && db > 0 ? "+" : "") + t + " dB";
}

// Whose value the delivered master gain is.
std::string says(const peq_settings::Settings &s) {
    // An override of the settings' own (--master-gain, or the Python
    // module's master_gain=) is named as such; it has no line in a file.
    const auto &w = s.master_gain_where;
    if (w.line == 0 && w.json_path.empty() && !w.file.empty()) return "as " + w.file + " says";
    if (s.master_gain_is_preamp) return "as the file says";
    return s.scene ? "as set" : "as the settings say";
}

}  // namespace

LevelPlan plan_level(peq_settings::Settings &s, Level level, std::optional<double> makeup_db,
                     int rate, int channels) {
    LevelPlan p;
    p.level = level;
    p.makeup_db = makeup_db.value_or(0);
    if (level == Level::automatic) {
        // This has to come before the record is derived, since library_db and the gain below both
        // start from the master gain in the settings.
        s.master_gain_db = peq_settings::automatic_preamp_db(s, rate, channels);
        s.master_gain_where = peq_settings::Location{"--preamp auto", 0, 0, {}};
    }
    const int32_t record = peq_settings::to_tenths(s.master_gain_db);
    p.library_db = master_gain_applied_db(record);
    double gain = std::pow(10.0, p.makeup_db / 20.0);  // after the library
    switch (level) {
        case Level::library:
            p.text = "the library's (gain stage " + db_text(p.library_db, false) + ")";
            p.clip_hint = makeup_db ? "; lower --makeup" : "";
            break;
        case Level::preamp:
            p.preamp_db = s.master_gain_db;
            p.text = std::string(s.master_gain_is_preamp ? "preamp " : "master gain ") +
                     db_text(p.preamp_db, true) + " " + says(s);
            p.clip_hint = makeup_db
                              ? "; lower --makeup"
                              : "; the preamp leaves too little headroom for the filters' boosts: "
                                "--preamp auto sets it from the cascade's largest gain";
            break;
        case Level::automatic:
            p.preamp_db = s.master_gain_db;
            p.text = "automatic preamp " + db_text(p.preamp_db, false) +
                     " (the cascade's largest gain " + db_text(-p.preamp_db, false) + ")";
            p.clip_hint = makeup_db ? "; lower --makeup"
                                    : "; the filters' transients pass their steady-state peak: "
                                      "lower the level with --makeup -1";
            break;
    }
    // Dividing the wanted linear gain by the one the stage applies (its Q11 factor over 2048)
    // cancels the stage's clamp, headroom and steps. For a wanted -6 dB and a stage factor of 514,
    // about -12 dB, this is 0.501 * 2048 / 514, close to 2.0 or +6 dB.
    if (level != Level::library)
        gain *= std::pow(10.0, s.master_gain_db / 20.0) * 2048.0 / master_gain_factor(record);
    // Factor 0 tells the output stage to apply no gain. A given --makeup 0 goes on from here and
    // yields 2^20, which is unity.
    if (level == Level::library && !makeup_db) return p;
    const double q20 = std::round(gain * (1 << makeup_shift));
    // The largest int32_t over 2^20 is just under 2048, or about 66.2 dB.
    if (q20 > std::numeric_limits<int32_t>::max())
        throw Failure("the level asks for " + db_text(20 * std::log10(gain), false) +
                      " after the library, more than the output stage's +66 dB: lower the preamp "
                      "or --makeup");
    // A gain below 2^-21, about -126 dB, rounds to 0, which would mean no gain and leave the
    // samples at full level; the floor of 1 keeps it a cut.
    p.factor = static_cast<int32_t>(std::max(1.0, q20));
    return p;
}

}  // namespace peq_tool
