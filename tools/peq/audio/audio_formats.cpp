// Names, widths and the choice of the output's format.
#include <algorithm>
#include <cctype>
#include <map>

#include "audio_io.hpp"
#include "errors.hpp"

namespace peq_tool {

// Translates between libsndfile's integer format codes and the names, extensions and widths users
// deal with, and settles the format the output is written in. A code is a container ORed with a
// sample encoding, so the functions mask out the half they need; a zero container or encoding
// means none was asked for. Choosing an output first fixes the container, from the option, the
// path or the input, then tests encodings against it with libsndfile's own check. Requests that
// cannot be met end in a UsageError.
int format_bits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
            return 8;
        // Compressed encodings count at the width they decode to, not the bits they store: IMA
        // ADPCM keeps 4 bits a sample but is 16 here, so its fallback in choose_output_format is
        // 16-bit PCM.
        case SF_FORMAT_PCM_16:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
        case SF_FORMAT_IMA_ADPCM:
        case SF_FORMAT_MS_ADPCM:
        case SF_FORMAT_GSM610:
        case SF_FORMAT_VOX_ADPCM:
        case SF_FORMAT_G721_32:
        case SF_FORMAT_G723_24:
        case SF_FORMAT_G723_40:
        case SF_FORMAT_DWVW_12:
        case SF_FORMAT_DWVW_16:
        case SF_FORMAT_DPCM_8:
        case SF_FORMAT_DPCM_16:
        case SF_FORMAT_NMS_ADPCM_16:
        case SF_FORMAT_NMS_ADPCM_24:
        case SF_FORMAT_NMS_ADPCM_32:
        case SF_FORMAT_ALAC_16:
            return 16;
        case SF_FORMAT_ALAC_20:
            return 20;
        case SF_FORMAT_PCM_24:
        case SF_FORMAT_DWVW_24:
        case SF_FORMAT_ALAC_24:
            return 24;
        // Takes in 32-bit PCM, float, double, the lossy codecs and unknown codes, so 32 alone does
        // not mean integer samples; callers also ask is_float_coded.
        default:
            return 32;
    }
}

// Narrower than format_bits(format) <= 16: u-law has 16 bits there but is false here, because its
// two read paths round differently.
bool shorts_are_exact(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            return true;
        default:
            return false;
    }
}

// AudioReader relies on this both to switch on normalised doubles and to pick its read path, so an
// encoding added here changes how its samples are read as well as the output's fallback.
bool is_float_coded(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE:
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III:
            return true;
        default:
            return false;
    }
}

std::string format_name(int format) {
    SF_FORMAT_INFO major{}, sub{};
    // SFC_GET_FORMAT_INFO looks up either a container or an encoding, so each half is masked out
    // and asked for on its own.
    major.format = format & SF_FORMAT_TYPEMASK;
    sub.format = format & SF_FORMAT_SUBMASK;
    std::string s =
        sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name
            ? major.name
            : "unknown container";
    s += ", ";
    s += sf_command(nullptr, SFC_GET_FORMAT_INFO, &sub, sizeof sub) == 0 && sub.name
             ? sub.name
             : "unknown encoding";
    return s;
}

// Matches exactly, so "WAV" is refused although the extension .WAV is accepted. Every code in the
// map is nonzero, which lets callers keep 0 for "not given". The list in the error message repeats
// the map's keys and has to change with them.
int container_from_name(const std::string &name) {
    static const std::map<std::string, int> m = {
        {"wav", SF_FORMAT_WAV}, {"aiff", SF_FORMAT_AIFF}, {"flac", SF_FORMAT_FLAC},
        {"caf", SF_FORMAT_CAF}, {"w64", SF_FORMAT_W64},   {"rf64", SF_FORMAT_RF64},
        {"au", SF_FORMAT_AU},   {"ogg", SF_FORMAT_OGG},   {"mp3", SF_FORMAT_MPEG},
    };
    auto it = m.find(name);
    if (it == m.end())
        throw UsageError("unknown container '" + name +
                         "'; accepted: wav, aiff, flac, caf, w64, rf64, au, ogg, mp3");
    return it->second;
}

int subtype_from_name(const std::string &name) {
    static const std::map<std::string, int> m = {
        {"pcm16", SF_FORMAT_PCM_16}, {"pcm24", SF_FORMAT_PCM_24},  {"pcm32", SF_FORMAT_PCM_32},
        {"float", SF_FORMAT_FLOAT},  {"double", SF_FORMAT_DOUBLE}, {"vorbis", SF_FORMAT_VORBIS},
    };
    auto it = m.find(name);
    if (it == m.end())
        throw UsageError("unknown sample format '" + name +
                         "'; accepted: pcm16, pcm24, pcm32, float, double, vorbis");
    return it->second;
}

namespace {

std::string lower_extension(const std::string &path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "/a.b/out" has no extension, while
    // "/a.b/out.WAV" gives "wav".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    return ext;
}

}  // namespace

// Tries the fixed table, then libsndfile's own list, then the names to refuse. 0 means the
// extension decides nothing, and output_container then falls back to the input's container.
int container_from_extension(const std::string &path) {
    const std::string ext = lower_extension(path);
    if (ext.empty()) return 0;
    static const std::map<std::string, int> m = {
        {"wav", SF_FORMAT_WAV},   {"wave", SF_FORMAT_WAV}, {"flac", SF_FORMAT_FLAC},
        {"aiff", SF_FORMAT_AIFF}, {"aif", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG},
        {"oga", SF_FORMAT_OGG},   {"opus", SF_FORMAT_OGG}, {"caf", SF_FORMAT_CAF},
        {"w64", SF_FORMAT_W64},   {"au", SF_FORMAT_AU},    {"snd", SF_FORMAT_AU},
        {"rf64", SF_FORMAT_RF64}, {"mp3", SF_FORMAT_MPEG}, {"mp2", SF_FORMAT_MPEG},
        {"m1a", SF_FORMAT_MPEG},
    };
    // The table goes first because it holds aliases such as "wave" and "aif", and because several
    // libsndfile containers share the extension "wav".
    if (auto it = m.find(ext); it != m.end()) return it->second;
    // The rest of what this libsndfile writes, by its own extensions; not
    // .raw, whose data say nothing of their format (written as the input's).
    if (ext == "raw") return 0;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int k = 0; k < count; ++k) {
        SF_FORMAT_INFO info{};
        // The field is an index going in and the container's code coming out, so it is set afresh
        // on each pass.
        info.format = k;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension &&
            ext == info.extension)
            return info.format;
    }
    // Audio formats libsndfile does not write: refused rather than written
    // as another container's data under their name.
    static const std::map<std::string, std::string> unwritable = {
        {"m4a", "MPEG-4 (AAC, ALAC)"},
        {"m4b", "MPEG-4 (AAC)"},
        {"mp4", "MPEG-4"},
        {"aac", "AAC"},
        {"alac", "ALAC"},
        {"wma", "Windows Media Audio"},
        {"ape", "Monkey's Audio"},
        {"wv", "WavPack"},
        {"mka", "Matroska"},
        {"webm", "WebM"},
        {"ac3", "AC-3"},
        {"eac3", "E-AC-3"},
        {"dts", "DTS"},
        {"dsf", "DSD"},
        {"dff", "DSD"},
        {"tta", "True Audio"},
        {"amr", "AMR"},
    };
    // Reached only when libsndfile lists no container for the extension.
    if (auto it = unwritable.find(ext); it != unwritable.end())
        throw UsageError(
            path + ": libsndfile cannot write " + it->second + " (." + ext +
            "); name the output .flac, .wav, .ogg, .opus or .mp3, or give --container");
    // An unknown extension is no error: "out.foo" from a FLAC input is written as FLAC.
    return 0;
}

// Needed where the container alone is ambiguous: .opus maps to Ogg, which also holds Vorbis. A
// plain .ogg gives 0, leaving the input's encoding to be tried first.
int subtype_from_extension(const std::string &path) {
    const std::string ext = lower_extension(path);
    if (ext == "opus") return SF_FORMAT_OPUS;
    if (ext == "mp3") return SF_FORMAT_MPEG_LAYER_III;
    if (ext == "mp2") return SF_FORMAT_MPEG_LAYER_II;
    return 0;
}

namespace {

std::string container_name(int major) {
    SF_FORMAT_INFO info{};
    info.format = major;
    return sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name
               ? info.name
               : "this container";
}

// The rates MPEG audio has. libsndfile's format check passes others and
// its encoder then fails to open (leaking the encoder), so they are
// refused here first.
bool mpeg_rate(int rate) {
    for (int r : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        if (rate == r) return true;
    return false;
}

// The answer depends on channels and rate as well as the code, so the same format may suit one
// input and not another.
bool writable(int format, const AudioFormat &in) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && !mpeg_rate(in.sample_rate)) return false;
    SF_INFO info{};
    info.channels = in.channels;
    info.samplerate = in.sample_rate;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// --container, else OUT's extension, else WAV for stdout, else the input's.
int output_container(const AudioFormat &in, const std::string &out_path, int container) {
    // An explicit container skips the extension altogether, so "out.m4a" with --container wav does
    // not raise the error for .m4a.
    int major = container ? container : container_from_extension(out_path);
    // Masking keeps only the container; the input's byte-order bits are dropped and the output
    // takes the container's default order.
    if (!major) major = out_path == "-" ? SF_FORMAT_WAV : in.format & SF_FORMAT_TYPEMASK;
    return major;
}

}  // namespace

// Unlike choose_output_format this has no fallback list: a narrower or wider encoding would alter
// the samples, so anything but the exact PCM width is refused.
int choose_device_output_format(const AudioFormat &in, const std::string &out_path, int container,
                                int subtype, int device_bits) {
    const int major = output_container(in, out_path, container);
    const int pcm = device_bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_32;
    const std::string width = std::to_string(device_bits) + "-bit";
    // Naming the device's own width is allowed: pcm16 passes with 16 bits, while pcm24 or float
    // throws.
    if (subtype && subtype != pcm)
        throw UsageError(out_path + ": --as-device writes the device's " + width +
                         " samples unchanged; " + format_name(major | subtype) +
                         " would change them: give --sample-format pcm" +
                         std::to_string(device_bits) + " or leave it out");
    if (!writable(major | pcm, in))
        throw UsageError(out_path + ": --as-device writes the device's " + width +
                         " samples unchanged, and " + container_name(major) + " cannot hold " +
                         width + " PCM with " + std::to_string(in.channels) + " channels at " +
                         std::to_string(in.sample_rate) +
                         " Hz; write WAV, W64, RF64, CAF, AIFF or AU (--container wav)");
    return major | pcm;
}

int choose_output_format(const AudioFormat &in, const std::string &out_path, int container,
                         int subtype) {
    const int major = output_container(in, out_path, container);
    // An encoding the user named is written or refused, never replaced by a near one.
    if (subtype) {
        if (!writable(major | subtype, in))
            throw UsageError(out_path + ": libsndfile cannot write " +
                             format_name(major | subtype) + " with " + std::to_string(in.channels) +
                             " channels at " + std::to_string(in.sample_rate) +
                             " Hz; choose another --container or --sample-format");
        return major | subtype;
    }
    // The input's samples where the container takes them; else the nearest:
    // floating point stays floating point (or 24 bits), a lossy source
    // becomes 16-bit PCM as sox and ffmpeg make it, and PCM keeps its width.
    const int in_sub = in.format & SF_FORMAT_SUBMASK;
    // Candidates are in order of preference and the first writable one wins, so the order of the
    // insertions below decides the result. Repeats only cost a second check.
    std::vector<int> candidates = {in_sub};
    // Goes ahead of the input's encoding, or a Vorbis input would stay Vorbis in "out.opus". With
    // --container given the extension has no say here either.
    if (!container)
        if (const int named = subtype_from_extension(out_path))
            candidates.insert(candidates.begin(), named);
    const int bits = format_bits(in.format);
    // Lossy sources count as 32 bits in format_bits; without this flag an MP3 written to FLAC
    // would come out as 24-bit instead of 16-bit PCM.
    const bool lossy = in_sub == SF_FORMAT_VORBIS || in_sub == SF_FORMAT_OPUS ||
                       (in_sub >= SF_FORMAT_MPEG_LAYER_I && in_sub <= SF_FORMAT_MPEG_LAYER_III);
    // Lets a double input become float in a container that takes no doubles, before any integer
    // width is tried.
    if (in_sub == SF_FORMAT_FLOAT || in_sub == SF_FORMAT_DOUBLE)
        candidates.push_back(SF_FORMAT_FLOAT);
    // 32-bit integers ask for PCM_32, 20- and 24-bit ones for PCM_24. Float and double also get
    // PCM_24, though their width is 32.
    if (!lossy && bits > 16)
        candidates.push_back(bits > 24 && !is_float_coded(in.format) ? SF_FORMAT_PCM_32
                                                                     : SF_FORMAT_PCM_24);
    // Matters for 32-bit integers, whose previous candidate was PCM_32: a container without it,
    // such as FLAC, gets 24 bits rather than dropping to 16. For the others it repeats the entry
    // above.
    if (!lossy && bits > 16) candidates.push_back(SF_FORMAT_PCM_24);
    candidates.push_back(SF_FORMAT_PCM_16);
    candidates.push_back(SF_FORMAT_VORBIS);          // the Ogg container's
    candidates.push_back(SF_FORMAT_MPEG_LAYER_III);  // MPEG's
    // An 8-bit unsigned WAV written to FLAC has the candidates PCM_U8, PCM_16, Vorbis and MPEG
    // layer III; FLAC refuses the first and takes PCM_16.
    for (int sub : candidates)
        if (writable(major | sub, in)) return major | sub;
    // Reached when channels or rate rule out every candidate, as for a 96 kHz input and "out.mp3",
    // where writable refuses the rate whatever the encoding.
    throw UsageError(
        out_path + ": libsndfile cannot write " + container_name(major) + " with " +
        std::to_string(in.channels) + " channels at " + std::to_string(in.sample_rate) + " Hz" +
        (major == SF_FORMAT_MPEG ? " (MPEG takes 1 or 2 channels at 8 to 48 kHz)" : "") +
        "; choose another --container or --sample-format");
}

}  // namespace peq_tool
