// The benchmark program: Google Benchmark's console and file output, then a
// summary of the frame paths against their goals (medians when the runs are
// repeated). The goals are checked here, never by the tests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace peq::bench {
// Defined outside this translation unit; main calls it before the run so that the library has
// benchmarks to select from.
void register_benchmarks();
}

namespace {

// What is kept per benchmark name: one value per counter, from the median if there is one and
// otherwise from the last single run.
struct Result {
    std::map<std::string, double> counters;
    // The lowest and highest over the repetitions, where the benchmark
    // reports them.
    std::map<std::string, double> low, high;
    // Non-empty once a recorded run failed; print_summary then prints the message in place of
    // figures and checks no goal.
    std::string error;
};

// Keeps the median of repeated runs, or the single run, of every benchmark.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs) {
            // The function name carries no aggregate suffix, so repetitions and their median, min
            // and max all land under one key.
            const std::string name = r.run_name.function_name;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate &&
                (r.aggregate_name == "min" || r.aggregate_name == "max")) {
                // These aggregates only fill the spread. They don't enter the name in order_, so
                // they never create a summary row by themselves.
                auto &into = r.aggregate_name == "min" ? results_[name].low : results_[name].high;
                for (const auto &[key, counter] : r.counters) into[key] = counter.value;
                continue;
            }
            // Mean, standard deviation and other aggregates would overwrite the median's counters,
            // so they are dropped.
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            if (median) medians_.insert(name);
            // Once a median is recorded, a single run may no longer replace it. Single runs that
            // arrive earlier are stored and then overwritten key by key by the median.
            if (!median && medians_.count(name) != 0) continue;
            Result &out = results_[name];
            if (r.error_occurred) out.error = r.error_message;
            for (const auto &[key, counter] : r.counters) out.counters[key] = counter.value;
            if (std::find(order_.begin(), order_.end(), name) == order_.end())
                order_.push_back(name);
        }
        // The base class still gets the full, unfiltered list, so the usual console table is
        // unaffected by the selection above.
        ConsoleReporter::ReportRuns(runs);
    }

    // Returns the number of failed checks, not of benchmarks: one row can miss both its reference
    // and its AVX2 goal and count twice.
    int print_summary() const {
        int missed = 0;
        std::printf(
            "\nFrame paths (N = 256, 48 kHz; medians of the repetitions, [lowest, highest])\n");
        std::printf("%-40s %11s %11s %7s %-19s %-19s  %s\n", "benchmark", "ns/sect-smp",
                    "x real time", "x ref", "x AVX2 path", "x rt path", "goal");
        for (const std::string &name : order_) {
            const Result &r = results_.at(name);
            // rfind with position 0 is a prefix test. Other benchmarks are recorded but get no row
            // here.
            if (name.rfind("realtime/", 0) != 0 && name.rfind("zerophase/", 0) != 0 &&
                name.rfind("cascade/", 0) != 0)
                continue;
            if (!r.error.empty()) {
                std::printf("%-44s skipped: %s\n", name.c_str(), r.error.c_str());
                continue;
            }
            const double nss = get(r, "ns_per_section_sample");
            const double rt = get(r, "x_realtime");
            const double ref = get(r, "vs_reference");
            const double vsrt = get(r, "vs_realtime");
            const double avx2 = get(r, "vs_avx2");
            std::string goal;
            const auto check = [&](bool ok, const std::string &what) {
                if (!goal.empty()) goal += "; ";
                goal += what + (ok ? " met" : " MISSED");
                if (!ok) ++missed;
            };
            // With a need of 7 and a measured ratio of 6.5, the goal column reads ">= 7.00x ref
            // MISSED".
            if (const double need = speed_goal(name); need > 0)
                check(ref >= need, ">= " + fmt(need) + "x ref");
            // A ratio of 0 means the benchmark reported no AVX2 comparison, and the goal is then
            // left out instead of counted as missed.
            if (const double need = avx2_goal(name); need > 0 && avx2 > 0)
                check(avx2 >= need, ">= " + fmt(need) + "x AVX2");
            if (name.rfind("zerophase/", 0) == 0 && is_entry(name)) {
                // In every repetition: the highest, where there are several.
                const double worst =
                    r.high.count("vs_realtime") != 0 ? r.high.at("vs_realtime") : vsrt;
                check(worst <= 4.5, "<= 4.5x rt path in every run");
            }
            // The strings made by fmt and spread are temporaries that live until the printf call
            // ends, so their c_str pointers stay valid for it.
            std::printf("%-40s %11.3f %11s %7s %-19s %-19s  %s\n", name.c_str(), nss,
                        rt > 0 ? (fmt(rt, 0) + "x").c_str() : "-",
                        ref > 0 ? (fmt(ref) + "x").c_str() : "-", spread(r, "vs_avx2").c_str(),
                        spread(r, "vs_realtime").c_str(), goal.c_str());
        }
        return missed;
    }

  private:
    // A missing counter reads as 0, which the table shows as "-" in the ratio columns.
    static double get(const Result &r, const char *key) {
        const auto it = r.counters.find(key);
        return it == r.counters.end() ? 0 : it->second;
    }
    // A ratio with its spread over the repetitions: "1.62x [1.55, 1.70]".
    static std::string spread(const Result &r, const char *key) {
        const double v = get(r, key);
        if (v <= 0) return "-";
        std::string out = fmt(v) + "x";
        // The brackets need both ends, so a run without min and max aggregates prints the ratio
        // alone.
        const auto lo = r.low.find(key), hi = r.high.find(key);
        if (lo != r.low.end() && hi != r.high.end())
            out += " [" + fmt(lo->second) + ", " + fmt(hi->second) + "]";
        return out;
    }
    static bool is_entry(const std::string &name) {
        // The length test comes first because compare throws when size() - 6 wraps around on a
        // shorter name.
        return name.size() >= 6 && name.compare(name.size() - 6, 6, "/entry") == 0;
    }
    // The real-time path through the entry point (the CPU's best path)
    // against the C reference in the same run.
    static double speed_goal(const std::string &name) {
        // 0 stands for no goal. A name such as "realtime/16bit/planar/8x10/entry" yields 7; the
        // slashes around "8x10" make the match cover the whole path component.
        if (name.rfind("realtime/", 0) != 0 || !is_entry(name)) return 0;
        if (name.find("/planar/8x10/") != std::string::npos) return 7;
        if (name.find("/interleaved/8x10/") != std::string::npos) return 10;
        if (name.find("/interleaved/2x10/") != std::string::npos) return 6;
        if (name.find("/interleaved/1x10/") != std::string::npos) return 4;
        return 0;
    }
    // The path chosen at load (AVX-512) against the AVX2 path in the same
    // run: 8 channels x 10 bands in both layouts and widths, stereo, mono.
    static double avx2_goal(const std::string &name) {
        if (name.rfind("realtime/", 0) != 0 || !is_entry(name)) return 0;
        // No layout is named in the pattern, so planar and interleaved share this goal.
        if (name.find("/8x10/") != std::string::npos) return 1.6;
        if (name.find("/2x10/") != std::string::npos || name.find("/1x10/") != std::string::npos)
            return 1.3;
        return 0;
    }
    static std::string fmt(double v, int decimals = 2) {
        char buf[32];
        // snprintf bounds the text to the buffer, cutting off longer output; 1.6 becomes "1.60" at
        // the default two decimals.
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        return buf;
    }

    std::map<std::string, Result> results_;
    // Names in order of first appearance, since the map above would sort the rows alphabetically.
    std::vector<std::string> order_;
    // Names whose stored counters come from a median.
    std::set<std::string> medians_;
};

}  // namespace

int main(int argc, char **argv) {
    peq::bench::register_benchmarks();
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so whatever is left is reported as an error
    // before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Must follow the run, which fills the reporter through ReportRuns.
    const int missed = reporter.print_summary();
    benchmark::Shutdown();
    std::printf("%s\n", missed == 0
                            ? "all frame-path goals met"
                            : (std::to_string(missed) + " frame-path goal(s) missed").c_str());
    // Missed goals show in the text only; the exit status stays 0.
    return 0;
}
