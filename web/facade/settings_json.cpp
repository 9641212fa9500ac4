/*
 * Turns a settings object into the JSON its caller hands on: a config of its values in tenths, and
 * beside it the origin of each band and the reader's messages. The config and the origins walk
 * groups and bands in the same order, so a band's origin is found by its two indexes and not by a
 * key; keep both walks alike.
 */
#include "settings_json.hpp"

#include <cmath>

namespace peq_web {

namespace {

// Record units (tenths) printed exactly: 1330.0 Hz, 2.4 dB, Q 1.4.
double tenths(double v) {
    // The divisor is a double, so the fraction survives: 14 tenths give 1.4.
    return peq_settings::to_tenths(v) / 10.0;
}

}  // namespace

nlohmann::json config_of(const peq_settings::Settings &s) {
    nlohmann::json j = nlohmann::json::object();
    // A scene takes the place of the bands: groups and channel_groups are then left out.
    if (s.scene) {
        j["scene"] = s.scene;
    } else {
        auto groups = nlohmann::json::array();
        for (const auto &g : s.groups) {
            auto bands = nlohmann::json::array();
            for (const auto &b : g.bands)
                bands.push_back({{"type", peq_settings::band_type_name(b.type)},
                                 {"freq_hz", tenths(b.freq_hz)},
                                 {"gain_db", tenths(b.gain_db)},
                                 {"q", tenths(b.q)}});
            groups.push_back({{"name", g.name}, {"bands", bands}});
        }
        j["groups"] = groups;
        if (!s.channel_group.empty()) j["channel_groups"] = s.channel_group;
    }
    if (s.channels) {
        auto list = nlohmann::json::array();
        // Channels count from 0 in the settings and from 1 in the config: {0, 1} is written as [1,
        // 2].
        for (int c : *s.channels) list.push_back(c + 1);
        j["channels"] = list;
    }
    j["master_gain_db"] = tenths(s.master_gain_db);
    j["zero_phase"] = s.zero_phase;
    j["max_updates"] = s.max_updates;
    return j;
}

nlohmann::json diagnostics_json(const std::vector<peq_settings::Diagnostic> &list) {
    auto a = nlohmann::json::array();
    for (const auto &d : list)
        a.push_back({{"line", d.where.line},
                     {"json_path", d.where.json_path},
                     {"message", d.message},
                     {"text", d.str()}});
    return a;
}

nlohmann::json band_origins(const peq_settings::Settings &s) {
    auto groups = nlohmann::json::array();
    for (const auto &g : s.groups) {
        auto bands = nlohmann::json::array();
        for (const auto &b : g.bands)
            bands.push_back(
                {{"line", b.where.line}, {"residual_db", b.residual_db}, {"written", b.written}});
        groups.push_back(bands);
    }
    return groups;
}

}  // namespace peq_web
