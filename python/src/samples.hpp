// Samples between numpy's kinds and the library's widths, by the rules the
// peq tool reads and writes files with: integer samples are left-justified
// (16-bit ones shifted up into the 32-bit path, 32-bit ones shifted down
// into the 16-bit path), floating point has +-1.0 as full scale and
// saturates beyond it (NaN is silence), and the 32-bit path goes back to
// 16 bits rounded to nearest (the tool's `--dither none`).
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace peq_python {

template <typename T>
inline constexpr bool is_float_v = std::is_floating_point_v<T>;

// A floating-point sample as the tool's reader makes it a 32-bit one:
// nearbyint(x * 2^31) within +-1.0, saturated beyond, NaN as 0. Adding and
// taking away 1.5 * 2^52 rounds to nearest, ties to even, as nearbyint does
// in the default rounding mode, and without a call, so the loops vectorize.
inline int32_t float_to_32(double x) {
    constexpr double round_magic = 6755399441055744.0;
    const double v = (x * 2147483648.0 + round_magic) - round_magic;
    const double within = v > 2147483647.0 ? 2147483647.0 : v;
    return x > 1.0 ? INT32_MAX : x < -1.0 ? INT32_MIN : x != x ? 0 : static_cast<int32_t>(within);
}

// One input sample in the library's width T.
template <typename T, typename In>
inline T to_library(In x) {
    if constexpr (is_float_v<In>) {
        const int32_t v = float_to_32(static_cast<double>(x));
        if constexpr (sizeof(T) == 2)
            return static_cast<int16_t>(v >> 16);
        else
            return v;
    } else if constexpr (sizeof(T) == sizeof(In)) {
        return static_cast<T>(x);
    } else if constexpr (sizeof(T) == 4) {  // 16-bit input, 32-bit path
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(x)) << 16);
    } else {  // 32-bit input, 16-bit path
        return static_cast<int16_t>(static_cast<int32_t>(x) >> 16);
    }
}

// A 32-bit sample to 16 bits, to nearest, before saturation (the top of
// the range rounds to 32768).
inline int64_t round_32_to_16(int64_t v) {
    return (v + 32768) >> 16;
}

// One library sample of width T as the output kind.
template <typename Out, typename T>
inline Out from_library(T v) {
    if constexpr (is_float_v<Out>) {
        return static_cast<Out>(static_cast<double>(v) / (sizeof(T) == 2 ? 32768.0 : 2147483648.0));
    } else if constexpr (sizeof(T) == sizeof(Out)) {
        return static_cast<Out>(v);
    } else if constexpr (sizeof(Out) == 4) {  // 16-bit path, 32-bit output
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) << 16);
    } else {  // 32-bit path, 16-bit output: to nearest, saturating
        const int64_t r = round_32_to_16(v);
        return static_cast<int16_t>(r > 32767 ? 32767 : r);
    }
}

// Whether from_library<Out> saturates v: only a 32-bit sample rounded to 16
// bits can.
template <typename Out, typename T>
inline bool saturates(T v) {
    if constexpr (!is_float_v<Out> && sizeof(Out) == 2 && sizeof(T) == 4)
        return round_32_to_16(v) > 32767;
    else
        return false;
}

// How an array holds its samples: interleaved arrays are (frames,
// channels); planar ones (channels, frames), each row `frames` apart.
struct ArrayLayout {
    int64_t frames = 0;
    int channels = 1;
    bool planar = false;
};

}  // namespace peq_python
