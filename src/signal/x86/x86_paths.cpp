// The x86-64 path sets: which engine serves each stage, and whether this CPU
// runs it. The library is built for any x86-64; only the engine files get
// the AVX-512 flags, -mavx2 or -msse4.1, and their code runs only where the
// CPU model that libgcc (or compiler-rt) fills in at load time says the set
// is there. That model includes the operating system's support for the AVX
// registers; for AVX-512 the operating system's support for the mask and
// 512-bit registers is also read here, from XCR0, so that the choice does
// not rest on one runtime library's reading of it.
#include "signal/x86/x86_paths.hpp"

#include <cpuid.h>

#include <cstdint>

#include "signal/x86/engines.hpp"
#include "signal/x86/stage_forms.hpp"

namespace peq::signal::simd {
namespace {

// Whether the operating system saves and restores the SSE, AVX, mask and
// 512-bit registers (XCR0 bits 1, 2, 5, 6 and 7), read by xgetbv where
// CPUID says the operating system enabled it.
bool os_saves_zmm() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned kOsxsave = 1u << 27;
    if ((ecx & kOsxsave) == 0) return false;
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr uint32_t kZmmState = 0xE6;
    return (lo & kZmmState) == kZmmState;
}

bool avx512_runs_here() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx2") && os_saves_zmm();
}

bool avx2_runs_here() {
    __builtin_cpu_init();  // in case this runs before libgcc's constructor
    return __builtin_cpu_supports("avx2");
}

bool sse41_runs_here() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1");
}

}  // namespace

// Its window split is AVX2's (kAvx512Engine).
const PathSet kAvx512Paths{"avx512",
                           avx512_runs_here,
                           volume_scale<kAvx512Engine>,
                           window_split<kAvx512Engine>,
                           zero_phase<kAvx512Engine>,
                           cascade<kAvx512Engine>};

const PathSet kAvx2Paths{"avx2",
                         avx2_runs_here,
                         volume_scale<kAvx2Engine>,
                         window_split<kAvx2Engine>,
                         zero_phase<kAvx2Engine>,
                         cascade<kAvx2Engine>};

// SSE4.1 has no window split of its own (kSse41Engine); its CPUs run the
// reference's.
const PathSet kSse41Paths{"sse4.1", sse41_runs_here,          volume_scale<kSse41Engine>,
                          nullptr,  zero_phase<kSse41Engine>, cascade<kSse41Engine>};

}  // namespace peq::signal::simd
