// Export back to the desktop tools: the cookbook values written must give,
// through the cookbook's formulas, the curve of the record's coefficient
// words; and reading the export back gives the same record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_settings/export.hpp"

namespace {

using peq::test::CookbookRef;

// {"Peaking", f, g, q} from a CamillaDSP filter, or from an APO line.
struct Written {
    CookbookRef::Kind kind;
    double f, g, q;
};

std::vector<Written> apo_filters(const std::string &text) {
    std::vector<Written> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        char type[8];
        double f, g, q;
        if (std::sscanf(line.c_str(), "Filter %*d: ON %7s Fc %lf Hz Gain %lf dB Q %lf", type, &f,
                        &g, &q) == 4)
            out.push_back({std::string(type) == "PK"    ? CookbookRef::peak
                           : std::string(type) == "LSC" ? CookbookRef::low_shelf
                                                        : CookbookRef::high_shelf,
                           f, g, q});
    }
    return out;
}

std::vector<Written> camilla_filters(const std::string &text) {
    std::vector<Written> out;
    std::istringstream in(text);
    Written w{};
    int seen = 0;
    for (std::string line; std::getline(in, line);) {
        char type[16];
        double v;
        if (std::sscanf(line.c_str(), " type: %15s", type) == 1) {
            const std::string t = type;
            if (t == "Peaking" || t == "Lowshelf" || t == "Highshelf") {
                w.kind = t == "Peaking"    ? CookbookRef::peak
                         : t == "Lowshelf" ? CookbookRef::low_shelf
                                           : CookbookRef::high_shelf;
                seen = 1;
            }
        } else if (seen && std::sscanf(line.c_str(), " freq: %lf", &v) == 1) {
            w.f = v;
        } else if (seen && std::sscanf(line.c_str(), " gain: %lf", &v) == 1) {
            w.g = v;
        } else if (seen && std::sscanf(line.c_str(), " q: %lf", &v) == 1) {
            w.q = v;
            out.push_back(w);
            seen = 0;
        }
    }
    return out;
}

const char *config = R"({"name": "speakers", "master_gain_db": -2.5,
  "groups": [{"name": "left", "bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 6, "q": 1.4},
                                        {"type": "lowshelf", "freq_hz": 80, "gain_db": 4.5},
                                        {"type": "highshelf", "freq_hz": 9000, "gain_db": -3}]},
             {"name": "right", "bands": [{"type": "peak", "freq_hz": 250, "gain_db": -7.5, "q": 4.2}]}],
  "channel_groups": [0, 1]})";

TEST(Export, CookbookValuesReproduceTheWords) {
    const int fs = 48000;
    const auto r = peq_settings::read_config(config, "speakers.json");
    ASSERT_TRUE(r.ok());
    std::vector<peq_band> record;
    for (const auto &g : r.settings.groups)
        for (const auto &b : g.bands) record.push_back(peq_settings::to_record_band(b));
    for (auto format : {peq_settings::ExportFormat::apo, peq_settings::ExportFormat::camilladsp}) {
        const auto e = peq_settings::export_settings(r.settings, fs, format, 2);
        SCOPED_TRACE(e.text);
        const auto written = format == peq_settings::ExportFormat::apo ? apo_filters(e.text)
                                                                       : camilla_filters(e.text);
        ASSERT_EQ(written.size(), record.size());
        for (size_t k = 0; k < record.size(); ++k) {
            const CookbookRef ref{written[k].kind, written[k].f, written[k].g, written[k].q};
            for (double f : peq::test::judged_frequencies(fs, 800))
                ASSERT_NEAR(peq::test::cookbook_db(ref, fs, f),
                            peq::test::words_db(record[k], fs, f), 0.01)
                    << "band " << k << " at " << f << " Hz";
        }
        EXPECT_LT(e.residual_db, 0.01);
    }
}

TEST(Export, ApoTextNamesChannelsAndThePreampAsSet) {
    const auto r = peq_settings::read_config(config, "speakers.json");
    ASSERT_TRUE(r.ok());
    const auto e =
        peq_settings::export_settings(r.settings, 48000, peq_settings::ExportFormat::apo, 2);
    // The preamp is the settings' -2.5 dB; a comment gives the gain stage's
    // level: -2.5 dB less 6 dB of headroom, the table's -8.5 dB step,
    // 20 log10(770 / 2048) with 770 = floor(2048 x 10^(-8.5/20) + 0.5).
    EXPECT_NE(e.text.find("\nPreamp: -2.50 dB\n"), std::string::npos) << e.text;
    EXPECT_NE(e.text.find("# stage applies -8.50 dB for it"), std::string::npos) << e.text;
    const auto left = e.text.find("Channel: 1\n"), right = e.text.find("Channel: 2\n");
    ASSERT_NE(left, std::string::npos) << e.text;
    ASSERT_NE(right, std::string::npos) << e.text;
    EXPECT_LT(left, right);
    // One group for every channel: no Channel line at all.
    const auto one = peq_settings::read_config(
        R"({"groups": [{"bands": [{"type": "peak", "freq_hz": 500, "gain_db": 2, "q": 2}]}]})",
        "one.json");
    const auto e1 =
        peq_settings::export_settings(one.settings, 48000, peq_settings::ExportFormat::apo, 2);
    EXPECT_EQ(e1.text.find("Channel:"), std::string::npos) << e1.text;
}

// Reading the Equalizer APO export back gives the record that was exported.
TEST(Export, ImportOfTheExportIsTheSameRecord) {
    for (int fs : {44100, 48000}) {
        const auto r = peq_settings::read_config(config, "speakers.json");
        const auto e =
            peq_settings::export_settings(r.settings, fs, peq_settings::ExportFormat::apo, 2);
        const auto back = peq_settings::read_import(e.text, "exported.txt", fs);
        ASSERT_TRUE(back.ok()) << e.text;
        const auto a = peq_settings::to_record(r.settings, 2),
                   b = peq_settings::to_record(back.settings, 2);
        for (int g = 0; g < 2; ++g) {
            ASSERT_EQ(a.band_count[g], b.band_count[g]);
            for (int k = 0; k < a.band_count[g]; ++k) {
                EXPECT_EQ(a.bands[g][k].fc, b.bands[g][k].fc) << fs << " " << g << " " << k;
                EXPECT_EQ(a.bands[g][k].gain, b.bands[g][k].gain);
                EXPECT_EQ(a.bands[g][k].q, b.bands[g][k].q);
                EXPECT_EQ(a.bands[g][k].type, b.bands[g][k].type);
            }
        }
        EXPECT_EQ(a.master_gain, b.master_gain)
            << "the export's preamp is the settings' master gain";
        EXPECT_EQ(back.settings.master_gain_db, r.settings.master_gain_db);
    }
}

// import -> export -> import -> export: the second text is the first, byte
// for byte, and its preamp is the file's to the last digit, for preamps on
// and off the gain stage's 0.5 dB steps, two Preamp lines that add up, and
// at 44.1 and 96 kHz.
TEST(Export, ApoRoundTripIsByteStable) {
    struct Case {
        const char *preamp_lines, *written;
    };
    const Case cases[] = {{"Preamp: -6.8 dB\n", "Preamp: -6.80 dB"},
                          {"Preamp: -0.3 dB\n", "Preamp: -0.30 dB"},
                          {"Preamp: -12.49 dB\n", "Preamp: -12.49 dB"},
                          {"Preamp: 0 dB\n", "Preamp: 0.00 dB"},
                          {"", "Preamp: 0.00 dB"},
                          {"Preamp: -3.1 dB\nPreamp: -2.2 dB\n", "Preamp: -5.30 dB"},
                          {"Preamp: -6.125 dB\n", "Preamp: -6.125 dB"}};
    const std::string filters =
        "Filter 1: ON LSC Fc 105 Hz Gain 5.5 dB Q 0.70\n"
        "Filter 2: ON PK Fc 1330 Hz Gain 2.4 dB Q 1.41\n"
        "Channel: R\n"
        "Filter 3: ON PK Fc 2990 Hz Gain -4.1 dB Q 2.07\n"
        "Filter 4: ON HSC Fc 10000 Hz Gain -2.3 dB\n";
    for (int fs : {44100, 96000})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.preamp_lines) + " at " + std::to_string(fs));
            const auto first = peq_settings::read_import(c.preamp_lines + filters, "eq.txt", fs);
            ASSERT_TRUE(first.ok());
            const auto once = peq_settings::export_settings(first.settings, fs,
                                                            peq_settings::ExportFormat::apo, 2);
            EXPECT_NE(once.text.find("\n" + std::string(c.written) + "\n"), std::string::npos)
                << once.text;
            const auto second = peq_settings::read_import(once.text, "eq.txt", fs);
            ASSERT_TRUE(second.ok()) << once.text;
            EXPECT_NEAR(second.settings.master_gain_db, first.settings.master_gain_db, 1e-12);
            const auto twice = peq_settings::export_settings(second.settings, fs,
                                                             peq_settings::ExportFormat::apo, 2);
            EXPECT_EQ(twice.text, once.text);
        }
}

// Groups on channels 3 to 8 are exported: a 5.1 config and an import with
// C and SUB sections cover their channels by default, in Channel sections
// and pipeline channel lists; an export for 2 channels names what it leaves
// out and the count that takes it in.
TEST(Export, GroupsOnChannelsThreeToEight) {
    const auto surround = peq_settings::read_config(R"({"groups": [
        {"name": "front", "bands": [{"type": "peak", "freq_hz": 1000, "gain_db": 3, "q": 1}]},
        {"name": "centre", "bands": [{"type": "peak", "freq_hz": 2000, "gain_db": -2, "q": 2}]},
        {"name": "rear", "bands": [{"type": "lowshelf", "freq_hz": 100, "gain_db": 2}]}],
      "channel_groups": [0, 0, 1, 2, 2, 2]})",
                                                    "surround.json");
    ASSERT_TRUE(surround.ok());
    EXPECT_EQ(peq_settings::export_channels(surround.settings), 6);
    const auto apo =
        peq_settings::export_settings(surround.settings, 48000, peq_settings::ExportFormat::apo, 6);
    for (const char *section :
         {"Channel: 1 2\nFilter 1:", "Channel: 3\nFilter 2:", "Channel: 4 5 6\nFilter 3:"})
        EXPECT_NE(apo.text.find(section), std::string::npos) << section << "\n" << apo.text;
    const auto yaml = peq_settings::export_settings(surround.settings, 48000,
                                                    peq_settings::ExportFormat::camilladsp, 6);
    for (const char *step : {"channels: [0, 1]\n    names:\n      - peq_1_1\n",
                             "channels: [2]\n    names:\n      - peq_2_1\n",
                             "channels: [3, 4, 5]\n    names:\n      - peq_3_1\n"})
        EXPECT_NE(yaml.text.find(step), std::string::npos) << step << "\n" << yaml.text;
    const auto out = peq_settings::groups_left_out(surround.settings, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].group, "group 'centre' (on channel 3)");
    EXPECT_EQ(out[0].channels_needed, 3);
    EXPECT_EQ(out[1].group, "group 'rear' (on channels 4, 5, 6)");
    EXPECT_EQ(out[1].channels_needed, 6);
    EXPECT_TRUE(peq_settings::groups_left_out(surround.settings, 6).empty());

    const auto sections = peq_settings::read_import(
        "Channel: L R\nFilter 1: ON PK Fc 500 Hz Gain 2 dB Q 1\n"
        "Channel: C\nFilter 2: ON PK Fc 900 Hz Gain -3 dB Q 1\n"
        "Channel: SUB\nFilter 3: ON LSC Fc 40 Hz Gain 4 dB\n",
        "room.txt");
    ASSERT_TRUE(sections.ok());
    EXPECT_EQ(peq_settings::export_channels(sections.settings), 4);
    const auto room =
        peq_settings::export_settings(sections.settings, 48000, peq_settings::ExportFormat::apo, 4);
    for (const char *section : {"Channel: 1 2\n", "Channel: 3\n", "Channel: 4\n"})
        EXPECT_NE(room.text.find(section), std::string::npos) << section << "\n" << room.text;
    // One group for all: the default stays 2 channels, nothing left out.
    const auto flat =
        peq_settings::read_import("Filter 1: ON PK Fc 500 Hz Gain 2 dB Q 1\n", "one.txt");
    EXPECT_EQ(peq_settings::export_channels(flat.settings), 2);
}

}  // namespace
