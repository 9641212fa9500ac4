// Check mode's wrapper (checked_stage.hpp). Built only with PEQ_CHECK_ASM.
//
// The copies are as large as the instance and the frame, which has no bound
// a stack could promise, so they come from malloc: check mode is a test
// build, and a build without it allocates nothing. A failed allocation
// stops the program like a difference, so a check is never skipped.
#include "signal/checked_stage.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peq::signal {
namespace {

[[noreturn]] void stop(const char *path, const char *stage, const char *what) {
    std::fprintf(stderr, "peq check mode: the %s %s %s\n", path, stage, what);
    std::fflush(stderr);
    __builtin_trap();
}

// The frame as the stages read it: 16-bit samples in two bytes, any other
// width in four.
std::size_t stage_frame_bytes(const peq_ctrl &c) {
    if (c.frame_len <= 0 || c.channel_count <= 0) return 0;
    const std::size_t width = c.bits_per_sample == 16 ? sizeof(int16_t) : sizeof(int32_t);
    return static_cast<std::size_t>(c.frame_len) * static_cast<std::size_t>(c.channel_count) *
           width;
}

void *copy_of(const void *from, std::size_t bytes, const char *path, const char *stage) {
    void *to = std::malloc(bytes);
    if (to == nullptr) stop(path, stage, "cannot be checked: no memory for the copies");
    std::memcpy(to, from, bytes);
    return to;
}

bool same(const void *a, const void *b, std::size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

// The instance and the frame before the stage. The stage reads in_buf (the
// gain stage) and reads and writes out_buf; in_buf may equal out_buf.
struct Before {
    peq_instance *inst = nullptr;
    void *in = nullptr, *out = nullptr;
    std::size_t bytes = 0;

    Before(const peq_instance *live, const char *path, const char *stage) {
        const peq_ctrl &c = live->ctrl;
        inst = static_cast<peq_instance *>(copy_of(live, sizeof *live, path, stage));
        bytes = stage_frame_bytes(c);
        if (bytes == 0) return;
        if (c.out_buf != nullptr) out = copy_of(c.out_buf, bytes, path, stage);
        if (c.in_buf == c.out_buf) {
            in = out;
        } else if (c.in_buf != nullptr) {
            in = copy_of(c.in_buf, bytes, path, stage);
        }
        inst->ctrl.in_buf = in;
        inst->ctrl.out_buf = out;
    }
    ~Before() {
        if (in != out) std::free(in);
        std::free(out);
        std::free(inst);
    }
    Before(const Before &) = delete;
    Before &operator=(const Before &) = delete;

    // Whether the live instance and frame hold what this copy holds.
    bool equals(const peq_instance *live) const {
        const peq_ctrl &c = live->ctrl;
        if (in != nullptr && !same(in, c.in_buf, bytes)) return false;
        if (out != nullptr && !same(out, c.out_buf, bytes)) return false;
        // The buffer words differ by design; compare the rest.
        const void *in_word = inst->ctrl.in_buf;
        void *out_word = inst->ctrl.out_buf;
        inst->ctrl.in_buf = c.in_buf;
        inst->ctrl.out_buf = c.out_buf;
        const bool equal = same(inst, live, sizeof *live);
        inst->ctrl.in_buf = in_word;
        inst->ctrl.out_buf = out_word;
        return equal;
    }
};

}  // namespace

bool run_checked(const char *path, const char *stage, StageForm form,
                 void (*reference)(peq_instance *), peq_instance *inst) {
    Before copy(inst, path, stage);
    if (!form(inst)) {
        if (!copy.equals(inst))
            stop(path, stage, "declined the case but changed the instance or the frame");
        reference(inst);
        return false;
    }
    reference(copy.inst);
    if (!copy.equals(inst)) stop(path, stage, "differs from the C reference");
    return true;
}

}  // namespace peq::signal
