// Multiprecision naturals for the slow paths and for the constants the
// compiler derives at build time.
//
// A Nat holds a natural number in 32-bit limbs, least significant first; a
// fixed-point value is a Nat read as Nat * 2^-F for an F the caller keeps.
// Every operation is exact except the ones named truncating (mul_fix, shr,
// div_small, div), whose results are the floor of the exact value. Only
// integer arithmetic is used, so a result is the same on every target, and
// every function is constexpr, so the same code computes pi, ln 2 and the
// tables at compile time. Capacities are template parameters: callers size
// them so that no operation can exceed them (an index out of range is a
// compile-time error in a constant expression).
#pragma once

#include <bit>
#include <cstdint>

namespace peq::crmath::mp {

template <int Cap>
struct Nat {
    uint32_t d[Cap] = {};
    int n = 0;  // limbs in use; d[n - 1] != 0 unless the value is 0
};

template <int C>
constexpr void trim(Nat<C> &a) {
    while (a.n > 0 && a.d[a.n - 1] == 0) --a.n;
}

template <int C>
constexpr Nat<C> from_u64(uint64_t v) {
    Nat<C> r;
    r.d[0] = static_cast<uint32_t>(v);
    r.d[1] = static_cast<uint32_t>(v >> 32);
    r.n = 2;
    trim(r);
    return r;
}

template <int C>
constexpr bool is_zero(const Nat<C> &a) {
    return a.n == 0;
}

template <int C>
constexpr int bit_length(const Nat<C> &a) {
    if (a.n == 0) return 0;
    return 32 * (a.n - 1) + (32 - std::countl_zero(a.d[a.n - 1]));
}

template <int C>
constexpr bool test_bit(const Nat<C> &a, int i) {
    if (i < 0 || i >= 32 * a.n) return false;
    return ((a.d[i / 32] >> (i % 32)) & 1u) != 0;
}

// True when any bit below position i is set.
template <int C>
constexpr bool any_below(const Nat<C> &a, int i) {
    const int full = i / 32;
    for (int k = 0; k < full && k < a.n; ++k)
        if (a.d[k] != 0) return true;
    if (full < a.n && i % 32 != 0) return (a.d[full] & ((1u << (i % 32)) - 1u)) != 0;
    return false;
}

template <int C>
constexpr int cmp(const Nat<C> &a, const Nat<C> &b) {
    if (a.n != b.n) return a.n < b.n ? -1 : 1;
    for (int i = a.n - 1; i >= 0; --i)
        if (a.d[i] != b.d[i]) return a.d[i] < b.d[i] ? -1 : 1;
    return 0;
}

template <int C>
constexpr Nat<C> add(const Nat<C> &a, const Nat<C> &b) {
    Nat<C> r;
    const int n = a.n > b.n ? a.n : b.n;
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
        const uint64_t s = uint64_t{i < a.n ? a.d[i] : 0u} + (i < b.n ? b.d[i] : 0u) + carry;
        r.d[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    r.n = n;
    if (carry != 0) r.d[r.n++] = static_cast<uint32_t>(carry);
    return r;
}

// a - b for a >= b.
template <int C>
constexpr Nat<C> sub(const Nat<C> &a, const Nat<C> &b) {
    Nat<C> r;
    uint32_t borrow = 0;
    for (int i = 0; i < a.n; ++i) {
        const uint64_t bi = uint64_t{i < b.n ? b.d[i] : 0u} + borrow;
        borrow = a.d[i] < bi ? 1u : 0u;
        r.d[i] = static_cast<uint32_t>((uint64_t{a.d[i]} | (uint64_t{borrow} << 32)) - bi);
    }
    r.n = a.n;
    trim(r);
    return r;
}

// |a - b|, and whether a < b.
template <int C>
constexpr Nat<C> abs_diff(const Nat<C> &a, const Nat<C> &b, bool &negative) {
    negative = cmp(a, b) < 0;
    return negative ? sub(b, a) : sub(a, b);
}

template <int C>
constexpr Nat<C> mul(const Nat<C> &a, const Nat<C> &b) {
    Nat<C> r;
    if (a.n == 0 || b.n == 0) return r;
    for (int i = 0; i < a.n; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < b.n; ++j) {
            const uint64_t t = uint64_t{a.d[i]} * b.d[j] + r.d[i + j] + carry;
            r.d[i + j] = static_cast<uint32_t>(t);
            carry = t >> 32;
        }
        r.d[i + b.n] = static_cast<uint32_t>(carry);
    }
    r.n = a.n + b.n;
    trim(r);
    return r;
}

template <int C>
constexpr Nat<C> mul_small(const Nat<C> &a, uint32_t m) {
    Nat<C> r;
    uint64_t carry = 0;
    for (int i = 0; i < a.n; ++i) {
        const uint64_t t = uint64_t{a.d[i]} * m + carry;
        r.d[i] = static_cast<uint32_t>(t);
        carry = t >> 32;
    }
    r.n = a.n;
    if (carry != 0) r.d[r.n++] = static_cast<uint32_t>(carry);
    trim(r);
    return r;
}

// a = floor(a / m); returns the remainder.
template <int C>
constexpr uint32_t div_small(Nat<C> &a, uint32_t m) {
    uint64_t rem = 0;
    for (int i = a.n - 1; i >= 0; --i) {
        const uint64_t cur = (rem << 32) | a.d[i];
        a.d[i] = static_cast<uint32_t>(cur / m);
        rem = cur % m;
    }
    trim(a);
    return static_cast<uint32_t>(rem);
}

template <int C>
constexpr Nat<C> shl(const Nat<C> &a, int s) {
    Nat<C> r;
    if (a.n == 0) return r;
    const int limbs = s / 32, bits = s % 32;
    for (int i = a.n - 1; i >= 0; --i) {
        const uint64_t v = uint64_t{a.d[i]} << bits;
        r.d[i + limbs + 1] |= static_cast<uint32_t>(v >> 32);
        r.d[i + limbs] |= static_cast<uint32_t>(v);
    }
    r.n = a.n + limbs + 1;
    trim(r);
    return r;
}

// floor(a / 2^s).
template <int C>
constexpr Nat<C> shr(const Nat<C> &a, int s) {
    Nat<C> r;
    const int limbs = s / 32, bits = s % 32;
    if (limbs >= a.n) return r;
    for (int i = limbs; i < a.n; ++i) {
        uint64_t v = a.d[i] >> bits;
        if (bits != 0 && i + 1 < a.n) v |= uint64_t{a.d[i + 1]} << (32 - bits);
        r.d[i - limbs] = static_cast<uint32_t>(v);
    }
    r.n = a.n - limbs;
    trim(r);
    return r;
}

// a mod 2^count.
template <int C>
constexpr Nat<C> low_bits(const Nat<C> &a, int count) {
    Nat<C> r = a;
    const int limbs = count / 32, bits = count % 32;
    if (limbs >= r.n) return r;
    if (bits == 0) {
        r.n = limbs;
    } else {
        r.d[limbs] &= (1u << bits) - 1u;
        r.n = limbs + 1;
    }
    for (int i = r.n; i < C; ++i) r.d[i] = 0;
    trim(r);
    return r;
}

// floor(a / 2^lo) mod 2^count, from a Nat of any capacity.
template <int C, int CA>
constexpr Nat<C> bit_field(const Nat<CA> &a, int lo, int count) {
    Nat<C> r;
    const int out_limbs = (count + 31) / 32;
    for (int k = 0; k < out_limbs; ++k) {
        const int pos = lo + 32 * k;
        uint64_t v = 0;
        const int i = pos / 32, b = pos % 32;
        if (i < a.n) v = a.d[i] >> b;
        if (b != 0 && i + 1 < a.n) v |= uint64_t{a.d[i + 1]} << (32 - b);
        r.d[k] = static_cast<uint32_t>(v);
    }
    r.n = out_limbs;
    if (count % 32 != 0) r.d[out_limbs - 1] &= (1u << (count % 32)) - 1u;
    trim(r);
    return r;
}

template <int C>
constexpr Nat<C> pow2(int e) {
    Nat<C> r;
    r.d[e / 32] = 1u << (e % 32);
    r.n = e / 32 + 1;
    return r;
}

// Bits [lo, lo + count) of a as an integer, count <= 64.
template <int C>
constexpr uint64_t bits_u64(const Nat<C> &a, int lo, int count) {
    uint64_t v = 0;
    for (int k = count - 1; k >= 0; --k) v = (v << 1) | (test_bit(a, lo + k) ? 1u : 0u);
    return v;
}

// floor(u / v) for v != 0: schoolbook long division in base 2^32 (Knuth,
// The Art of Computer Programming, vol. 2, 4.3.1, algorithm D).
template <int C>
constexpr Nat<C> div(const Nat<C> &u, const Nat<C> &v) {
    Nat<C> q;
    if (cmp(u, v) < 0) return q;
    if (v.n == 1) {
        q = u;
        div_small(q, v.d[0]);
        return q;
    }
    const int s = std::countl_zero(v.d[v.n - 1]);
    const Nat<C> vn = shl(v, s);
    Nat<C> un = shl(u, s);
    const int n = v.n;
    const int m = u.n - n;
    const uint64_t b = uint64_t{1} << 32;
    for (int j = m; j >= 0; --j) {
        const uint64_t num = (uint64_t{un.d[j + n]} << 32) | un.d[j + n - 1];
        uint64_t qhat = num / vn.d[n - 1];
        uint64_t rhat = num % vn.d[n - 1];
        while (qhat >= b || qhat * vn.d[n - 2] > ((rhat << 32) | un.d[j + n - 2])) {
            --qhat;
            rhat += vn.d[n - 1];
            if (rhat >= b) break;
        }
        // un[j .. j + n] -= qhat * vn
        int64_t borrow = 0;
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
            const uint64_t p = qhat * vn.d[i] + carry;
            carry = p >> 32;
            const int64_t t = int64_t{un.d[i + j]} - static_cast<int64_t>(p & 0xFFFFFFFFu) + borrow;
            un.d[i + j] = static_cast<uint32_t>(t);
            borrow = t >> 32;
        }
        const int64_t t = int64_t{un.d[j + n]} - static_cast<int64_t>(carry) + borrow;
        un.d[j + n] = static_cast<uint32_t>(t);
        if (t < 0) {  // qhat was one too large: add vn back
            --qhat;
            uint64_t c = 0;
            for (int i = 0; i < n; ++i) {
                const uint64_t s2 = uint64_t{un.d[i + j]} + vn.d[i] + c;
                un.d[i + j] = static_cast<uint32_t>(s2);
                c = s2 >> 32;
            }
            un.d[j + n] = static_cast<uint32_t>(un.d[j + n] + c);
        }
        q.d[j] = static_cast<uint32_t>(qhat);
    }
    q.n = m + 1;
    trim(q);
    return q;
}

// floor(a * b / 2^f): the fixed-point product, truncated (error below one
// unit of 2^-f).
template <int C>
constexpr Nat<C> mul_fix(const Nat<C> &a, const Nat<C> &b, int f) {
    return shr(mul(a, b), f);
}

// The double nearest to (-1)^neg * a * 2^e2, ties to even, with gradual
// underflow and overflow to infinity exactly as IEEE rounding of the exact
// value gives them.
template <int C>
constexpr double to_double(const Nat<C> &a, int e2, bool neg) {
    const uint64_t sign = neg ? uint64_t{1} << 63 : 0;
    if (a.n == 0) return std::bit_cast<double>(sign);
    const int b = bit_length(a);
    int E = b - 1 + e2;  // a * 2^e2 lies in [2^E, 2^(E + 1))
    if (E > 1023) return std::bit_cast<double>(sign | 0x7FF0000000000000u);
    const int p = E >= -1022 ? 53 : E + 1075;  // significant bits the format keeps
    if (p < 0) return std::bit_cast<double>(sign);
    const int drop = b - p;
    uint64_t m;
    if (drop <= 0) {
        m = bits_u64(a, 0, b) << -drop;
    } else {
        m = p > 0 ? bits_u64(a, drop, p) : 0;
        const bool round = test_bit(a, drop - 1);
        const bool sticky = any_below(a, drop - 1);
        if (round && (sticky || (m & 1u) != 0)) ++m;
    }
    if (E < -1022) return std::bit_cast<double>(sign | m);  // 2^52 encodes 2^-1022
    if (m == uint64_t{1} << 53) {
        m >>= 1;
        if (++E > 1023) return std::bit_cast<double>(sign | 0x7FF0000000000000u);
    }
    return std::bit_cast<double>(sign | (static_cast<uint64_t>(E + 1023) << 52) |
                                 (m & ((uint64_t{1} << 52) - 1)));
}

// A finite nonzero double as m * 2^e with m a 53-bit-or-fewer integer.
struct Decomposed {
    uint64_t m;
    int e;
    bool neg;
};

constexpr Decomposed decompose(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    Decomposed d{};
    d.neg = (bits >> 63) != 0;
    if (biased == 0) {
        d.m = frac;
        d.e = -1074;
    } else {
        d.m = frac | (uint64_t{1} << 52);
        d.e = biased - 1075;
    }
    return d;
}

// The exact value of a double as a fixed-point Nat with f fraction bits
// (the double must be a multiple of 2^-f).
template <int C>
constexpr Nat<C> from_double(double x, int f) {
    const Decomposed d = decompose(x);
    const Nat<C> m = from_u64<C>(d.m);
    return d.e + f >= 0 ? shl(m, d.e + f) : shr(m, -(d.e + f));
}

}  // namespace peq::crmath::mp
