// CamillaDSP configurations parsed elsewhere and handed over as JSON
// (read_camilladsp_json: the page's path, where a script parses the YAML)
// read as the YAML read with yaml-cpp: the same settings and the same
// messages apart from lines and columns (the JSON is written by hand here);
// numbers as yaml-cpp reads them; the document's bounds on both paths.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "peq_settings/export.hpp"
#include "peq_settings/settings.hpp"

namespace {

// Every diagnostic with the file's name, without line and column.
std::string unplaced(const peq_settings::Result &r) {
    std::string s;
    for (const auto *list : {&r.errors, &r.warnings, &r.notes})
        for (auto d : *list) {
            d.where.line = d.where.column = 0;
            s += d.str() + "\n";
        }
    return s;
}

// The settings as the tool exports them: bands, channels, master gain.
std::string exported(const peq_settings::Result &r) {
    return peq_settings::export_settings(r.settings, 48000, peq_settings::ExportFormat::camilladsp,
                                         peq_settings::export_channels(r.settings))
        .text;
}

struct Pair {
    const char *yaml, *json;
};

// CamillaDSP 3's channel lists, version 2's one channel per step, a Gain in
// dB and a linear one, a bypassed step, an unused filter; and files with
// faults in the filters and the pipeline.
const Pair pairs[] = {
    {"filters:\n  vol: {type: Gain, parameters: {gain: -4.5, scale: dB}}\n"
     "  bass: {type: Biquad, parameters: {type: Lowshelf, freq: 105, gain: 5.5, slope: 12}}\n"
     "  mid: {type: Biquad, parameters: {type: Peaking, freq: 3000, gain: -3.5, bandwidth: "
     "0.8}}\n"
     "  delay: {type: Delay, parameters: {delay: 2.5, unit: ms}}\n"
     "pipeline:\n  - type: Filter\n    channels: [0, 1]\n    names: [vol, bass]\n"
     "  - type: Filter\n    channels: [1]\n    names: [mid]\n"
     "  - type: Filter\n    bypassed: true\n    names: [delay]\n",
     R"({"document": {"filters": {
       "vol": {"type": "Gain", "parameters": {"gain": "-4.5", "scale": "dB"}},
       "bass": {"type": "Biquad", "parameters": {"type": "Lowshelf", "freq": "105", "gain": "5.5", "slope": "12"}},
       "mid": {"type": "Biquad", "parameters": {"type": "Peaking", "freq": "3000", "gain": "-3.5", "bandwidth": "0.8"}},
       "delay": {"type": "Delay", "parameters": {"delay": "2.5", "unit": "ms"}}},
     "pipeline": [
       {"type": "Filter", "channels": ["0", "1"], "names": ["vol", "bass"]},
       {"type": "Filter", "channels": ["1"], "names": ["mid"]},
       {"type": "Filter", "bypassed": "true", "names": ["delay"]}]}})"},
    {"filters:\n  g: {type: Gain, parameters: {gain: 0.5, scale: linear}}\n"
     "  p: {type: Biquad, parameters: {type: Peaking, freq: 180, gain: -3.2, q: 0.61}}\n"
     "pipeline:\n  - {type: Filter, channel: 0, names: [g, p]}\n"
     "  - {type: Filter, channel: 1, names: [g]}\n",
     // JSON's own numbers are taken as their text.
     R"({"document": {"filters": {
       "g": {"type": "Gain", "parameters": {"gain": 0.5, "scale": "linear"}},
       "p": {"type": "Biquad", "parameters": {"type": "Peaking", "freq": 180, "gain": -3.2, "q": 0.61}}},
     "pipeline": [{"type": "Filter", "channel": 0, "names": ["g", "p"]},
                  {"type": "Filter", "channel": 1, "names": ["g"]}]}})"},
    {"filters:\n  lp: {type: Biquad, parameters: {type: Lowpass, freq: 80, q: 0.7}}\n"
     "  p: {type: Biquad, parameters: {type: Peaking, freq: high, gain: ~, q: 1}}\n"
     "  s: {type: Gain, parameters: {gain: -3, scale: }}\n"
     "pipeline:\n  - {type: Mixer, name: m}\n  - {type: Filter, channels: [8], names: [lp]}\n"
     "  - {type: Filter, names: [p, s, q]}\n",
     R"({"document": {"filters": {
       "lp": {"type": "Biquad", "parameters": {"type": "Lowpass", "freq": "80", "q": "0.7"}},
       "p": {"type": "Biquad", "parameters": {"type": "Peaking", "freq": "high", "gain": null, "q": "1"}},
       "s": {"type": "Gain", "parameters": {"gain": "-3", "scale": null}}},
     "pipeline": [{"type": "Mixer", "name": "m"}, {"type": "Filter", "channels": ["8"], "names": ["lp"]},
                  {"type": "Filter", "names": ["p", "s", "q"]}]}})"},
    {"- filters\n", R"({"document": ["filters"]})"},
    {"", R"({"document": null})"},
};

TEST(CamillaJson, ReadsAsTheYamlDoes) {
    for (const Pair &p : pairs) {
        SCOPED_TRACE(p.yaml);
        const auto a = peq_settings::read_camilladsp(p.yaml, "eq.yml");
        const auto b = peq_settings::read_camilladsp_json(p.json, "eq.yml");
        EXPECT_EQ(unplaced(a), unplaced(b));
        ASSERT_EQ(a.ok(), b.ok());
        if (a.ok()) {
            EXPECT_EQ(exported(a), exported(b));
        }
    }
    // The first is read as CamillaDSP runs it: channel 2 has the peak too,
    // the others are left alone; the bypassed step's Delay is not read.
    const auto r = peq_settings::read_camilladsp_json(pairs[0].json, "eq.yml");
    ASSERT_TRUE(r.ok()) << unplaced(r);
    EXPECT_DOUBLE_EQ(r.settings.master_gain_db, -4.5);
    ASSERT_EQ(r.settings.groups.size(), 3u);
    EXPECT_EQ(r.settings.groups[0].bands.size(), 1u);
    EXPECT_EQ(r.settings.groups[1].bands.size(), 2u);
    EXPECT_EQ(r.settings.groups[2].bands.size(), 0u);
    EXPECT_EQ(*r.settings.channels, (std::vector<int>{0, 1}));
}

// A Gain's text against yaml-cpp's reading of it (a finite double or
// nothing), on both paths; the channel numbers against its int.
TEST(CamillaJson, NumbersAreReadAsYamlCppReadsThem) {
    const char *texts[] = {"3",      "-2.5", "+3",    ".5", "1.",  "1.e1", "1e1",  "1E-1",
                           "1e-400", "0x10", "1e400", " 3", "3 ",  "3\t",  ".inf", "-.inf",
                           ".nan",   "1,5",  "1e",    "e3", ".",   "",     "1_0",  "0b1",
                           "3dB",    "-",    "+-3",   "07", "0.0", "-0"};
    for (const char *t : texts) {
        SCOPED_TRACE(std::string("\"") + t + "\"");
        double expected = 0;
        const bool number =
            YAML::convert<double>::decode(YAML::Node(t), expected) && std::isfinite(expected);
        const std::string yaml =
            std::string("filters:\n  g: {type: Gain, parameters: {gain: '") + t + "'}}\n";
        const std::string json =
            std::string(
                R"({"document": {"filters": {"g": {"type": "Gain", "parameters": {"gain": )") +
            nlohmann::json(t).dump() + "}}}}}";
        for (const auto &r : {peq_settings::read_camilladsp(yaml, "eq.yml"),
                              peq_settings::read_camilladsp_json(json, "eq.yml")}) {
            EXPECT_EQ(unplaced(r).find("is not a number") == std::string::npos, number)
                << unplaced(r);
            if (number) {
                EXPECT_EQ(r.settings.master_gain_db, expected);
            }
        }
    }
    const char *channels[] = {"0",  "1",   "07",  "0x1", "0X7", "+1",         "-0",
                              "08", "0x",  "1.0", " 1",  "1 ",  "9999999999", "-1",
                              "8",  "0b1", "1e0", "",    "x"};
    for (const char *t : channels) {
        SCOPED_TRACE(std::string("\"") + t + "\"");
        int c = -1;
        const bool accepted = YAML::convert<int>::decode(YAML::Node(t), c) && c >= 0 && c < 8;
        const std::string yaml =
            std::string(
                "filters:\n  g: {type: Gain, parameters: {gain: -1}}\npipeline:\n"
                "  - {type: Filter, channels: ['") +
            t + "'], names: [g]}\n";
        const std::string json =
            std::string(
                R"({"document": {"filters": {"g": {"type": "Gain", "parameters": {"gain": "-1"}}},)"
                R"("pipeline": [{"type": "Filter", "names": ["g"], "channels": [)") +
            nlohmann::json(t).dump() + "]}]}}";
        for (const auto &r : {peq_settings::read_camilladsp(yaml, "eq.yml"),
                              peq_settings::read_camilladsp_json(json, "eq.yml")}) {
            ASSERT_EQ(r.ok(), accepted) << unplaced(r);
            if (accepted) {
                EXPECT_EQ(*r.settings.channels, std::vector<int>{c});
            }
        }
    }
}

std::string nested(int levels, const char *open, const char *close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    for (int i = 0; i < levels; ++i) s += close;
    return s;
}

std::string first_error(const peq_settings::Result &r) {
    return r.errors.empty() ? std::string("(none)") : r.errors.front().str();
}

// Texts beyond what a configuration is: too deep (yaml-cpp itself stops
// near 500 levels), aliases that expand without end, a key given twice
// (yaml-cpp would keep both and use one), a parser's error, a JSON that is
// no parsed document; and the file's order of keys JSON objects keep.
TEST(CamillaJson, BoundsAndParseErrorsOnBothPaths) {
    const std::string deep = nested(450, "[", "]");
    EXPECT_EQ(first_error(peq_settings::read_camilladsp("filters: " + deep, "eq.yml")),
              "eq.yml: invalid YAML: nested too deeply for a configuration");
    EXPECT_EQ(first_error(peq_settings::read_camilladsp_json(
                  R"({"document": {"filters": )" + deep + "}}", "eq.yml")),
              "eq.yml: invalid YAML: nested too deeply for a configuration");
    EXPECT_EQ(first_error(peq_settings::read_camilladsp("filters: &a\n  x: *a\n", "eq.yml")),
              "eq.yml: invalid YAML: nested too deeply for a configuration");
    std::string bomb = "a0: &a0 [x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 8; ++i) {
        const std::string p = "*a" + std::to_string(i - 1);
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + p + ", " + p + ", " +
                p + ", " + p + ", " + p + ", " + p + ", " + p + ", " + p + "]\n";
    }
    const std::string large =
        "eq.yml: invalid YAML: more nodes than a configuration has (aliases "
        "expanded)";
    EXPECT_EQ(first_error(peq_settings::read_camilladsp(bomb + "filters: {}\n", "eq.yml")), large);
    EXPECT_EQ(first_error(
                  peq_settings::read_camilladsp_json(R"({"error": {"limit": "nodes"}})", "eq.yml")),
              large);
    EXPECT_EQ(first_error(peq_settings::read_camilladsp(
                  "filters:\n  p: {type: Gain, parameters: {gain: -3}}\n"
                  "  p: {type: Gain, parameters: {gain: -3}}\n",
                  "eq.yml")),
              "eq.yml:3:3: invalid YAML: duplicated mapping key");
    EXPECT_EQ(
        first_error(peq_settings::read_camilladsp_json(
            R"({"error": {"message": "bad indentation of a mapping entry", "line": 3, "column": 7}})",
            "eq.yml")),
        "eq.yml:3:7: invalid YAML: bad indentation of a mapping entry");
    for (const char *not_a_document : {"", "[1]", "{\"filters\": {}}", "{\"document\": "})
        EXPECT_NE(first_error(peq_settings::read_camilladsp_json(not_a_document, "eq.yml"))
                      .find("eq.yml: invalid YAML: the parsed document is not"),
                  std::string::npos)
            << not_a_document;
    // Filters named by numbers run in the file's order.
    const auto r = peq_settings::read_camilladsp_json(
        R"({"document": {"filters": {
          "2": {"type": "Biquad", "parameters": {"type": "Peaking", "freq": "200", "gain": "3", "q": "1"}},
          "1": {"type": "Biquad", "parameters": {"type": "Peaking", "freq": "100", "gain": "3", "q": "1"}}}}})",
        "eq.yml");
    ASSERT_TRUE(r.ok()) << unplaced(r);
    ASSERT_EQ(r.settings.groups.at(0).bands.size(), 2u);
    EXPECT_NEAR(r.settings.groups[0].bands[0].cookbook->freq_hz, 200, 1e-9);
    EXPECT_NEAR(r.settings.groups[0].bands[1].cookbook->freq_hz, 100, 1e-9);
}

}  // namespace
