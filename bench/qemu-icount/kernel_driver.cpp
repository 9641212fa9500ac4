// Runs the ARMv6 kernels and the C reference kernels, both widths, over one
// 256-sample block many times, for counting executed instructions per
// function under qemu (scripts/bench-arm.sh). The calls alternate between
// the designed +6 dB peak (scale 4) and low shelf (scale 32) records and
// carry their state from call to call, as the frame path does. The results
// of the two versions are compared at the end.
//
//   peq_kernel_driver CALLS STRIDE
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "signal/arm/biquad_block_armv6.hpp"
#include "signal/biquad_block.hpp"

namespace {

constexpr int32_t kBlock = 256;
constexpr peq_coef kRecords[2] = {
    {973768466, 582439370, 399731705, 4, -445300162, -973768465},  // +6 dB peak
    {121825478, 69709725, 53690104, 32, -55767840, -121302354},    // +6 dB low shelf
};

template <typename Sample>
using Kernel = void (*)(const Sample *, Sample *, const peq_coef *, peq_state *, int32_t, int32_t);

// A full-scale pseudo-random signal.
template <typename Sample>
std::vector<Sample> signal_of(size_t n) {
    std::vector<Sample> v(n);
    uint32_t r = 12345;
    for (auto &s : v) {
        r = r * 1664525u + 1013904223u;
        s = static_cast<Sample>(sizeof(Sample) == 2 ? r >> 16 : r);
    }
    return v;
}

// The block and the two final states after all calls.
template <typename Sample>
std::vector<int64_t> run(Kernel<Sample> kernel, int calls, int32_t stride) {
    std::vector<Sample> buf =
        signal_of<Sample>(static_cast<size_t>(kBlock) * static_cast<size_t>(stride));
    peq_state state[2]{};
    for (int i = 0; i < calls; ++i) {
        kernel(buf.data(), buf.data(), &kRecords[i % 2], &state[i % 2], stride, kBlock);
    }
    std::vector<int64_t> result(buf.begin(), buf.end());
    for (const peq_state &s : state) result.insert(result.end(), {s.x1, s.y2, s.x2, s.y1});
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CALLS STRIDE\n", argv[0]);
        return 2;
    }
    const int calls = std::atoi(argv[1]);
    const int32_t stride = std::atoi(argv[2]);
    if (calls < 1 || stride < 1) return 2;
#if PEQ_ARMV6_KERNELS
    const bool same16 = run(peq::signal::biquad_block16_armv6, calls, stride) ==
                        run(peq::signal::biquad_block16_c, calls, stride);
    const bool same32 = run(peq::signal::biquad_block32_armv6, calls, stride) ==
                        run(peq::signal::biquad_block32_c, calls, stride);
    std::printf("%d calls of %d samples, stride %d: 16-bit %s, 32-bit %s\n", calls, kBlock, stride,
                same16 ? "identical" : "DIFFERENT", same32 ? "identical" : "DIFFERENT");
    return same16 && same32 ? 0 : 1;
#else
    std::fprintf(stderr, "built without the ARMv6 kernels\n");
    return 1;
#endif
}
