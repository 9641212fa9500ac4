// The desktop exports read back: EasyEffects presets through the cookbook's
// formulas, miniDSP biquads evaluated with miniDSP's signs, and the PipeWire
// drop-in's control values, each against the response of the library's
// coefficient words for the record's bands (computed in the test).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_settings/export.hpp"

namespace {

using peq::test::CookbookRef;
using peq_settings::ExportFormat;

// An AutoEQ-style file with its own bands for each side.
const char *left_right =
    "Preamp: -6.2 dB\n"
    "Channel: L\n"
    "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\n"
    "Filter 2: ON PK Fc 1000 Hz Gain -4.0 dB Q 1.41\n"
    "Filter 3: ON PK Fc 3000 Hz Gain 3.0 dB Q 2.0\n"
    "Channel: R\n"
    "Filter 1: ON PK Fc 250 Hz Gain -3.0 dB Q 1.0\n"
    "Filter 2: ON HSC Fc 8000 Hz Gain -2.5 dB Q 0.70\n";
// Has no Channel line, so one group serves both sides: the case where EasyEffects is not split and
// miniDSP gets a plain list.
const char *both =
    "Preamp: -3 dB\nFilter 1: ON PK Fc 60 Hz Gain 4 dB Q 0.9\nFilter 2: ON HSC Fc 6000 Hz Gain -6 "
    "dB Q 0.7\n";

// The record bands of channel c.
std::vector<peq_band> bands_of(const peq_settings::Settings &s, int c) {
    // The first group that holds channel c wins. A channel in no group gives an empty list, which
    // the tests then treat as a side without record bands.
    for (const auto &g : peq_settings::record_groups(s, 2))
        for (int ch : g.channels)
            if (ch == c) return g.bands;
    return {};
}

// Returns a value, so it cannot use ASSERT_TRUE, which needs a void function. A failed import is
// recorded by EXPECT_TRUE and the test goes on with whatever settings came back.
peq_settings::Settings read(const char *text, int fs) {
    auto r = peq_settings::read_import(text, "eq.txt", fs);
    EXPECT_TRUE(r.ok());
    return r.settings;
}

TEST(DesktopExport, EasyEffectsBandsFollowTheWords) {
    for (int fs : {44100, 48000, 96000})
        for (const char *text : {left_right, both}) {
            const auto s = read(text, fs);
            const auto e = peq_settings::export_settings(s, fs, ExportFormat::easyeffects, 2);
            SCOPED_TRACE(e.text);
            const auto eq = nlohmann::json::parse(e.text).at("output").at("equalizer#0");
            EXPECT_EQ(eq.at("mode"), "IIR");
            EXPECT_DOUBLE_EQ(eq.at("input-gain").get<double>(), s.master_gain_db);
            // Compares pointers, not characters, which works because the loop runs over these same
            // two pointers. Only left_right gives each side its own bands.
            EXPECT_EQ(eq.at("split-channels").get<bool>(), text == left_right);
            for (int c = 0; c < 2; ++c) {
                const auto record = bands_of(s, c);
                const auto &side = eq.at(c == 0 ? "left" : "right");
                // num-bands is one count for both sides, so it must reach the longer one. With
                // left_right it is at least 3 for the left side, and the right side, with 2 record
                // bands, is flat from band2 on.
                ASSERT_GE(eq.at("num-bands").get<size_t>(), record.size());
                for (size_t k = 0; k < eq.at("num-bands").get<size_t>(); ++k) {
                    const auto &b = side.at("band" + std::to_string(k));
                    EXPECT_EQ(b.at("mode"), "APO (DR)");
                    const std::string type = b.at("type");
                    // The type name picks the cookbook formula; a name other than the first two is
                    // evaluated as a high shelf.
                    const CookbookRef ref{type == "Bell"       ? CookbookRef::peak
                                          : type == "Lo-shelf" ? CookbookRef::low_shelf
                                                               : CookbookRef::high_shelf,
                                          b.at("frequency").get<double>(),
                                          b.at("gain").get<double>(), b.at("q").get<double>()};
                    for (double f : peq::test::judged_frequencies(fs, 600)) {
                        // A side with fewer bands is filled up with flat ones.
                        const double want =
                            k < record.size() ? peq::test::words_db(record[k], fs, f) : 0.0;
                        ASSERT_NEAR(peq::test::cookbook_db(ref, fs, f), want, 0.01)
                            << "channel " << c << " band " << k << " at " << f << " Hz";
                    }
                }
            }
        }
}

// miniDSP: y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2.
struct MiniDsp {
    // Stays empty for a plain list, which has no "# Channel:" header.
    std::string channel;
    // Held as b0, b1, b2, a0, a1, a2 with the cookbook's signs, ready for peq::test::eval, not
    // with the signs of the exported text.
    std::vector<peq::test::Coefs> sections;
};

std::vector<MiniDsp> minidsp_lists(const std::string &text) {
    // Starts with one unnamed entry, so that biquads of a plain list have somewhere to go before
    // any header is seen.
    std::vector<MiniDsp> out(1);
    std::istringstream in(text);
    std::map<std::string, double> v;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# Channel:", 0) == 0) {
            // The first header names the entry that is already there; a later one opens a new
            // entry. Without this test a two-channel text would give three lists, the first of
            // them empty.
            if (!out.back().sections.empty() || !out.back().channel.empty()) out.emplace_back();
            // 11 skips the ten characters of "# Channel:" and the space after them, leaving "1" or
            // "2".
            out.back().channel = line.substr(11);
            continue;
        }
        char name[8];
        double x;
        // At most two characters are taken before the '='. "b0=0.98," therefore gives b0, while
        // "biquad1," stops after its 'b', converts one item instead of two and is passed over. The
        // comma after a number is ignored.
        if (std::sscanf(line.c_str(), "%2[ab0-9]=%lf", name, &x) == 2) v[name] = x;
        // Five different names make a whole biquad, in whatever order they came. Clearing the map
        // keeps the next biquad from counting as complete at its first line.
        if (v.size() == 5) {
            // miniDSP adds the feedback terms where the cookbook form subtracts them, so a1 and a2
            // change sign here: a1=1.9 in the text becomes -1.9, beside an a0 of 1.
            out.back().sections.push_back({v["b0"], v["b1"], v["b2"], 1.0, -v["a1"], -v["a2"]});
            v.clear();
        }
    }
    return out;
}

TEST(DesktopExport, MiniDspBiquadsAreTheWords) {
    for (int fs : {48000, 96000}) {
        const auto s = read(left_right, fs);
        const auto e = peq_settings::export_settings(s, fs, ExportFormat::minidsp, 2);
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.text.rfind("biquad1,\nb0=", 0), std::string::npos)
            << "two channels: a list each";
        EXPECT_NE(e.text.find("# Channel: 1\nbiquad1,\nb0="), std::string::npos);
        EXPECT_EQ(e.text.back(), '\n');
        // The last character is the newline, so the one before it is where a trailing comma would
        // stand.
        EXPECT_NE(e.text[e.text.size() - 2], ',') << "no comma after the last coefficient";
        const auto lists = minidsp_lists(e.text);
        ASSERT_EQ(lists.size(), 2u);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(lists[static_cast<size_t>(c)].channel, std::to_string(c + 1));
            const auto record = bands_of(s, c);
            ASSERT_EQ(lists[static_cast<size_t>(c)].sections.size(), record.size());
            for (size_t k = 0; k < record.size(); ++k)
                for (double f : peq::test::judged_frequencies(fs, 600))
                    ASSERT_NEAR(peq::test::db(peq::test::eval(
                                    lists[static_cast<size_t>(c)].sections[k], fs, f)),
                                peq::test::words_db(record[k], fs, f), 0.01)
                        << "channel " << c + 1 << " biquad " << k + 1 << " at " << f << " Hz";
        }
        // Far tighter than the 0.01 dB allowed at each frequency above: the text carries the
        // coefficients themselves, with no cookbook values fitted in between.
        EXPECT_LT(e.residual_db, 1e-6);
        ASSERT_EQ(e.notes.size(), 1u) << "the preamp is the device's input gain";
        EXPECT_NE(e.notes[0].message.find("-6.20 dB"), std::string::npos);
    }
    // One group for both channels: a plain list.
    const auto one =
        peq_settings::export_settings(read(both, 48000), 48000, ExportFormat::minidsp, 2);
    EXPECT_EQ(one.text.rfind("biquad1,\nb0=", 0), 0u) << one.text;
    EXPECT_NE(one.text.find("\nbiquad2,\n"), std::string::npos);
}

// The number after `"SYMBOL" = ` in the control list of the node NAME.
double control(const std::string &text, const std::string &node, const std::string &symbol) {
    // The space after the name keeps peq_1 from matching a longer name that starts the same way.
    const auto at = text.find("name = " + node + " ");
    EXPECT_NE(at, std::string::npos) << node;
    // The control list closes with "} }". A symbol found beyond that belongs to a later node, so
    // it counts as missing here.
    const auto end = text.find("} }", at);
    const auto key = text.find("\"" + symbol + "\" = ", at);
    // NaN means the symbol is not set in this node. The check for unused bands relies on it, and a
    // number such as 0 could not be told from a written value.
    if (key == std::string::npos || key > end) return NAN;
    // The 5 is the two quotes around the symbol plus " = ". stod stops at the first character that
    // is not part of the number.
    return std::stod(text.substr(key + symbol.size() + 5));
}

TEST(DesktopExport, PipeWireRunsEachChannelsRecordBands) {
    const auto s = read(left_right, 48000);
    const auto e = peq_settings::export_settings(s, 48000, ExportFormat::pipewire, 2);
    SCOPED_TRACE(e.text);
    ASSERT_TRUE(e.errors.empty());
    for (int c = 0; c < 2; ++c) {
        const std::string node = "peq_" + std::to_string(c + 1);
        const auto record = bands_of(s, c);
        for (size_t k = 0; k < 10; ++k) {
            const std::string b = "band" + std::to_string(k + 1) + "_";
            // left_right gives 3 bands on the left and 2 on the right, so band4 and band3 are the
            // first that must have no type.
            if (k >= record.size()) {
                EXPECT_TRUE(std::isnan(control(e.text, node, b + "type")))
                    << "unused bands stay off";
                continue;
            }
            // The control numbers the types one higher than the record does.
            EXPECT_EQ(control(e.text, node, b + "type"), record[k].type + 1);
            // The record holds tenths as integers: a control of 1000 Hz stands for fc 10000, and
            // -4.0 dB for gain -40. Equality shows that nothing was lost in printing.
            EXPECT_DOUBLE_EQ(control(e.text, node, b + "freq") * 10, record[k].fc);
            EXPECT_DOUBLE_EQ(control(e.text, node, b + "gain") * 10, record[k].gain);
            if (record[k].type == PEQ_BAND_PEAK) {
                EXPECT_DOUBLE_EQ(control(e.text, node, b + "q") * 10, record[k].q);
            }
        }
        EXPECT_DOUBLE_EQ(control(e.text, node, "master_gain"), -6.2);
        EXPECT_EQ(control(e.text, node, "zero_phase"), 0);
        // The preamp after the gain stage's -12.0 dB step, whose table word
        // is floor(2048 x 10^(-12/20) + 0.5) = 514: 10^(-6.2/20) x 2048 / 514
        // in 2^-20 steps, entered twice at half of it.
        const double half = control(e.text, "level_" + std::to_string(c + 1), "Gain 1");
        EXPECT_DOUBLE_EQ(half, control(e.text, "level_" + std::to_string(c + 1), "Gain 2"));
        EXPECT_NEAR(2 * half, std::pow(10.0, -6.2 / 20) * 2048 / 514, 1e-6);
        // 1048576 is 2^20: scaled by it, the sum of both inputs must be a whole number of steps.
        EXPECT_DOUBLE_EQ(2 * half * 1048576, std::round(2 * half * 1048576));
    }
    EXPECT_NE(e.text.find("audio.position = [ FL FR ]"), std::string::npos);
    // The order of the inputs matches FL, FR above. Sound enters at the peq nodes and leaves from
    // the level nodes, so the correction gain comes after the equalizer.
    EXPECT_NE(e.text.find("inputs = [ \"peq_1:in_1\" \"peq_2:in_1\" ]"), std::string::npos);
    EXPECT_NE(e.text.find("outputs = [ \"level_1:Out\" \"level_2:Out\" ]"), std::string::npos);
}

TEST(DesktopExport, PipeWireSceneZeroPhaseAndLimits) {
    auto r = peq_settings::read_config(R"({"scene": 5, "zero_phase": true})", "scene.json");
    ASSERT_TRUE(r.ok());
    const auto e = peq_settings::export_settings(r.settings, 48000, ExportFormat::pipewire, 2);
    // Read from the second node, which shows that a setting for the whole config reaches more than
    // the first channel.
    EXPECT_EQ(control(e.text, "peq_2", "scene"), 5);
    EXPECT_EQ(control(e.text, "peq_2", "zero_phase"), 1);
    // Two frames of 256, which PipeWire 0.3.65 cannot be told: the drop-in
    // says so and offers no set-param (its streams refuse a ProcessLatency).
    EXPECT_NE(e.text.find("delays the sound by 512 samples (10.7 ms at 48 kHz)"), std::string::npos)
        << e.text;
    EXPECT_EQ(e.text.find("set-param"), std::string::npos) << e.text;
    EXPECT_EQ(e.text.find("level_1"), std::string::npos) << "a config runs at the library's level";
    // A Q the plug-in's control cannot hold is an error naming it.
    auto q = peq_settings::read_config(
        R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 100, "gain_db": -3, "q": 20}]}]})",
        "q.json");
    // The config itself is accepted with Q 20; only the export to this format refuses it.
    ASSERT_TRUE(q.ok());
    const auto bad = peq_settings::export_settings(q.settings, 48000, ExportFormat::pipewire, 2);
    ASSERT_FALSE(bad.errors.empty());
    EXPECT_NE(bad.errors[0].message.find("Band 1 Q 20"), std::string::npos)
        << bad.errors[0].message;
}

}  // namespace
