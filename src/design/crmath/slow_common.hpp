// What the slow paths share: the precision stages, the run-time number type
// and the rounding decision.
//
// A slow path computes its result as a fixed-point integer V with a proven
// bound E on its error (in units of its last place) and returns RN(V) when
// RN(V - E) and RN(V + E) agree: rounding is monotonic, so the exact value,
// which lies between them, rounds to the same double. Otherwise it repeats
// at the next stage. None of the four functions has a midpoint (or, but for
// tan(0), sin(0), cos(0) and integer powers of ten, which the callers treat
// apart, a double) as its exact value at a double argument: tan, sin and cos
// of a nonzero algebraic number are transcendental (Lindemann), and 10^y for
// a non-integer dyadic y is irrational. So a stage fails only when the exact
// value lies within E units of a midpoint. The stages keep 192, 384 and 1024
// bits, less the few bits of their error bounds; the hardest cases that
// exhaustive searches have found for these functions in double precision
// need about 120 to 130 bits, so the later stages are a reserve. Should the
// last stage still be undecided, it returns the nearest double of its value.
//
// Stack use: a few numbers of kCap limbs per frame, at most about 6 KiB in
// all (measured with -fstack-usage on x86-64 and ARMv6).
#pragma once

#include <cstdint>

#include "design/crmath/mp.hpp"

namespace peq::crmath::slow {

inline constexpr int kStageBits[3] = {192, 384, 1024};
inline constexpr int kMaxBits = 1024;
// Bits kept below the working precision in the first products (argument
// times constant), so that their truncation stays below a quarter unit.
inline constexpr int kExtra = 55;
// Two numbers of kMaxBits + 2 bits multiplied, or shifted for a quotient.
inline constexpr int kCap = 72;

using Num = mp::Nat<kCap>;

// RN(+-(v +- err) * 2^e2) agree: out is RN(+-value * 2^e2) for every value
// within err of v.
inline bool decide(const Num &v, const Num &err, int e2, bool neg, double &out) {
    if (mp::cmp(v, err) <= 0) return false;
    const double below = mp::to_double(mp::sub(v, err), e2, neg);
    const double above = mp::to_double(mp::add(v, err), e2, neg);
    if (below != above) return false;
    out = below;
    return true;
}

inline bool decide(const Num &v, uint64_t err, int e2, bool neg, double &out) {
    return decide(v, mp::from_u64<kCap>(err), e2, neg, out);
}

}  // namespace peq::crmath::slow
