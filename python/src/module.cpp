// `import peq`: the equalizer's library on numpy arrays. Equalizer keeps one
// instance's state between calls; process() runs a whole array.
#include <exception>
#include <memory>
#include <mutex>

#include "arguments.hpp"
#include "errors.hpp"
#include "stream.hpp"

namespace peq_python {

// Defined in functions.cpp. It is declared outside the unnamed namespace below, which would
// otherwise make it a different function, local to this unit.
void add_functions(py::module_ &m);

namespace {

// The numpy kinds the module takes, with the array's layout checked
// against the stream's. Problems raise before any sample is run.
enum class Kind { i16, i32, f32, f64 };

// isinstance tests the dtype without converting, so the data later reaches the library by pointer,
// uncopied. A byte-swapped array matches none of the four and is refused. Other kinds give a
// TypeError, while wrong shapes give a ValueError.
Kind kind_of(const py::array &a) {
    if (py::isinstance<py::array_t<int16_t>>(a)) return Kind::i16;
    if (py::isinstance<py::array_t<int32_t>>(a)) return Kind::i32;
    if (py::isinstance<py::array_t<float>>(a)) return Kind::f32;
    if (py::isinstance<py::array_t<double>>(a)) return Kind::f64;
    throw py::type_error(
        "samples of dtype " + py::str(a.dtype()).cast<std::string>() +
        ": give int16, int32, float32 or float64 in the machine's byte order (x.astype(np.int32))");
}

// (frames, channels), or (channels, frames) when planar; 1-D for one channel.
ArrayLayout layout_of(const py::array &a, bool planar, int channels_wanted) {
    if (a.ndim() != 1 && a.ndim() != 2)
        throw BadValue("an array of " + std::to_string(a.ndim()) + " dimensions: give " +
                       (planar ? "(channels, frames)" : "(frames, channels)"));
    ArrayLayout l;
    l.planar = planar;
    // Shape (1000, 2) means 2 channels of 1000 frames; with planar the two axes change places. A
    // 1-D array is one channel in either orientation.
    l.channels = a.ndim() == 1 ? 1 : static_cast<int>(a.shape(planar ? 0 : 1));
    l.frames = a.ndim() == 1 ? a.shape(0) : a.shape(planar ? 1 : 0);
    if (a.ndim() == 2 && (l.channels < 1 || l.channels > PEQ_MAX_CHANNELS))
        throw BadValue(
            std::to_string(l.channels) + " channels" +
            (planar ? " (shape (channels, frames))" : " (shape (frames, channels))") +
            ": the equalizer runs 1 to 8 channels; split the array into parts of at most 8");
    // A channels_wanted of 0 takes whatever count the array has. process_array() passes it,
    // because there the array decides the channel count.
    if (channels_wanted && l.channels != channels_wanted)
        throw BadValue("an array of " + std::to_string(l.channels) +
                       " channels for an equalizer of " + std::to_string(channels_wanted));
    if (l.frames == 0) throw BadValue("an empty array: give at least one frame");
    // The samples are handed on as a bare pointer and stepped through by the layout alone, so
    // numpy strides would be lost. A 1-D slice such as x[::2] is refused for the same reason.
    if (!(a.flags() & py::array::c_style))
        throw BadValue(
            "a non-contiguous array (a slice or a transpose): give np.ascontiguousarray(x)");
    return l;
}

// Keeps the input's dtype, orientation and number of dimensions and changes the frame count, which
// may be 0 when no frame is ready yet. The memory is not initialised, so the caller has to fill it
// completely.
py::array empty_like(const py::array &a, const ArrayLayout &l, int64_t frames) {
    std::vector<py::ssize_t> shape;
    if (a.ndim() == 1)
        shape = {frames};
    else if (l.planar)
        shape = {l.channels, frames};
    else
        shape = {frames, l.channels};
    return py::array(a.dtype(), shape);
}

// Turns the run-time kind into a compile-time type. The value given to f is a zero whose type
// matters and whose content does not: callers recover the type with decltype and cast their
// pointers to it. A new Kind needs a case here and a test in kind_of().
template <typename F>
void with_kind(Kind k, F f) {
    switch (k) {
        case Kind::i16:
            return f(int16_t{});
        case Kind::i32:
            return f(int32_t{});
        case Kind::f32:
            return f(float{});
        case Kind::f64:
            return f(double{});
    }
}

// preamp= and makeup= as the tool's --preamp and --makeup take them: None is
// not given; anything else is its text ("auto", "3.5"), which the tool's
// rules read.
std::optional<std::string> option_text(const py::object &value) {
    // Python's str() gives the text, so the number 3.5 and the string "3.5" are the same request.
    if (value.is_none()) return std::nullopt;
    return py::str(value).cast<std::string>();
}

// The Python object around one Stream. The constructor checks and resolves the arguments;
// process(), flush() and reset() then change the stream's state, each with mutex_ held and the GIL
// released while the library runs. Two Python threads may therefore call the same object, and
// their calls run one after the other. The stream's order is the order in which they get the lock.
// The binding lambdas below keep last_dtype and one_dim_ up to date, not process() itself.
class Equalizer {
  public:
    // Works in a fixed order: rate, settings, level, stream. The Stream is built last from a
    // finished configuration, and an exception on the way means that no Python object comes into
    // being.
    Equalizer(int rate, int channels, const py::object &settings, int frame,
              const py::object &width, bool planar, bool as_device, const py::object &preamp,
              const py::object &makeup, const py::object &master_gain, bool zero_phase,
              const py::object &max_updates, const py::object &filter_channels,
              const py::object &max_error, const std::string &kind) {
        StreamConfig c;
        c.rate = rate;
        c.channels = channels;
        c.frame_len = frame;
        // 0 means that no width was asked for; the stream settles it. The width property shows
        // None for as long as the stream reports 0.
        c.bits = width.is_none() ? 0 : width.cast<int>();
        c.planar = planar;
        c.as_device = as_device;
        // Checked ahead of the settings, since imports are fitted at this rate and a bad one
        // should be reported as such.
        if (const auto problem = peq_settings::sample_rate_problem(rate); !problem.empty())
            throw BadValue("the stream's " + problem + "; resample it first");
        std::vector<std::string> warnings;
        c.settings =
            resolve_settings(settings_request(settings, master_gain, zero_phase, max_updates,
                                              filter_channels, max_error, kind),
                             rate, warnings);
        warn_all(warnings);
        // The level rules are those of the command line and throw its UsageError. It is changed to
        // BadValue here so that Python gets the ValueError the other bad arguments give.
        try {
            const auto asked =
                peq_tool::level_request(option_text(preamp), option_text(makeup), as_device, false);
            c.level = asked.level;
            c.makeup_db = asked.makeup_db;
        } catch (const peq_tool::UsageError &e) {
            throw BadValue(e.what());
        }
        stream_ = std::make_unique<Stream>(std::move(c));
    }

    // The dtype and shape are checked before the lock is taken, so a refused array leaves the
    // stream as it was. The output is allocated while the GIL is still held, since creating an
    // array needs it; the library then writes straight into it.
    py::array process(const py::array &x) {
        const Kind k = kind_of(x);
        const ArrayLayout in = layout_of(x, stream_->config().planar, stream_->config().channels);
        // Whoever holds the lock never waits for the GIL: it is taken with
        // the GIL held and given back before the GIL is taken again.
        std::unique_lock<std::mutex> lock(mutex_);
        // Depends on what earlier calls left pending, so it must be read under the same lock as
        // the run that follows. With frames of 256 outside zero-phase mode, 100 pending and 300
        // new samples per channel give 256 ready and leave 144.
        const int64_t ready = stream_->ready_after(in.frames);
        py::array out = empty_like(x, in, ready);
        // The output shares the input's channel count and orientation; the frame count alone
        // differs.
        ArrayLayout ol = in;
        ol.frames = ready;
        run_unlocked(lock, [&] {
            with_kind(k, [&](auto zero) {
                using T = decltype(zero);
                // Runs without the GIL, so nothing here may create, copy or release a Python
                // object. Reading the data pointers is fine, because x and out are held by the
                // enclosing call.
                stream_->process(static_cast<const T *>(x.data()), in,
                                 static_cast<T *>(out.mutable_data()), ol);
            });
        });
        return out;
    }

    py::array flush(const py::object &like) {
        std::unique_lock<std::mutex> lock(mutex_);
        const StreamConfig &c = stream_->config();
        const py::dtype dtype =
            like.is_none() ? py::dtype::of<int32_t>() : py::dtype::from_args(like);
        // An empty array of the wanted dtype goes through kind_of(), so flush() accepts the same
        // four kinds as process() and refuses others with the same error, before the stream is
        // touched.
        const py::array probe(dtype, std::vector<py::ssize_t>{0});
        const Kind k = kind_of(probe);
        // Read under the lock, so that no other call can change it before the output of that size
        // is filled.
        const int64_t n = stream_->pending();
        // A one-channel stream gets a 1-D array back if its last input was 1-D, so the pieces can
        // be joined. Otherwise the shape is (channels, n) when planar and (n, channels) when not,
        // for one channel too.
        py::array out = c.channels == 1 && one_dim_ ? py::array(dtype, std::vector<py::ssize_t>{n})
                        : c.planar ? py::array(dtype, std::vector<py::ssize_t>{c.channels, n})
                                   : py::array(dtype, std::vector<py::ssize_t>{n, c.channels});
        const ArrayLayout ol{n, c.channels, c.planar};
        run_unlocked(lock, [&] {
            with_kind(k, [&](auto zero) {
                using T = decltype(zero);
                stream_->flush(static_cast<T *>(out.mutable_data()), ol);
            });
        });
        return out;
    }

    void reset() {
        // Goes through the same lock and GIL release as the other calls: starting again may prime
        // the new instance with silent frames, which takes library time.
        std::unique_lock<std::mutex> lock(mutex_);
        run_unlocked(lock, [&] { stream_->reset(); });
    }

    // Which kind flush() gives by default: that of the last input.
    py::object last_dtype;
    // Set by the process binding after a run that succeeded, and read by flush() to choose the
    // output's shape.
    bool one_dim_ = false;
    const Stream &stream() const { return *stream_; }

  private:
    // Called with both the GIL and the lock held; returns with the GIL held and the lock free. f
    // runs without the GIL and must leave Python objects alone. The lock is passed in rather than
    // taken here because callers size their output under it first.
    template <typename F>
    void run_unlocked(std::unique_lock<std::mutex> &lock, F f) {
        // Carries an exception out of the part without the GIL. If it simply propagated from f,
        // the GIL would be taken again while the mutex was still locked. Another thread that holds
        // the GIL and waits for the mutex would then block both for good.
        std::exception_ptr error;
        {
            py::gil_scoped_release nogil;
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
            // Must stay inside the block: nogil's destructor at the closing brace waits for the
            // GIL, and by then the mutex has to be free.
            lock.unlock();
        }
        // Thrown again now that the GIL is back, which pybind11 needs to turn it into a Python
        // exception.
        if (error) std::rethrow_exception(error);
    }

    std::unique_ptr<Stream> stream_;
    std::mutex mutex_;
};

// The whole array through one fresh stream: the output has its shape.
py::array process_array(const py::array &x, int rate, const py::object &settings, int frame,
                        const py::object &width, bool planar, bool as_device,
                        const py::object &preamp, const py::object &makeup,
                        const py::object &master_gain, bool zero_phase,
                        const py::object &max_updates, const py::object &filter_channels,
                        const py::object &max_error, const std::string &kind) {
    // The array is checked before the Equalizer is built, so a bad one is reported without the
    // cost of resolving settings or priming.
    const Kind k = kind_of(x);
    const ArrayLayout in = layout_of(x, planar, 0);
    // Built for its constructor, which brings the same argument checks and warnings as the class.
    // Its process() and flush() are not used, as they would allocate two arrays that then had to
    // be joined.
    Equalizer eq(rate, in.channels, settings, frame, width, planar, as_device, preamp, makeup,
                 master_gain, zero_phase, max_updates, filter_channels, max_error, kind);
    // The accessor gives a const reference, but the stream behind it is not a const object, so the
    // cast is valid. No lock is needed either: eq is local to this call and no other thread can
    // reach it.
    Stream &s = const_cast<Stream &>(eq.stream());
    // Sized for the whole input at once, because process and flush together give back as many
    // frames as went in.
    py::array out = empty_like(x, in, in.frames);
    {
        py::gil_scoped_release nogil;
        with_kind(k, [&](auto zero) {
            using T = decltype(zero);
            T *o = static_cast<T *>(out.mutable_data());
            // The stream is new, so nothing is pending and the count follows from this input
            // alone. It marks where process stops writing and flush goes on.
            const int64_t ready = s.ready_after(in.frames);
            // Planar rows are the whole array's length apart.
            s.process(static_cast<const T *>(x.data()), in, o,
                      ArrayLayout{in.frames, in.channels, planar});
            // The rest goes behind, in the same array.
            T *rest = planar ? o + ready : o + ready * in.channels;
            // For 2 channels and 1000 frames with 768 ready, the interleaved rest starts at sample
            // 1536 and has 232 frames. Planar, it starts at 768, and the layout keeps 1000 as the
            // distance between rows, so the second channel's rest lands at 1768; passing 232 there
            // would write over the first channel.
            s.flush(rest, ArrayLayout{planar ? in.frames : in.frames - ready, in.channels, planar});
        });
    }
    // What clipped, as the tool warns of it after a file.
    warn_all(peq_tool::clip_warnings(s.clips(), in.frames * in.channels, "the output",
                                     "the conversion to " + py::str(x.dtype()).cast<std::string>() +
                                         peq_tool::after_library_text(s.level().factor),
                                     s.level().clip_hint));
    return out;
}

// Copies the counters into new Python lists, one entry per channel, so a dict already handed out
// does not change as the stream goes on.
py::dict clip_counts(const peq_tool::ClipCounts &clips) {
    auto list = [](const std::vector<int64_t> &v) {
        py::list l;
        for (auto n : v) l.append(n);
        return l;
    };
    py::dict d;
    d["library"] = list(clips.library);
    d["conversion"] = list(clips.conversion);
    return d;
}

}  // namespace

}  // namespace peq_python

using namespace peq_python;

// Runs when Python imports peq: it sets the version, binds the class and the whole-array
// process(), then has add_functions() bind the rest. The name given here must match that of the
// extension file, or the import fails.
PYBIND11_MODULE(peq, m) {
    m.doc() = R"(The peq bit-exact fixed-point parametric equalizer on numpy arrays.

Equalizer keeps one library instance between calls; process() runs a
whole array; design(), response(), scenes(), fit() and export() design,
plot and author settings as the peq tool does.)";
    m.attr("__version__") = PEQ_PYTHON_VERSION;

    // The names and defaults after py::init are matched by position to the constructor's
    // parameters, so a new parameter must go into the type list, the py::arg list and the
    // constructor at the same place. PEQ_SETTINGS_KWARGS supplies the last six.
    py::class_<Equalizer>(m, "Equalizer",
                          (std::string(R"(One library instance, as `peq process` drives it.

Equalizer(rate, channels, settings, frame=256, width=None, planar=False,
          as_device=False, preamp=None, makeup=None, **settings_overrides)

rate: the stream's sampling rate in Hz (1000 to 768000).
channels: 1 to 8.
frame: samples per channel per library frame (1 to 65536; 2 to 4096 in
    zero-phase mode, as the library takes them).
width: the library's sample width, 16 or 32. By default 32; with
    as_device the width of the first input (16 for int16, else 32), as the
    device runs a source.
planar: arrays are (channels, frames) and the library is handed planar
    frames; otherwise (frames, channels) and interleaved frames.
as_device: the device stream from its first frame (bypass frames, the
    zero-phase latency, custom zero-phase gains as written). Otherwise
    the instance is primed with silent frames until its regeneration sweep
    is over, custom gains are sent halved in zero-phase mode and that
    mode's one-frame latency is taken out, as `peq process` does.
preamp: the level delivered, as the tool's --preamp: "file" (the settings'
    preamp or master gain exactly: the library's 6 dB of headroom and
    0.5 dB steps undone by a gain after it; the default for imports),
    "library" (the library's gain stage as the device applies it; the
    default for scenes and configs) or "auto" (a preamp that brings the
    cascade's largest gain to 0 dB).
makeup: a gain in dB after the library on top of the level (-40 to +40,
    saturating), as the tool's --makeup; "auto" is preamp="file".
    The gain after the library is the tool's: a Q20 factor in 32-bit
    arithmetic with saturation, the clipped samples counted (clips).
    as_device=True takes neither, as --as-device does.
Errors are the tool's messages, its options named as on its command line.
)") + settings_doc)
                              .c_str())
        .def(py::init<int, int, const py::object &, int, const py::object &, bool, bool,
                      const py::object &, const py::object &, const py::object &, bool,
                      const py::object &, const py::object &, const py::object &,
                      const std::string &>(),
             py::arg("rate"), py::arg("channels"), py::arg("settings") = py::none(), py::kw_only(),
             py::arg("frame") = PEQ_DEFAULT_FRAME_LEN, py::arg("width") = py::none(),
             py::arg("planar") = false, py::arg("as_device") = false,
             py::arg("preamp") = py::none(), py::arg("makeup") = py::none(), PEQ_SETTINGS_KWARGS)
        .def(
            "process",
            [](Equalizer &e, const py::array &x) {
                // A refused array throws here, before the two fields below are written, so they
                // still describe the last input that ran.
                py::array out = e.process(x);
                // Only an array that ran sets what flush() gives.
                e.last_dtype = x.dtype();
                e.one_dim_ = x.ndim() == 1;
                return out;
            },
            py::arg("x"), R"(Runs samples through the instance and returns those ready.

x: int16, int32, float32 or float64, C-contiguous, shaped (frames,
channels) or (channels, frames) with planar (1-D for one channel).
Integer samples are left-justified; floating point has +-1.0 as full
scale and saturates beyond it. Samples are cut into library frames
inside: the output holds every whole frame run (in zero-phase mode, the
latency taken out, one frame later) in x's kind and orientation; the
rest waits for the next call or flush(). The level's gain after the
library is applied and its clips counted (clips). The GIL is released
while the library runs. Bad arrays raise TypeError or ValueError and
change nothing.)")
        .def(
            "flush",
            [](Equalizer &e, const py::object &dtype) {
                // A dtype given by the caller goes before that of the last input, and it does not
                // change what later calls use by default.
                return e.flush(dtype.is_none() ? e.last_dtype : dtype);
            },
            py::arg("dtype") = py::none(), R"(Ends the stream: returns the samples still pending.

The part of a frame left is padded with silence and run (in zero-phase
mode with one silent frame more), so that all the outputs together are
as long as all the inputs. The kind is that of the last input unless
dtype says. The equalizer then starts again, as after reset(), but for
its clips, which stay to be read until the next process().)")
        .def("reset", &Equalizer::reset,
             "Starts the stream again: a fresh instance (primed unless as_device), nothing "
             "pending, no clips counted.")
        .def_property_readonly(
            "rate", [](const Equalizer &e) { return e.stream().config().rate; },
            "Sampling rate in Hz.")
        .def_property_readonly(
            "channels", [](const Equalizer &e) { return e.stream().config().channels; },
            "Channel count.")
        .def_property_readonly(
            "frame", [](const Equalizer &e) { return e.stream().config().frame_len; },
            "Samples per channel per library frame.")
        .def_property_readonly(
            "width",
            [](const Equalizer &e) {
                // A width of 0 means not yet decided, which Python sees as None. The casts give
                // the two branches one common type.
                return e.stream().bits() ? py::object(py::int_(e.stream().bits()))
                                         : py::object(py::none());
            },
            "The library's sample width, 16 or 32 (None until an as-device stream's first input).")
        .def_property_readonly(
            "planar", [](const Equalizer &e) { return e.stream().config().planar; },
            "Arrays are (channels, frames).")
        .def_property_readonly(
            "as_device", [](const Equalizer &e) { return e.stream().config().as_device; },
            "The device stream from its first frame.")
        .def_property_readonly(
            "level", [](const Equalizer &e) { return e.stream().level().text; },
            R"doc(The level delivered, as the tool's summary says it: "preamp -6.8 dB as the
file says", "the library's (gain stage -6.00 dB)", "automatic preamp -9.18 dB
(the cascade's largest gain +9.18 dB)".)doc")
        .def_property_readonly(
            "preamp",
            [](const Equalizer &e) { return peq_tool::level_name(e.stream().level().level); },
            "The level delivered: \"file\", \"auto\" or \"library\" (as_device: \"library\").")
        .def_property_readonly(
            "makeup", [](const Equalizer &e) { return e.stream().level().makeup_db; },
            "The makeup gain in dB after the library, on top of the level (0 for none).")
        .def_property_readonly(
            "clips", [](const Equalizer &e) { return clip_counts(e.stream().clips()); },
            R"doc(Samples clipped, per channel, of those given out since the stream started:
{"library": [...], "conversion": [...]}. "library" counts the library's
outputs at its clamp; "conversion" the others that the gain after the
library or the rounding to the output's width (int16 from the 32-bit path)
saturated, as the tool's summary counts them. flush() keeps the counts to
be read; the next input after it and reset() start them again.)doc")
        .def_property_readonly(
            "pending", [](const Equalizer &e) { return e.stream().pending(); },
            "Frames taken in and not yet given out.")
        .def_property_readonly(
            "priming_frames", [](const Equalizer &e) { return e.stream().priming_frames(); },
            "Silent frames run before the audio.")
        .def_property_readonly(
            "bypass_frames", [](const Equalizer &e) { return e.stream().bypass_frames(); },
            "Library frames that came out as bypass frames.");

    // Shares its name with the method but is a separate function on the module: it makes a new
    // stream for each call, so nothing carries over from one array to the next.
    m.def("process", &process_array, py::arg("x"), py::arg("rate"),
          py::arg("settings") = py::none(), py::kw_only(), py::arg("frame") = PEQ_DEFAULT_FRAME_LEN,
          py::arg("width") = py::none(), py::arg("planar") = false, py::arg("as_device") = false,
          py::arg("preamp") = py::none(), py::arg("makeup") = py::none(), PEQ_SETTINGS_KWARGS,
          (std::string(R"(Equalizes a whole array in one call: Equalizer.process then flush.

process(x, rate, settings, frame=256, width=None, planar=False,
        as_device=False, preamp=None, makeup=None, **settings_overrides)
        -> array of x's shape and kind

The arguments are Equalizer's; the channel count is x's. Samples that
clipped are said in a UserWarning, as the tool warns of them after a file.
)") + settings_doc)
              .c_str());
    // Adds design, response, scenes, fit and export to the same module object.
    add_functions(m);
}
