// An EasyEffects output preset: one equalizer in IIR mode whose bands use
// the "APO (DR)" filters, Equalizer APO's cookbook definitions, so that the
// cookbook values of the Equalizer APO export carry over unchanged. The
// preset is stereo: the left bands are channel 1's group, the right bands
// channel 2's, and split-channels is on where the two differ.
#include <nlohmann/json.hpp>

#include "export_formats.hpp"
#include "peq_settings/levels.hpp"

namespace peq_settings {

namespace {

const char *easyeffects_type(BandType t) {
    return t == BandType::peak ? "Bell" : t == BandType::low_shelf ? "Lo-shelf" : "Hi-shelf";
}

const std::vector<peq_band> *bands_of(const std::vector<RecordGroup> &groups, int channel) {
    for (const auto &g : groups)
        for (int c : g.channels)
            if (c == channel) return &g.bands;
    return nullptr;
}

nlohmann::ordered_json side(const std::vector<peq_band> *bands, int rate, size_t count) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (size_t k = 0; k < count; ++k) {
        nlohmann::ordered_json b;
        // A side with fewer bands than the other fills up with flat bells.
        CookbookFilter f;
        f.gain_db = 0.0;
        if (bands && k < bands->size()) f = printed((*bands)[k], rate);
        b["frequency"] = f.freq_hz;
        b["gain"] = f.gain_db;
        b["mode"] = "APO (DR)";
        b["mute"] = false;
        b["q"] = f.width_value;
        b["slope"] = "x1";
        b["solo"] = false;
        b["type"] = easyeffects_type(f.type);
        b["width"] = 4.0;
        j["band" + std::to_string(k)] = b;
    }
    return j;
}

}  // namespace

std::string easyeffects_text(const Settings &s, int rate, const std::vector<RecordGroup> &groups) {
    const auto *left = bands_of(groups, 0), *right = bands_of(groups, 1);
    const size_t count = std::max(left ? left->size() : 0, right ? right->size() : 0);
    nlohmann::ordered_json eq;
    eq["balance"] = 0.0;
    eq["bypass"] = false;
    // The preamp goes in as EasyEffects' input gain, as its APO import does.
    eq["input-gain"] = std::stod(preamp_text(s.master_gain_db, 2));
    eq["left"] = side(left, rate, std::max<size_t>(count, 1));
    eq["mode"] = "IIR";
    eq["num-bands"] = std::max<size_t>(count, 1);
    eq["output-gain"] = 0.0;
    eq["pitch-left"] = 0.0;
    eq["pitch-right"] = 0.0;
    eq["right"] = side(right, rate, std::max<size_t>(count, 1));
    eq["split-channels"] = left != right;
    nlohmann::ordered_json j;
    j["output"]["blocklist"] = nlohmann::json::array();
    j["output"]["equalizer#0"] = eq;
    j["output"]["plugins_order"] = {"equalizer#0"};
    return j.dump(4) + "\n";
}

}  // namespace peq_settings
