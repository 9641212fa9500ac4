// Slow path of 10^y: exact integer arithmetic at a working precision of fw
// fraction bits, for 2^-56 <= |y| < 324, every result rounded once at its
// own precision (overflow, underflow and subnormal results included).
// Integer y >= 0 are exact: 10^y = 5^y 2^y (10^23 is the one midpoint).
#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/slow_common.hpp"

namespace peq::crmath {
namespace {

// t = y log2(10) from the bits of log2(10) down to 2^-(e + fw + 55) for
// y = m 2^e (the rest contributes below 2^-(fw + 2)), n = round(t),
// f = t - n (|f| <= 1/2) kept to fw bits (within 1.25 units), u = f ln 2
// within 3 units, e^u by its series within 4n + 8 units (constants.hpp),
// and 10^y = e^u 2^n rounded once, subnormal or not.
constexpr int kLogBits = 1088;

constexpr mp::Nat<36> make_log2_10() {
    return mp::bit_field<36>(consts::log2_10<76>(kLogBits), 0, kLogBits + 2);
}
constexpr mp::Nat<36> make_ln2() {
    return mp::bit_field<36>(consts::ln2<40>(kLogBits), 0, kLogBits);
}

constexpr mp::Nat<36> kLog2_10 = make_log2_10();  // kLogBits fraction bits
constexpr mp::Nat<36> kLn2 = make_ln2();

using slow::Num;

bool exp10_attempt(const mp::Decomposed &d, int fw, bool last, double &out) {
    const int fb = fw + slow::kExtra;
    const int bits = d.e + fb;  // |y| < 324 has e <= -44, so bits <= fw + 11
    const Num l = mp::bit_field<slow::kCap>(kLog2_10, kLogBits - bits, bits + 2);
    const Num t = mp::mul(l, mp::from_u64<slow::kCap>(d.m));  // |t| * 2^fb
    const Num half = mp::pow2<slow::kCap>(fb - 1);
    const uint64_t n_abs = mp::bits_u64(mp::shr(mp::add(t, half), fb), 0, 12);
    bool f_neg = false;
    const Num f =
        mp::shr(mp::abs_diff(t, mp::shl(mp::from_u64<slow::kCap>(n_abs), fb), f_neg), slow::kExtra);
    const Num ln2 = mp::bit_field<slow::kCap>(kLn2, kLogBits - fw, fw);
    const Num u = mp::mul_fix(f, ln2, fw);
    uint32_t terms = 0;
    const Num v = consts::exp_series(u, fw, f_neg != d.neg, &terms);
    const int n = d.neg ? -static_cast<int>(n_abs) : static_cast<int>(n_abs);
    if (slow::decide(v, 4u * uint64_t{terms} + 8u, n - fw, false, out)) return true;
    if (last) out = mp::to_double(v, n - fw, false);
    return last;
}

}  // namespace

namespace detail {

double exp10_slow(double y, int first_stage) {
    const mp::Decomposed d = mp::decompose(y);
    // A non-negative integer y (y <= 308): 10^y = 5^y 2^y exactly.
    if (!d.neg && d.e < 0 && d.e >= -52 && (d.m & ((uint64_t{1} << -d.e) - 1)) == 0) {
        const int k = static_cast<int>(d.m >> -d.e);
        Num p = mp::from_u64<slow::kCap>(1);
        for (int i = 0; i < k; ++i) p = mp::mul_small(p, 5);
        return mp::to_double(p, k, false);
    }
    double out = 0.0;
    for (int stage = first_stage; stage < kSlowStages; ++stage)
        if (exp10_attempt(d, slow::kStageBits[stage], stage == kSlowStages - 1, out)) break;
    return out;
}

}  // namespace detail
}  // namespace peq::crmath
