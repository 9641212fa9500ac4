// Slow path of tan, sin and cos: exact integer arithmetic at a working
// precision of fw fraction bits, for any finite |x| >= 2^-27.
//
// Reduction (Payne and Hanek): with x = m 2^e (m < 2^53), y = x * 2/pi
// modulo 4 needs only the bits 2^-i of 2/pi with e - 1 <= i <= e + fw + 55:
// lower i contribute multiples of 4, and the omitted tail contributes below
// m 2^-(fw + 55) < 2^-(fw + 2). k = round(y), f = y - k (|f| <= 1/2), kept
// to fw bits (together within 1.25 units), r = f pi/2 within 4 units.
// Series (constants.hpp): sin r and cos r within 6n + 16 units for n terms.
// tan = sin/cos or -cos/sin: the quotient Q = floor(num 2^S / den) with at
// least fw + 2 bits, within Q (E/num + E/den) (1 + 2^-32) + 1 units, bounded
// with num and den taken at their lowest power of two.
// 2/pi is held to 2112 bits, enough for e <= 971 (the largest finite x) at
// the last stage; pi/2 to 1088.
#include "design/crmath/constants.hpp"
#include "peq_predict/crmath/crmath.hpp"
#include "design/crmath/slow_common.hpp"

namespace peq::crmath {
namespace {

using slow::Num;

constexpr int kGBits = 2112;
constexpr int kPiBits = 1088;

constexpr mp::Nat<68> make_two_over_pi() {
    return mp::bit_field<68>(consts::two_over_pi<140>(kGBits), 0, kGBits);
}
constexpr mp::Nat<36> make_pi_half() {
    return mp::bit_field<36>(consts::pi<40>(kPiBits - 1), 0, kPiBits + 1);
}

constexpr mp::Nat<68> kTwoOverPi = make_two_over_pi();
constexpr mp::Nat<36> kPiHalf = make_pi_half();  // pi/2 with kPiBits fraction bits

struct Reduced {
    Num r;     // |r| * 2^fw
    bool neg;  // r < 0
    unsigned quadrant;
};

Reduced reduce(const mp::Decomposed &d, int fw) {
    const int fb = fw + slow::kExtra;
    const int last = d.e + fb;
    const int first = d.e - 1 > 1 ? d.e - 1 : 1;
    // Bit 2^-i of 2/pi is bit kGBits - i of kTwoOverPi.
    const Num chunk = mp::bit_field<slow::kCap>(kTwoOverPi, kGBits - last, last - first + 1);
    const Num y = mp::mul(chunk, mp::from_u64<slow::kCap>(d.m));  // y mod 4 at fb bits
    auto quadrant = static_cast<unsigned>(mp::bits_u64(y, fb, 2));
    Num frac = mp::low_bits(y, fb);
    const bool neg = mp::test_bit(frac, fb - 1);
    if (neg) {
        frac = mp::sub(mp::pow2<slow::kCap>(fb), frac);
        quadrant = (quadrant + 1) & 3u;
    }
    const Num f = mp::shr(frac, slow::kExtra);
    const Num pi_half = mp::bit_field<slow::kCap>(kPiHalf, kPiBits - fw, fw + 1);
    return {mp::mul_fix(f, pi_half, fw), neg, quadrant};
}

enum class Fn { sin, cos, tan };

// One stage; false when it cannot decide (always true at the last stage).
bool attempt(double x, Fn fn, int fw, bool last, double &out) {
    const mp::Decomposed d = mp::decompose(x);
    const Reduced red = reduce(d, fw);
    uint32_t terms = 0;
    const consts::SinCos<slow::kCap> sc = consts::sin_cos(red.r, fw, &terms);
    const uint64_t err = 6u * uint64_t{terms} + 16u;

    if (fn != Fn::tan) {
        const unsigned q = fn == Fn::sin ? red.quadrant : (red.quadrant + 1) & 3u;
        const bool use_sin = (q & 1u) == 0;
        bool neg = q >= 2;
        if (use_sin && red.neg) neg = !neg;
        if (fn == Fn::sin && d.neg) neg = !neg;
        const Num &v = use_sin ? sc.s : sc.c;
        if (slow::decide(v, err, -fw, neg, out)) return true;
        if (last) out = mp::to_double(v, -fw, neg);
        return last;
    }

    const bool odd = (red.quadrant & 1u) != 0;
    const Num &num = odd ? sc.c : sc.s;
    const Num &den = odd ? sc.s : sc.c;
    const bool neg = (d.neg != red.neg) != odd;
    const int bn = mp::bit_length(num), bd = mp::bit_length(den);
    if (bn == 0 || bd == 0) {  // only when r is lost in the error: not decided
        if (last) out = neg ? -0.0 : 0.0;
        return last;
    }
    const int s = fw + 3 + bd - bn > 0 ? fw + 3 + bd - bn : 0;
    const Num q = mp::div(mp::shl(num, s), den);
    // Relative errors of num and den below 2^-40 keep the bound's second
    // order inside its 2^-32 allowance.
    if (bn > 104 && bd > 104) {
        const int bq = mp::bit_length(q);
        const Num e = mp::from_u64<slow::kCap>(err);
        Num bound = mp::add(mp::shl(e, bq - bn + 1), mp::shl(e, bq - bd + 1));
        bound = mp::add(mp::add(bound, mp::shr(bound, 32)), mp::from_u64<slow::kCap>(2));
        if (slow::decide(q, bound, -s, neg, out)) return true;
    }
    if (last) out = mp::to_double(q, -s, neg);
    return last;
}

double evaluate(double x, Fn fn, int first_stage) {
    double out = 0.0;
    for (int stage = first_stage; stage < detail::kSlowStages; ++stage)
        if (attempt(x, fn, slow::kStageBits[stage], stage == detail::kSlowStages - 1, out)) break;
    return out;
}

}  // namespace

namespace detail {

double tan_slow(double x, int first_stage) {
    return evaluate(x, Fn::tan, first_stage);
}
double sin_slow(double x, int first_stage) {
    return evaluate(x, Fn::sin, first_stage);
}
double cos_slow(double x, int first_stage) {
    return evaluate(x, Fn::cos, first_stage);
}

}  // namespace detail
}  // namespace peq::crmath
