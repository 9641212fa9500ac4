// The limits of imports as a user meets them on the command line: fitted
// shapes accepted up to --max-error and refused beyond it with their
// residual, `check` reporting every problem of a file, one hint for a
// target of absolute levels, and error lists said in a bounded number of
// lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "tool_support.hpp"

namespace fs = std::filesystem;
using namespace tool_test;

namespace {

size_t lines_of(const std::string &s) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

// A shelf of Q 1 is 1.1 dB from the library's S 1 shelf at +6 dB: refused
// by default with that residual, accepted with a raised limit, which also
// holds when process converts again at the audio's rate.
TEST(ImportLimits, MaxErrorRaisesTheLimitOfFittedShelves) {
    const auto dir = scratch();
    std::ofstream(dir / "q1.txt") << "Preamp: -6 dB\nFilter 1: ON HSC Fc 3000 Hz Gain 6 dB Q 1.0\n";
    const ToolRun refused = peq("check q1.txt", dir);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.err.find(
            "q1.txt:2:21: HSC Fc 3000 Hz Gain 6 dB Q 1.0: the library's shelves have the slope "
            "S 1 (Q 0.71); the closest one differs from this shelf by up to 1.1"),
        std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("above the 0.50 dB accepted"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--max-error"), std::string::npos) << refused.err;

    const ToolRun accepted = peq("check q1.txt --max-error 1.5", dir);
    EXPECT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("from HSC Fc 3000 Hz Gain 6 dB Q 1.0: within 1.1"),
              std::string::npos)
        << accepted.out;
    EXPECT_NE(accepted.err.find("reproduced within 1.1"), std::string::npos) << accepted.err;

    ASSERT_EQ(shell("'" PEQ_SOX "' -n -r 44100 -c 1 -b 16 in.wav synth 0.2 sine 1000 vol 0.1", dir)
                  .status,
              0);
    EXPECT_EQ(peq("process in.wav out.wav --import q1.txt", dir).status, 1);
    const ToolRun run = peq("process in.wav out.wav --import q1.txt --max-error 1.5", dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(peq("check q1.txt --max-error nan", dir).status, 2);
}

// A parse error does not hide the problems of the lines that were read.
TEST(ImportLimits, CheckReportsEveryProblemOfTheFile) {
    const auto dir = scratch();
    std::ofstream(dir / "two.txt") << "Filter 1: ON PK Fc 1000 Hz Gain -3 dB Q\n"
                                      "Filter 2: ON HSC Fc 3000 Hz Gain -6 dB Q 3\n"
                                      "Filter 3: ON PK Fc 100 Hz Gain 3 dB Q 2\n";
    const ToolRun r = peq("check two.txt", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("two.txt has 2 problems"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("two.txt:1:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("two.txt:2:21: HSC Fc 3000 Hz Gain -6 dB Q 3: the library's shelves"),
              std::string::npos)
        << r.err;
}

// REW's SPL export is absolute levels around 75 dB: one hint, not one
// error per point.
TEST(ImportLimits, FitOnAbsoluteLevelsGivesOneHint) {
    const auto dir = scratch();
    {
        std::ofstream spl(dir / "spl.txt");
        spl << "* Measurement data measured by REW V5.20\n* Freq(Hz) SPL(dB) Phase(degrees)\n";
        for (int i = 0; i < 400; ++i) {
            const double f = 20 * std::pow(1000.0, i / 399.0);
            char line[80];
            std::snprintf(line, sizeof line, "%.3f %.3f %.2f\n", f, 75 + 3 * std::sin(i / 20.0),
                          -10.0);
            spl << line;
        }
    }
    const ToolRun r = peq("fit spl.txt -o out.json", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_LE(lines_of(r.err), 3u) << r.err;
    EXPECT_NE(
        r.err.find("400 of the 400 points of spl.txt are above +30 dB: these are absolute levels"),
        std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.json"));
}

// A target curve no 10 bands can follow is an error with its largest error,
// in check and in fit, unless the limit is raised.
TEST(ImportLimits, TargetFitBeyondItsLimitIsAnError) {
    const auto dir = scratch();
    std::string line = "GraphicEQ: ";
    for (int i = 0; i < 120; ++i) {
        char p[40];
        std::snprintf(p, sizeof p, "%s%.1f %d", i ? "; " : "", 20 * std::pow(1000.0, i / 119.0),
                      i % 2 ? 40 : -40);
        line += p;
    }
    std::ofstream(dir / "comb.txt") << line << "\n";
    const ToolRun check = peq("check comb.txt", dir);
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.err.find("cannot be followed with 10 bands"), std::string::npos) << check.err;
    EXPECT_NE(check.err.find("above the 3.00 dB accepted"), std::string::npos) << check.err;
    const ToolRun fit = peq("fit comb.txt -o out.json", dir);
    EXPECT_EQ(fit.status, 1);
    EXPECT_NE(fit.err.find("cannot be followed with 10 bands"), std::string::npos) << fit.err;
    EXPECT_FALSE(fs::exists(dir / "out.json"));
    EXPECT_EQ(peq("check comb.txt --max-error 60", dir).status, 0);
    EXPECT_EQ(peq("fit comb.txt -o out.json --max-error 60", dir).status, 0);
}

// 200,000 bad lines would be megabytes of errors: the first ones are said,
// then the count of the rest.
TEST(ImportLimits, ErrorListsAreBounded) {
    const auto dir = scratch();
    {
        std::ofstream bad(dir / "bad.txt");
        for (int i = 0; i < 5000; ++i) bad << "Filter " << i << ": ON XX Fc 100 Hz Gain 3 dB Q 2\n";
        for (int i = 0; i < 5000; ++i) bad << "Nonsense line " << i << "\n";
    }
    const ToolRun r = peq("check bad.txt", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.txt has 5000 problems"), std::string::npos) << r.err.substr(0, 400);
    EXPECT_NE(r.err.find("... and 4980 more problems"), std::string::npos) << r.err.substr(0, 400);
    EXPECT_LE(lines_of(r.err), 30u) << r.err.substr(0, 400);

    // A config's channel list and a script's: the same bound.
    std::string zeros;
    for (int i = 0; i < 5000; ++i) zeros += i ? ",0" : "0";
    std::ofstream(dir / "channels.json") << "{\"scene\": 1, \"channels\": [" << zeros << "]}\n";
    std::ofstream(dir / "script.json") << "[{\"frame\": 0, \"channels\": [1]}" << [] {
        std::string more;
        for (int i = 0; i < 5000; ++i) more += ", {\"frame\": 1, \"scene\": 99}";
        return more;
    }() << "]\n";
    ASSERT_EQ(shell("'" PEQ_SOX "' -n -r 48000 -c 1 -b 16 in.wav synth 0.05 sine 1000 vol 0.1", dir)
                  .status,
              0);
    for (const char *args :
         {"check channels.json", "process in.wav out.wav --scene 1 --script script.json"}) {
        SCOPED_TRACE(args);
        const ToolRun bounded = peq(args, dir);
        EXPECT_EQ(bounded.status, 1);
        EXPECT_NE(bounded.err.find("more problems"), std::string::npos)
            << bounded.err.substr(0, 400);
        EXPECT_LE(lines_of(bounded.err), 30u) << bounded.err.substr(0, 400);
    }
}

}  // namespace
