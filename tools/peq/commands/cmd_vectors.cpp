// `peq vectors DIR [--quick]`: the conformance set of this build of the
// library, written by the kit's generator (the same one as the C99
// peq_vectors program), for peq_conform and `peq verify`. With
// --device-input WAVDIR it also writes, for every case a device can play as
// one stream, the input as WAVDIR/CASE.wav.
#include "cmd_vectors.hpp"

#include <filesystem>
#include <iomanip>
#include <iostream>

#include "generator/generate.h"
#include "generator/set_folder.h"
#include "audio_io.hpp"
#include "device_stream.hpp"
#include "errors.hpp"
#include "safe_output.hpp"

namespace peq_tool {
namespace fs = std::filesystem;

namespace {

// Maps the generator's folder status to the tool's exceptions. A ready folder returns quietly, a
// folder that is not a set is the caller's mistake and becomes UsageError, and any other status
// becomes Failure. Both carry the text the generator left in the buffer.
void prepare_folder(const std::string &dir) {
    char error[600];
    switch (conform_prepare_folder(dir.c_str(), error, sizeof error)) {
        case CONFORM_FOLDER_READY:
            return;
        case CONFORM_FOLDER_NOT_A_SET:
            throw UsageError(error);
        default:
            throw Failure(error);
    }
}

// Reads the set back from disk through its manifest, so the set must be complete in set_dir before
// this runs. Returns the number of WAV files written, which is lower than the case count when
// cases are skipped.
int write_device_inputs(const std::string &set_dir, const fs::path &wav_dir) {
    std::error_code ec;
    fs::create_directories(wav_dir, ec);
    // The error code of create_directories is not consulted; what counts is whether a folder is
    // there afterwards, so one that already existed is fine.
    if (!fs::is_directory(wav_dir, ec)) throw Failure("cannot create " + wav_dir.string());
    const Manifest manifest(set_dir);
    int written = 0;
    for (int i = 0; i < manifest.m.case_count; ++i) {
        const DeviceStream s = load_device_stream(set_dir, manifest.m.cases[i]);
        // A non-empty text is the reason why a device cannot play the case as one stream; such a
        // case gets no file and is not counted.
        if (!s.not_a_stream.empty()) continue;
        const std::string path = (wav_dir / (s.name + ".wav")).string();
        SafeOutput out(path);
        const AudioFormat format{
            s.channels,
            s.sample_rate,
            SF_FORMAT_WAV | (s.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32),
            {}};
        // The input is interleaved, so the frame count is the sample count over the channels: 960
        // stereo samples are 480 frames.
        const auto frames = static_cast<int64_t>(s.input.size()) / s.channels;
        AudioWriter writer(out, format, frames);
        // The 16-bit samples are held in 32-bit integers and are narrowed value for value, with no
        // shift. The wider case hands its 32-bit buffer over directly.
        if (s.bits == 16) {
            const std::vector<int16_t> narrow(s.input.begin(), s.input.end());
            writer.write(narrow.data(), frames);
        } else {
            writer.write(s.input.data(), frames);
        }
        // The writer is closed before the commit, so that the file is finished when the output is
        // made final.
        writer.close();
        out.commit();
        ++written;
    }
    return written;
}

}  // namespace

void setup_subcommand_vectors(CLI::App &app) {
    // The options live in a shared pointer because CLI11 fills them while parsing, after this
    // function has returned. The callback's copy of the pointer keeps them alive until then.
    auto opt = std::make_shared<VectorsOptions>();
    auto *cmd = app.add_subcommand("vectors",
                                   "Write the conformance set (golden vectors) that peq_conform "
                                   "and `peq verify` check a port against");
    cmd->add_option("DIR", opt->dir, "Folder for the set (created if missing)")->required();
    cmd->add_flag("--quick", opt->quick,
                  "The small set (under 5 MB) instead of the full one (under 50 MB)");
    cmd->add_option("--device-input", opt->device_input,
                    "Also write each case a device can play as one stream as WAVDIR/CASE.wav")
        ->type_name("WAVDIR");
    cmd->callback([opt] { run_vectors(*opt); });
}

// The order matters: the folder is checked first, then the set is generated, and only then can the
// device inputs be derived from it.
void run_vectors(const VectorsOptions &opt) {
    prepare_folder(opt.dir);
    conform_set_summary summary{};
    char error[600];
    if (conform_generate_set(opt.dir.c_str(), opt.quick ? 1 : 0, &summary, error, sizeof error) !=
        0)
        throw Failure(error);
    // Megabytes are decimal here: 4,200,000 bytes print as 4.2 MB.
    std::cout << "wrote the " << (opt.quick ? "quick" : "full") << " set: " << summary.cases
              << " cases, " << summary.frames << " frames, " << std::fixed << std::setprecision(1)
              << static_cast<double>(summary.bytes) / 1e6 << " MB in " << opt.dir << "\n";
    if (!opt.device_input.empty()) {
        const int n = write_device_inputs(opt.dir, opt.device_input);
        std::cout << "wrote the input of " << n << " cases as WAV files in " << opt.device_input
                  << "\n";
    }
    std::cout << "check a build of the library: peq_conform " << opt.dir << "\n";
}

}  // namespace peq_tool
