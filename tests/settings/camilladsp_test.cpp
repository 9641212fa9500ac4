// CamillaDSP YAML import: what `peq export --format camilladsp` writes reads
// back to the same curve on every channel; a configuration written by hand
// in CamillaDSP's published format follows the cookbook filters it names
// (written out in cookbook_reference.hpp); what the equalizer cannot
// realise is an error naming it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cookbook_reference.hpp"
#include "peq_settings/export.hpp"
#include "peq_settings/settings.hpp"

namespace {

using peq::test::CookbookRef;

// Joins errors, then warnings, then notes, one per line with their positions. The tests print it
// when a check fails and also search it for expected messages, so a search here does not tell
// which of the three lists a message came from.
std::string all(const peq_settings::Result &r) {
    std::string s;
    for (const auto *list : {&r.errors, &r.warnings, &r.notes})
        for (const auto &d : *list) s += d.str() + "\n";
    return s;
}

// A channel beyond the end of channel_group belongs to group 0, so settings with an empty map run
// every channel through that group. The pointer refers into s, which must outlive it; at() throws
// if the map names a group that does not exist.
const peq_settings::Group *group_of(const peq_settings::Settings &s, int channel) {
    const size_t c = static_cast<size_t>(channel);
    const int g = c < s.channel_group.size() ? s.channel_group[c] : 0;
    return &s.groups.at(static_cast<size_t>(g));
}

// No list at all means every channel is filtered, while a list that is present but empty means
// none is.
bool filtered(const peq_settings::Settings &s, int channel) {
    if (!s.channels) return true;
    for (int c : *s.channels)
        if (c == channel) return true;
    return false;
}

// The dB response of the coefficient words a channel runs at f.
double channel_db(const peq_settings::Settings &s, int channel, int rate, double f) {
    // This has to come before the group lookup: group_of gives a group even to a channel left off
    // the list, and its bands would be counted though the channel passes unchanged.
    if (!filtered(s, channel)) return 0.0;
    double db = 0;
    // The bands run one after another, so their gains multiply and their dB values add. The master
    // gain is not part of the sum.
    for (const auto &b : group_of(s, channel)->bands)
        db += peq::test::words_db(peq_settings::to_record_band(b), rate, f);
    return db;
}

// The exported text from its first filter on: the header and the preamp
// line before it are not compared here.
std::string filters_part(const std::string &text) {
    // If the text has no such filter, find gives npos and substr throws, so two exports without
    // filters cannot pass as equal.
    return text.substr(text.find("  peq_1_1:"));
}

// A fixture and the number of channels it is exported for; the curves are then compared on just
// those channels.
struct Source {
    const char *file;
    int channels;
};

// The parameter is the sample rate in Hz, used alike for importing, exporting and computing the
// curves.
class CamillaRoundTrip : public testing::TestWithParam<int> {};

// Takes each fixture through import, export, reading back and a second export. The curves are
// compared between the two settings, the text between the two exports.
TEST_P(CamillaRoundTrip, ExportReadsBackToTheSameCurveOnEveryChannel) {
    const int rate = GetParam();
    for (const Source &src : {Source{"autoeq_ParametricEQ.txt", 2}, Source{"apo_channels.txt", 2},
                              Source{"apo_channels.txt", 3}, Source{"rew_filters.txt", 1}}) {
        SCOPED_TRACE(std::string(src.file) + " on " + std::to_string(src.channels) + " channels");
        const auto a = peq_settings::read_settings_file(
            std::string(PEQ_TOOL_FIXTURES "/") + src.file, peq_settings::FileKind::import, rate);
        ASSERT_TRUE(a.ok()) << all(a);
        const auto yaml = peq_settings::export_settings(
            a.settings, rate, peq_settings::ExportFormat::camilladsp, src.channels);
        const auto b = peq_settings::read_camilladsp(yaml.text, "exported.yml", rate);
        ASSERT_TRUE(b.ok()) << all(b) << yaml.text;
        // Holds the largest gap in dB at any single frequency on any channel, so one bad channel
        // is not averaged away by the others.
        double worst = 0;
        for (int c = 0; c < src.channels; ++c)
            for (double f : peq::test::judged_frequencies(rate, 1500))
                worst = std::max(worst, std::fabs(channel_db(b.settings, c, rate, f) -
                                                  channel_db(a.settings, c, rate, f)));
        EXPECT_LE(worst, 0.02);
        // The filters written again are the same text.
        const auto again = peq_settings::export_settings(
            b.settings, rate, peq_settings::ExportFormat::camilladsp, src.channels);
        // Small rounding may move the curve within the bound above, but it must not build up: one
        // pass through the text has to reach a form that exports unchanged.
        EXPECT_EQ(filters_part(again.text), filters_part(yaml.text));
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, CamillaRoundTrip, testing::Values(44100, 48000, 96000));

// A CamillaDSP 2 file as users write it: slope in dB (S = dB / 12),
// bandwidth in octaves, a linear gain, one channel per step, a filter the
// pipeline does not use.
TEST(CamillaImport, HandWrittenConfigurationFollowsItsCookbookFilters) {
    const int rate = 48000;
    const auto r = peq_settings::read_settings_file(PEQ_TOOL_FIXTURES "/camilladsp_config.yml",
                                                    peq_settings::FileKind::automatic, rate);
    ASSERT_TRUE(r.ok()) << all(r);
    // The linear gain 0.5 becomes about -6.02 dB and lands in the master gain, not in a band.
    EXPECT_NEAR(r.settings.master_gain_db, 20 * std::log10(0.5), 1e-9);
    EXPECT_NE(all(r).find("unused_delay is not in the pipeline"), std::string::npos) << all(r);
    // Slope 12 gives S = 12 / 12 = 1.0 for the bass shelf. The presence peak is set by its
    // bandwidth of 0.8 octaves and leaves q at 0; the other two are set by q.
    const CookbookRef bass{CookbookRef::low_shelf, 105, 5.5, 0, 0, 1.0},
        dip{CookbookRef::peak, 180, -3.2, 0.61}, presence{CookbookRef::peak, 3000, -3.5, 0, 0.8},
        air{CookbookRef::high_shelf, 10000, -2.3, 0.7071};
    // The second channel lacks the 180 Hz dip, so a reader that gave both channels the same
    // filters would fail here.
    const std::vector<std::vector<CookbookRef>> want = {{bass, dip, presence, air},
                                                        {bass, presence, air}};
    for (int c = 0; c < 2; ++c) {
        // Each filter must become exactly one band. Stopping here also keeps a missing or extra
        // band from showing up only as a puzzling curve error.
        ASSERT_EQ(group_of(r.settings, c)->bands.size(), want[static_cast<size_t>(c)].size());
        double worst = 0;
        for (double f : peq::test::judged_frequencies(rate, 1500)) {
            double ref = 0;
            for (const auto &k : want[static_cast<size_t>(c)])
                ref += peq::test::cookbook_db(k, rate, f);
            worst = std::max(worst, std::fabs(channel_db(r.settings, c, rate, f) - ref));
        }
        // The measured error may not exceed the residual the group itself reports, with 0.01 dB of
        // slack. The fixed limit that follows keeps a large reported residual from excusing a poor
        // fit.
        EXPECT_LE(worst, group_of(r.settings, c)->residual_db + 0.01) << "channel " << c;
        EXPECT_LE(worst, 0.1) << "channel " << c;
    }
    // Channels 3 to 8 are not in the pipeline: left unfiltered.
    ASSERT_TRUE(r.settings.channels.has_value());
    // The list counts from 0, so {0, 1} are channels 1 and 2.
    EXPECT_EQ(*r.settings.channels, (std::vector<int>{0, 1}));
}

TEST(CamillaImport, WhatTheEqualizerCannotRealiseIsAnErrorNamingIt) {
    struct Bad {
        // The message is a fragment to be found in the diagnostics, with file, line and column
        // where the position matters.
        const char *yaml, *message;
    };
    // Positions count from 1 and point at the offending value: in the first case 4:24 is the L of
    // Lowpass, and 7:16 further down is the q in [p, q]. The two Gain steps fail because one
    // master gain serves all channels and cannot be -3 dB on one and 0 dB on the other. Cases
    // without a pipeline still have their filters read.
    const Bad cases[] = {
        {"filters:\n  lp:\n    type: Biquad\n    parameters: {type: Lowpass, freq: 80, q: "
         "0.7}\npipeline:\n"
         "  - type: Filter\n    names: [lp]\n",
         "filters.yml:4:24: filter lp: Biquad type Lowpass cannot be realised"},
        {"filters:\n  room:\n    type: Conv\n    parameters: {type: Wav, filename: "
         "room.wav}\npipeline:\n"
         "  - type: Filter\n    names: [room]\n",
         "filter room: type Conv cannot be realised"},
        {"filters:\n  g:\n    type: Gain\n    parameters: {gain: -3}\nmixers:\n  m: {}\npipeline:\n"
         "  - type: Mixer\n    name: m\n  - type: Filter\n    names: [g]\n",
         "a Mixer step cannot be realised"},
        {"filters:\n  g:\n    type: Gain\n    parameters: {gain: -3, inverted: true}\npipeline:\n"
         "  - type: Filter\n    names: [g]\n",
         "filter g: inverted cannot be realised"},
        {"filters:\n  a:\n    type: Gain\n    parameters: {gain: -3}\npipeline:\n"
         "  - type: Filter\n    channels: [0]\n    names: [a]\n  - type: Filter\n    channels: "
         "[1]\n    names: []\n",
         "Gain filters give pipeline channel 0 -3.0 dB and channel 1 +0.0 dB"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: 1000, gain: 3, "
         "q: 1}\npipeline:\n"
         "  - type: Filter\n    names: [p, q]\n",
         "filters.yml:7:16: pipeline: no filter named q"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: high, gain: 3, "
         "q: 1}\n",
         "filter p: freq \"high\" is not a number"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: 1000, gain: 3}\n",
         "Peaking needs q or bandwidth"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Lowshelf, freq: 100, gain: 3, "
         "q: 0.7, slope: 6}\n",
         "give q or slope, not both"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: 1000, gain: 3, "
         "q: 1}\npipeline:\n"
         "  - type: Filter\n    channels: [8]\n    names: [p]\n",
         "channel \"8\" is not a channel number from 0 to 7"},
        {"filters:\n  p: [1, 2\n", "filters.yml:3:1: invalid YAML"},
        {"filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: 1000, gain: 30, "
         "q: 1}\n",
         "peak gain +30.0 dB is above"},
    };
    for (const Bad &b : cases) {
        SCOPED_TRACE(b.yaml);
        const auto r = peq_settings::read_camilladsp(b.yaml, "filters.yml");
        // A case that is wrongly accepted ends the whole test, so later cases are not tried until
        // it is mended.
        ASSERT_FALSE(r.ok());
        EXPECT_NE(all(r).find(b.message), std::string::npos) << all(r);
    }
}

// A filters section alone (pasted from a configuration) runs on every
// channel; a .txt name with CamillaDSP's keys is read as YAML.
TEST(CamillaImport, KindByNameOrContent) {
    const std::string yaml =
        "filters:\n  p:\n    type: Biquad\n    parameters: {type: Peaking, freq: 1000, gain: 3, q: "
        "1}\n";
    EXPECT_TRUE(peq_settings::looks_like_camilladsp("eq.txt", yaml));
    // With empty text the name alone decides, and the extension's case does not matter.
    EXPECT_TRUE(peq_settings::looks_like_camilladsp("EQ.YAML", ""));
    EXPECT_TRUE(peq_settings::looks_like_camilladsp("eq.yml", ""));
    EXPECT_FALSE(
        peq_settings::looks_like_camilladsp("eq.txt", "Filter: ON PK Fc 1000 Hz Gain 3 dB Q 1\n"));
    // The word filters: inside a comment line is not a key, so this stays an equalizer text file.
    EXPECT_FALSE(peq_settings::looks_like_camilladsp(
        "eq.txt", "# filters: below\nFilter: ON PK Fc 1 Hz Gain 3 dB Q 1\n"));
    const auto r = peq_settings::read_camilladsp(yaml, "eq.txt");
    ASSERT_TRUE(r.ok()) << all(r);
    // An absent list, rather than one naming all eight channels, is how settings say that every
    // channel is filtered.
    EXPECT_FALSE(r.settings.channels.has_value());
    EXPECT_EQ(r.settings.groups.at(0).bands.size(), 1u);
    EXPECT_EQ(r.settings.groups.at(0).name, "all channels");
}

}  // namespace
