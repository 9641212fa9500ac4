// What the settings fuzz targets share beside the library target's way of
// reporting a finding (fuzz_support.hpp): a private folder for the files a
// reader opens itself (scripts, included imports), and the checks every
// accepted settings must pass.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "fuzz_support.hpp"
#include "peq_settings/settings.hpp"

namespace peq::fuzz {

// One folder per process, made on first use, under TMPDIR.
inline const std::string &scratch_dir() {
    static const std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/peq-settings-fuzz-XXXXXX";
        if (!mkdtemp(templ.data())) fail("cannot make a scratch folder");
        return templ + "/";
    }();
    return dir;
}

// Writes `bytes` to NAME in the scratch folder and returns its path.
inline std::string put_file(const std::string &name, std::string_view bytes) {
    const std::string path = scratch_dir() + name;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write a scratch file");
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        fail("short write");
    std::fclose(f);
    return path;
}

// Settings a reader accepted: every record it makes is one the library
// takes, and the stream checks run at the edges of the rates.
inline void check_accepted(const peq_settings::Settings &s) {
    for (int channels : {1, PEQ_MAX_CHANNELS}) {
        const peq_frame_params p =
            peq_settings::to_record(s, channels, peq_settings::ZeroPhaseGains::delivered);
        require(p.scene_select >= 0 && p.scene_select <= PEQ_SCENE_COUNT,
                "scene out of range in the record");
        for (int g = 0; g < PEQ_MAX_GROUPS; ++g)
            require(p.band_count[g] >= 0 && p.band_count[g] <= PEQ_MAX_BANDS,
                    "band count out of range in the record");
        require(p.max_updates == PEQ_MAX_UPDATES_ALL ||
                    (p.max_updates >= PEQ_MAX_UPDATES_MIN && p.max_updates <= PEQ_MAX_UPDATES_MAX),
                "max_updates out of range in the record");
        require((p.channel_mask & ~((1 << channels) - 1)) == 0, "channel mask beyond the channels");
    }
    for (int rate :
         {peq_settings::limits::min_sample_rate, 44100, peq_settings::limits::max_sample_rate}) {
        std::vector<peq_settings::Diagnostic> errors;
        peq_settings::check_stream(s, rate, 2, errors);
    }
}

}  // namespace peq::fuzz
