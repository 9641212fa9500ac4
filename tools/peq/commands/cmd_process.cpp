// `peq process`: equalize audio files with the library, at its best by
// default or exactly as the device would (--as-device): the options, and
// the batch of files in parallel jobs.
#include "cmd_process.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>

#include "audio_io.hpp"
#include "cli_settings.hpp"
#include "errors.hpp"
#include "frame_length.hpp"
#include "numeric_options.hpp"
#include "peq_settings/convert.hpp"
#include "process_file.hpp"
#include "progress.hpp"
#include "safe_output.hpp"
#include "warnings.hpp"

namespace peq_tool {

namespace {

// Runs audio files through the equalizer, as one IN OUT pair or as a batch into a directory.
// run_process finds the inputs' sampling rates, builds one ProcessJob from the options, checks the
// frame length, and only then plans the outputs and starts the workers. The job is shared by the
// workers as a const reference, and it points at a Script owned by run_process, so both must
// outlive run_batch. The workers share a counter that hands out files, a failure count and the
// first usage error. Checks that can refuse the whole batch come before the first file is
// processed.
std::string base_name(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct WorkItem {
    std::string in, out;
};

// Before anything is written: no output of a batch may replace one of its
// inputs or another of its outputs.
void refuse_overwrites(const std::vector<WorkItem> &work) {
    // Problems are collected rather than thrown one by one, so a single run names each clash.
    std::vector<std::string> problems;
    // Two spellings of one file must give the same key. The path is used where identify_file
    // supplies one; otherwise device and inode stand for the file, as in "5:77".
    auto key = [](const FileIdentity &id) {
        return id.path.empty() ? std::to_string(id.device) + ":" + std::to_string(id.inode)
                               : id.path;
    };
    std::map<std::string, std::string> inputs;  // identity -> name
    // The inputs are all entered before any output is looked at, so an output that would replace
    // an input later in the list is caught as well.
    for (const auto &w : work)
        if (auto id = identify_file(w.in)) inputs.emplace(key(*id), w.in);
    std::map<std::string, std::string> outputs;  // identity -> the input it comes from
    for (const auto &w : work) {
        const auto id = identify_file(w.out);
        if (!id) continue;
        const std::string k = key(*id);
        if (auto it = inputs.find(k); it != inputs.end())
            problems.push_back(w.out + " (from " + w.in + ") would replace the input " +
                               it->second);
        // Inputs a/x.wav and b/x.wav both lead to DIR/x.wav: the second emplace finds the key
        // taken, and it->second still names the first input.
        if (auto [it, fresh] = outputs.emplace(k, w.in); !fresh)
            problems.push_back(it->second + " and " + w.in + " would both be written to " + w.out);
    }
    if (problems.empty()) return;
    std::string msg = "nothing was processed: ";
    if (problems.size() == 1)
        msg += problems.front();
    else
        for (const auto &p : problems) msg += "\n  " + p;
    msg += "\n(choose another --out-dir, or give inputs with different names)";
    throw Failure(msg);
}

// Imports are fitted at the rate of the audio: the first input's now, every
// other rate's once in make_job. Only regular files are looked at: a FIFO or
// stdin is read once, by its job, which converts at the rate it finds.
std::vector<int> input_rates(const ProcessOptions &opt) {
    std::vector<int> rates;
    // Without --out-dir the second name is the output, so only the first is examined. The min
    // covers an empty list.
    for (size_t i = 0;
         i < (opt.out_dir.empty() ? std::min<size_t>(1, opt.files.size()) : opt.files.size());
         ++i) {
        struct stat st {};
        // The test comes before sf_open because opening and reading a pipe here would use up data
        // its job still needs.
        if (opt.files[i] == "-" || stat(opt.files[i].c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        SF_INFO info{};
        // A file that cannot be opened is passed over without an error and adds no rate.
        if (SNDFILE *f = sf_open(opt.files[i].c_str(), SFM_READ, &info)) {
            // Rates are kept once each in the order first seen: 44100, 48000, 44100 gives 44100,
            // 48000. The order matters, since rates[0] is the rate the settings and the script are
            // resolved at.
            if (info.samplerate > 0 &&
                std::find(rates.begin(), rates.end(), info.samplerate) == rates.end())
                rates.push_back(info.samplerate);
            sf_close(f);
        }
    }
    return rates;
}

// The job every file of the batch runs, but its script.
ProcessJob make_job(const ProcessOptions &opt, const std::vector<int> &rates) {
    ProcessJob job;
    const int first_rate = rates.empty() ? peq_settings::default_conversion_rate : rates[0];
    job.stream.settings = opt.settings.resolve(true, first_rate);
    const auto &settings = job.stream.settings;
    // Starts at 1 because resolve has already handled the first rate. Settings without source
    // definitions do not depend on the rate and skip the loop.
    for (size_t i = 1; i < rates.size() && settings.has_source_definitions(); ++i) {
        // The conversion works in place, so each rate starts from its own copy and the settings
        // for the first rate stay as they are.
        auto other = settings;
        auto rep = peq_settings::convert_sources(other, rates[i]);
        print_warnings(rep.warnings);
        if (!rep.errors.empty())
            fail_with(rep.errors, settings.source + " at " + std::to_string(rates[i]) + " Hz");
        job.at_rate[rates[i]] = other;
    }
    job.stream.frame_len = opt.frame;
    // 0 means --bits was not given; the job's own default then stands.
    if (opt.bits) job.bits = opt.bits;
    job.stream.planar = opt.planar;
    job.stream.as_device = opt.as_device;
    job.strict_length = opt.strict_length;
    if (!opt.container.empty()) job.container = container_from_name(opt.container);
    if (!opt.sample_format.empty()) job.subtype = subtype_from_name(opt.sample_format);
    // Three states: not given leaves the optional empty, "none" stores false and "tpdf" stores
    // true.
    if (!opt.dither.empty()) job.dither = opt.dither == "tpdf";
    // The option strings are empty when not given; nullopt lets level_request tell that from a
    // value.
    auto given = [](const std::string &v) {
        return v.empty() ? std::nullopt : std::optional<std::string>(v);
    };
    const LevelRequest asked = level_request(given(opt.preamp), given(opt.makeup), opt.as_device,
                                             job.dither.value_or(false));
    job.level = asked.level;
    job.makeup_db = asked.makeup_db;
    // A level asked for wins; otherwise the default depends on the kind of settings loaded. Here
    // it decides only whether the warning about scripts applies.
    const Level level = job.level.value_or(default_level(settings));
    if (level != Level::library && opt.script.size())
        warn(
            "the level is set from the master gain of the first frame; the script's changes of the "
            "master gain are applied by the library's gain stage, in its steps");
    return job;
}

// IN OUT, or each input into --out-dir, which is made only once no output
// would replace an input or another output.
std::vector<WorkItem> plan_work(const ProcessOptions &opt) {
    std::vector<WorkItem> work;
    if (opt.out_dir.empty()) {
        if (opt.files.size() != 2)
            throw UsageError("give IN OUT, or several inputs with --out-dir DIR");
        work.push_back({opt.files[0], opt.files[1]});
    } else {
        for (const auto &f : opt.files) {
            if (f == "-")
                throw UsageError("stdin ('-') has no name to write into --out-dir; give IN OUT");
            // Only the last path component is kept: music/a.wav goes to DIR/a.wav, whatever folder
            // it came from.
            work.push_back({f, (std::filesystem::path(opt.out_dir) / base_name(f)).string()});
        }
        refuse_overwrites(work);
        // A directory that already exists is accepted through EEXIST. mkdir makes one level, so a
        // missing parent is an error.
        if (mkdir(opt.out_dir.c_str(), 0777) != 0 && errno != EEXIST)
            throw Failure(opt.out_dir +
                          ": cannot create the output directory: " + std::strerror(errno));
    }
    return work;
}

// The files in --jobs parallel jobs. A single file's error is the command's;
// in a batch each failure is reported and counted, and a usage error ends
// the command once every job is done.
void run_batch(const std::vector<WorkItem> &work, const ProcessJob &job,
               const ProcessOptions &opt) {
    ProgressBoard board(!opt.quiet);
    // The workers' shared position in the list. Each takes the next index when it is free, so a
    // long file does not hold up the others.
    std::atomic<size_t> next{0};
    std::atomic<int> failures{0};
    std::mutex usage_mutex;
    std::exception_ptr usage;
    const bool single = work.size() == 1;
    auto worker = [&] {
        // The atomic increment gives each index to one worker. With three files and two workers,
        // indices 0 to 2 are processed, and 3 and 4 end the two loops.
        for (size_t i; (i = next++) < work.size();) {
            try {
                const auto r = process_file(work[i].in, work[i].out, job, &board);
                if (!opt.quiet) {
                    for (const auto &w : r.warnings) board.message(w);
                    for (const auto &w : r.clip_warnings) board.message(w);
                    board.message(r.summary);
                }
            } catch (const UsageError &) {
                // Rethrowing is possible only because a single file means one job, run on the
                // calling thread. An exception leaving a std::thread would terminate the program.
                if (single) throw;
                std::lock_guard<std::mutex> lock(usage_mutex);
                // Only the first usage error is kept, for rethrowing after the join; the other
                // files still get their turn.
                if (!usage) usage = std::current_exception();
                ++failures;
            } catch (const std::exception &e) {
                if (single) throw;
                board.message(std::string("error: ") + e.what());
                ++failures;
            }
        }
    };
    // Never more workers than files, which also guarantees that a single file starts no extra
    // thread.
    const int jobs = std::min<int>(opt.jobs, static_cast<int>(work.size()));
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is itself a worker, through the direct call below.
    for (int j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker();
    // The threads use this function's locals by reference, so they must end before it does. After
    // the join, usage can be read without the mutex.
    for (auto &t : threads) t.join();
    // A usage error takes precedence over the count of failed files.
    if (usage) std::rethrow_exception(usage);
    if (failures)
        throw Failure(std::to_string(failures.load()) + " of " + std::to_string(work.size()) +
                      " file" + (work.size() == 1 ? "" : "s") + " failed");
}

}  // namespace

void setup_subcommand_process(CLI::App &app) {
    // The callback's copy of the pointer keeps the options alive until parsing is done. Empty
    // strings and a bits value of 0 mean "not given", and make_job relies on that.
    auto opt = std::make_shared<ProcessOptions>();
    auto *cmd = app.add_subcommand(
        "process", "Equalize audio files with the library (at its best, or --as-device)");
    cmd->add_option("files", opt->files,
                    "IN OUT, or several inputs with --out-dir; '-' is stdin or stdout")
        ->required();
    opt->settings.add_to(*cmd, true);
    cmd->add_option("--frame", opt->frame,
                    with_default("Samples per channel per library frame", PEQ_DEFAULT_FRAME_LEN));
    cmd->add_option("--bits", opt->bits,
                    "Library sample width, 16 or 32 (default 32; with --as-device 16 for sources "
                    "of 16 bits or fewer, as the device runs them)")
        ->check(CLI::IsMember({16, 32}));
    cmd->add_flag("--planar", opt->planar,
                  "Hand the library planar frames (channel after channel)");
    cmd->add_flag("--as-device", opt->as_device,
                  "Reproduce the device stream from its first frame: its sample width, bypass "
                  "frames, latency, the library's samples unchanged");
    cmd->add_option("--dither", opt->dither,
                    "none or tpdf (default tpdf where the output has 16 bits or fewer and the "
                    "library's are more)")
        ->check(CLI::IsMember({"none", "tpdf"}));
    cmd->add_option(
           "--preamp", opt->preamp,
           "The level delivered: 'file' (the settings' preamp or master gain exactly, the "
           "library's headroom and 0.5 dB steps undone after it; the default for imports), "
           "'library' (the library's gain stage as the device applies it; the default for scenes "
           "and configs) or 'auto' (a preamp that brings the cascade's largest gain to 0 dB)")
        ->check(CLI::IsMember({"file", "library", "auto"}));
    cmd->add_option("--makeup", opt->makeup,
                    "Gain in dB after the library (-40 to +40, saturating) on top of the level, or "
                    "'auto' for --preamp file (a flat setting at master gain 0 is unity)");
    cmd->add_option("--script", opt->script,
                    "JSON list of timed setting changes (by frame or seconds)");
    cmd->add_option("--out-dir", opt->out_dir, "Write each input as DIR/<its name> (batch)");
    cmd->add_option("--jobs", opt->jobs, "Files processed in parallel, one instance each")
        ->check(CLI::Range(1, 256));
    cmd->add_option("--container", opt->container,
                    "Output container: wav, aiff, flac, caf, w64, rf64, au, ogg (default: from "
                    "OUT's extension, else as the input)");
    cmd->add_option("--sample-format", opt->sample_format,
                    "Output samples: pcm16, pcm24, pcm32, float, double, vorbis (default: as the "
                    "input where the container takes it)");
    cmd->add_flag("--quiet,-q", opt->quiet, "No progress, no summary, no warnings (errors only)");
    cmd->add_flag("--strict-length", opt->strict_length,
                  "An input that ends before the length its header claims (a cut file or stream) "
                  "is an error: exit status 1 and no OUT file (a stream already written stays "
                  "cut), instead of a warning");

    cmd->callback([opt] { run_process(*opt); });
}

void run_process(const ProcessOptions &opt) {
    // Has to come first, since make_job and the reading of the script can already warn.
    if (opt.quiet) silence_warnings();
    const auto rates = input_rates(opt);
    ProcessJob job = make_job(opt, rates);
    // The job holds a pointer to this object, not a copy, so it must stay in this scope until
    // run_batch returns.
    Script script;
    if (!opt.script.empty()) {
        std::vector<std::string> warnings;
        script = read_script(opt.script, warnings,
                             rates.empty() ? peq_settings::default_conversion_rate : rates[0]);
        for (const auto &w : warnings) warn(w);
        job.stream.script = &script;
    }
    // Once, for the settings and every change of the script, before any
    // file is opened or folder made.
    check_frame_length(job.stream.frame_len, job.stream.settings, job.stream.script);
    // The argument is evaluated before run_batch starts, so a refused overwrite or a directory
    // that cannot be made stops the command with no file processed.
    run_batch(plan_work(opt), job, opt);
}

}  // namespace peq_tool
