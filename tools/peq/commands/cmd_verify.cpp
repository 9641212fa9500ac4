// `peq verify DIR --device-output OUTDIR`: captured device output against a
// conformance set. Every OUTDIR/CASE.wav is compared with case CASE's
// expected output; exit 1 when one differs or nothing could be compared.
#include "cmd_verify.hpp"

#include <filesystem>
#include <iostream>
#include <set>

#include "audio_io.hpp"
#include "capture_compare.hpp"
#include "device_stream.hpp"
#include "errors.hpp"

namespace peq_tool {
namespace fs = std::filesystem;

namespace {

// The format word also carries the container, so it is masked down to the sample coding before the
// comparison.
bool is_float(int format) {
    const int sub = format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

// The verdict on one capture, or the reason it cannot be compared.
CaptureVerdict verify_capture(const DeviceStream &s, const std::string &path) {
    AudioReader reader(path);
    const AudioFormat &f = reader.format();
    CaptureVerdict verdict;
    // A capture may be wider than the case but not narrower: a 16-bit case accepts 24-bit PCM,
    // while a 32-bit case refuses it. Floating point is refused at any width, since the comparison
    // is exact on integers.
    if (is_float(f.format) || format_bits(f.format) < s.bits) {
        verdict.text = "the capture is " + format_name(f.format) + "; the case's samples are " +
                       std::to_string(s.bits) + "-bit: capture as PCM of at least " +
                       std::to_string(s.bits) + " bits";
        return verdict;
    }
    // Read to the end: a capture may be a stream whose length is unknown.
    std::vector<int32_t> capture;
    // Counted in frames, so the buffer grows by 16384 times the channel count on each pass.
    const int64_t block = 1 << 14;
    for (;;) {
        const size_t at = capture.size();
        // The buffer grows by a full block and is then trimmed to what arrived. A capture of 40000
        // frames is read as 16384, 16384 and 7232, and the short third block ends the loop. At an
        // exact multiple of the block, a last read of 0 frames ends it.
        capture.resize(at + static_cast<size_t>(block * f.channels));
        const int64_t got = reader.read(capture.data() + at, block);
        capture.resize(at + static_cast<size_t>(got * f.channels));
        if (got < block) break;
    }
    return compare_capture(s, capture, f.channels);
}

}  // namespace

void setup_subcommand_verify(CLI::App &app) {
    // Shared with the callback, which runs during parsing when this function's locals are gone.
    auto opt = std::make_shared<VerifyOptions>();
    auto *cmd = app.add_subcommand(
        "verify", "Compare a device's captured output (WAV files) with a conformance set");
    cmd->add_option("DIR", opt->dir, "The set, from `peq vectors DIR`")->required();
    cmd->add_option("--device-output", opt->outdir, "Folder of the captures, one CASE.wav per case")
        ->required()
        ->type_name("OUTDIR");
    cmd->callback([opt] { run_verify(*opt); });
}

// Walks the cases of the set, not the files in the folder, so the report follows the manifest's
// order. A mismatch does not stop the run; the failure is thrown after the remaining cases have
// been reported.
void run_verify(const VerifyOptions &opt) {
    std::error_code ec;
    if (!fs::is_directory(opt.outdir, ec)) throw UsageError(opt.outdir + " is not a folder");
    const Manifest manifest(opt.dir);
    std::set<std::string> names;
    int compared = 0, matched = 0, skipped = 0;
    for (int i = 0; i < manifest.m.case_count; ++i) {
        const conform_case_entry &entry = manifest.m.cases[i];
        // Recorded before the existence test, so that the later search for stray files knows the
        // names of the skipped cases too.
        names.insert(std::string(entry.name) + ".wav");
        const fs::path capture = fs::path(opt.outdir) / (std::string(entry.name) + ".wav");
        // A missing capture is no error by itself, which allows a partial set of captures to be
        // checked.
        if (!fs::exists(capture, ec)) continue;
        const DeviceStream s = load_device_stream(opt.dir, entry);
        // A skipped case does not count as compared, so a folder holding only such captures still
        // ends in the failure below.
        if (!s.not_a_stream.empty()) {
            std::cout << "SKIP " << entry.name << ": not one stream a device plays ("
                      << s.not_a_stream << ")\n";
            ++skipped;
            continue;
        }
        const CaptureVerdict v = verify_capture(s, capture.string());
        ++compared;
        matched += v.matches ? 1 : 0;
        std::cout << (v.matches ? "PASS " : "FAIL ") << entry.name << ": " << v.text << "\n";
    }
    // Points out misnamed captures, which the loop above would pass over in silence. It only warns
    // and leaves the result as it is. The extension test is case-sensitive.
    for (const auto &file : fs::directory_iterator(opt.outdir, ec))
        if (file.path().extension() == ".wav" && !names.count(file.path().filename().string()))
            std::cerr << "warning: " << file.path().string()
                      << " is named after no case of the set\n";
    // Without this check, 0 of 0 captures would count as a full match.
    if (compared == 0)
        throw Failure("no capture in " + opt.outdir +
                      " could be compared (name each after its case, for instance " +
                      (fs::path(opt.outdir) / "scene_01.wav").string() + ")");
    std::cout << "verify: " << matched << " of " << compared << " captures match";
    if (skipped) std::cout << "; " << skipped << " skipped";
    std::cout << "\n";
    // Thrown after the totals are printed. With five captures, one skipped and three matching, the
    // line reads "3 of 4 captures match; 1 skipped" and the command then fails.
    if (matched != compared) throw Failure("the device output differs from the expected output");
}

}  // namespace peq_tool
