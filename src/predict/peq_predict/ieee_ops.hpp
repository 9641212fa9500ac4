// The designs' division and square root, rounded to nearest (ties to even)
// exactly as IEEE 754 rounds them. Where double arithmetic is emulated in
// software (ARM soft-float, __SOFTFP__), the C runtime's division costs
// about 500 instructions and the C library's square root about 2,300 (it
// divides and multiplies in soft-float doubles); here the same results come
// from a fixed-point reciprocal or reciprocal square root and an exact
// integer remainder in 100 to 150. Elsewhere the hardware computes them.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "peq_predict/crmath/fixed.hpp"

namespace peq::design {

namespace ieee_detail {

inline constexpr uint64_t kMantissa = (uint64_t{1} << 52) - 1;
inline constexpr uint64_t kHidden = uint64_t{1} << 52;

// Field of a double's biased exponent.
inline int field_of(uint64_t bits) {
    return static_cast<int>((bits >> 52) & 0x7FF);
}

// isqrt(v) = floor(sqrt(v)), for the table below (compile time only).
constexpr uint64_t isqrt(uint64_t v) {
    uint64_t r = v, next = (r + 1) / 2;
    while (next < r) r = next, next = (r + v / r) / 2;
    return r;
}

// Initial reciprocal square roots: 2^16 / sqrt(alpha) at the middle of the
// i-th of 192 intervals of width 1/64 of [1, 4), alpha = (129 + 2i) / 128,
// rounded: round(sqrt(2^39 / (129 + 2i))).
struct RsqrtTable {
    uint16_t v[192];
};

constexpr RsqrtTable rsqrt_table() {
    RsqrtTable t{};
    for (uint64_t i = 0; i < 192; ++i)
        t.v[i] = static_cast<uint16_t>((isqrt((uint64_t{1} << 55) / (129 + 2 * i)) + 128) >> 8);
    return t;
}

inline constexpr RsqrtTable kRsqrtTable = rsqrt_table();

// y within 2^-57 of 2^63 / sqrt(alpha) (relative), for a in [2^62, 2^64),
// alpha = a / 2^62 in [1, 4).
//
// Newton's step for 1/sqrt(alpha), y' = y + y e / 2 with e = 1 - alpha y^2,
// turns y = (1 - r) / sqrt(alpha) into (1 - 3r^2/2 + r^3/2) / sqrt(alpha).
// The table is within 2^-8 (half an interval's 1/128 over 2 alpha) plus its
// rounding 2^-16: r0 <= 2^-7.99. Two steps in 32-bit words (alpha in Q30,
// y in Q31, y^2 truncated to Q30, e to Q32, y e / 2 to Q31: 2^-29.9 in
// all): r1 <= 2^-15.4, r2 <= 2^-30.2 + 2^-29.9 < 2^-29; the last in 64-bit
// words (y^2 to Q62, e to Q60, y e / 2 to Q63: 2^-59.4) leaves r3 <= 1.5 *
// 2^-58 + 2^-59.4 < 2^-57.
inline uint64_t rsqrt64(uint64_t a) {
    namespace fx = crmath::fx;
    uint32_t y = static_cast<uint32_t>(kRsqrtTable.v[(a >> 56) - 64]) << 15;  // Q31
    const uint64_t a30 = a >> 32;                                             // Q30
    for (int step = 0; step < 2; ++step) {
        const uint64_t y2 = (static_cast<uint64_t>(y) * y) >> 32;             // Q30
        const auto e = static_cast<int64_t>((uint64_t{1} << 60) - a30 * y2);  // Q60
        y = static_cast<uint32_t>(static_cast<int64_t>(y) +
                                  ((static_cast<int64_t>(y) * (e >> 28)) >> 33));
    }
    const uint64_t y63 = static_cast<uint64_t>(y) << 32;
    const uint64_t y2 = fx::mul64(y63, y63).hi;                            // Q62
    const fx::u128 e = fx::sub({uint64_t{1} << 60, 0}, fx::mul64(a, y2));  // Q124
    const auto e60 = static_cast<int64_t>(e.hi);
    const fx::u128 p = fx::mul64(y63, static_cast<uint64_t>(e60 >= 0 ? e60 : -e60));  // Q123
    const uint64_t half_ye = (p.hi << 3) | (p.lo >> 61);                              // Q63
    return e60 >= 0 ? y63 + half_ye : y63 - half_ye;
}

}  // namespace ieee_detail

// RN(a / b) into out for normal a and b whose quotient is normal even after
// rounding; false for every other pair (zeros, subnormals, infinities, NaN,
// overflow or underflow), which the caller divides the usual way.
//
// With a = x 2^ea, b = y 2^eb (53-bit x, y, x shifted once when x < y),
// X = x 2^52 / y lies in [2^52, 2^53) and the result is RN(X) 2^(ea - eb -
// 52). r = fx::recip64(y 2^11) is 2^115 / y within 2^-58 from below, so q =
// floor(x r / 2^63) is at most X and above X - X 2^-58 - 1 > X - 2: floor(X)
// is q or q + 1. The remainder x 2^52 - q y then lies in [0, 2y) < 2^55, so
// 64-bit arithmetic modulo 2^64 gives it exactly; one comparison with y
// fixes floor(X) and leaves the remainder rem in [0, y), and 2 rem against
// y rounds to nearest, a tie to even.
inline bool divide_by_integers(double a, double b, double &out) {
    namespace fx = crmath::fx;
    using namespace ieee_detail;
    const uint64_t ab = std::bit_cast<uint64_t>(a), bb = std::bit_cast<uint64_t>(b);
    const int fa = field_of(ab), fb = field_of(bb);
    if (fa == 0 || fa == 0x7FF || fb == 0 || fb == 0x7FF) return false;
    uint64_t x = (ab & kMantissa) | kHidden;
    const uint64_t y = (bb & kMantissa) | kHidden;
    int e = fa - fb;  // exponent of the quotient
    if (x < y) {
        x <<= 1;
        --e;
    }
    if (e < -1022 || e > 1022) return false;
    const fx::u128 p = fx::mul64(x, fx::recip64(y << 11));
    uint64_t q = (p.hi << 1) | (p.lo >> 63);
    uint64_t rem = (x << 52) - q * y;
    if (rem >= y) {
        ++q;
        rem -= y;
    }
    const bool up = 2 * rem > y || (2 * rem == y && (q & 1u) != 0);
    const uint64_t bits = (static_cast<uint64_t>(e + 1023) << 52) + (q - kHidden) + (up ? 1u : 0u);
    out = std::bit_cast<double>(bits | ((ab ^ bb) & (uint64_t{1} << 63)));
    return true;
}

// RN(sqrt(v)) into out for a positive normal v; false otherwise.
//
// With v = m' 2^(E' - 52), E' even (m' = 2m when v's exponent E is odd),
// N = m' 2^52 lies in [2^104, 2^106), sqrt(N) in [2^52, 2^53), and the
// result is RN(sqrt(N)) 2^(E'/2 - 52). s = floor(alpha y / 2^73) with
// alpha = m' 2^10 and y = rsqrt64(alpha) is sqrt(N) within 2^-57 2^53 + 1
// < 1.1, so floor(sqrt(N)) is s - 1, s or s + 1, which the exact remainder
// N - s^2 (a 128-bit product) tells apart. A square root is never a
// midpoint (its square would need 107 bits), so rem = N - s^2 in [0, 2s]
// rounds up exactly when rem > s.
inline bool sqrt_by_integers(double v, double &out) {
    namespace fx = crmath::fx;
    using namespace ieee_detail;
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int f = field_of(bits);
    if ((bits >> 63) != 0 || f == 0 || f == 0x7FF) return false;
    uint64_t m = (bits & kMantissa) | kHidden;
    int e = f - 1023;
    if ((e & 1) != 0) {
        m <<= 1;
        --e;
    }
    const uint64_t a = m << 10;
    uint64_t s = fx::mul64(a, rsqrt64(a)).hi >> 9;
    const fx::u128 n = {m >> 12, m << 52};
    fx::u128 sq = fx::mul64(s, s);
    if (fx::less(n, sq)) {  // s is one above floor(sqrt(N))
        sq = fx::sub(sq, {0, 2 * s - 1});
        --s;
    } else if (!fx::less(fx::sub(n, sq), {0, 2 * s + 1})) {  // one below
        sq = fx::add(sq, {0, 2 * s + 1});
        ++s;
    }
    const fx::u128 rem = fx::sub(n, sq);
    const bool up = rem.hi != 0 || rem.lo > s;
    out = std::bit_cast<double>((static_cast<uint64_t>(e / 2 + 1022) << 52) + s + (up ? 1u : 0u));
    return true;
}

// a / b and sqrt(v) as the designs compute them.
inline double quot(double a, double b) {
#if defined(__SOFTFP__)
    double q;
    if (divide_by_integers(a, b, q)) return q;
#endif
    return a / b;
}

inline double root(double v) {
#if defined(__SOFTFP__)
    double r;
    if (sqrt_by_integers(v, r)) return r;
#endif
    return std::sqrt(v);
}

}  // namespace peq::design
