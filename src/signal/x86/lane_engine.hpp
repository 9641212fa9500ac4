// The vector section engine, written once over an instruction-set policy `A`
// (lanes, loads, 32 x 32 -> 64-bit products of even lanes, shifts, clamps).
// Included only by the per-ISA files, each compiled for its own instruction
// set; everything here has internal linkage so that no copy built for one
// instruction set can stand in for another.
//
// Arithmetic per lane is the reference section's, bit for bit:
// hi(u, v) = floor((u v + 2^31) / 2^32) from the exact 64-bit product; the
// five terms wrap modulo 2^32; the sum is shifted left by 2 or 5 in 32 bits,
// clamped to 31 bits and doubled. A 64-bit product sits in a 64-bit lane, so
// one multiply serves the even lanes and one the odd lanes (moved down by 32
// bits). Adding 2^31 to the 64-bit product and keeping the upper 32 bits is
// the rounding; the upper halves are then summed with 32-bit adds, which wrap
// like the reference and never carry into a neighbour. A policy whose lanes
// are 64 bits wide (A::kPaired false: AVX-512, a section per 64-bit lane,
// its word in the lower half) has no odd lanes: one multiply serves every
// lane, and the sum's upper half is moved down into the lane's word.
//
// The recursion is rearranged so that only the a1 x y1 term waits for the
// previous output: at step k the terms of x_k that belong to steps k + 1 and
// k + 2 (b1 x_k, b2 x_k) and a2 x y_(k-1) are summed ahead (r1: the rest of
// step k + 1's sum, r2: b2 x_k for step k + 2). Sums modulo 2^32 do not depend
// on their order, so the result is the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "signal/x86/lane_plan.hpp"
#include "signal/x86/lane_ring.hpp"

namespace peq::signal::simd {
namespace {

// Half: the plan's coefficient words fit doubled, its histories are even
// (PassLanes::half), and the engine keeps every output at half its value,
// the clamped sum y_int itself, with doubled words to multiply it: 2c x v/2
// is the same exact product as c x v, hence the same rounded high word. That
// drops the doubling from every section's recursion; the tail doubles what
// goes back to the rows. Only without selected lanes: with channels across
// lanes every stage but the first takes a half input from the one below; in
// a 16-bit wavefront every position does, the head's samples halved (exactly:
// they are multiples of 65536).
template <class A, int K, int S, typename Row, bool Narrow, bool Pass, bool Half = false>
class Lanes {
    using V = typename A::V;
    static constexpr int W = A::W;
    // Two sections per 64-bit lane (even and odd), or one.
    static constexpr bool kPaired = A::kPaired;
    static_assert(K >= 1 && K <= W && W % K == 0);
    static_assert(K == W || sizeof(Row) == 4, "a wavefront runs on an int32 tile");
    static_assert(!Half || (!Pass && (K == W || Narrow)));
    // Stages whose inputs are half values, and whose input words are doubled.
    static constexpr bool half_input(int s) { return Half && (s > 0 || K < W); }

  public:
    Lanes(PassLanes &plan, const RowBlock &block)
        : plan_(plan),
          base_(static_cast<Row *>(block.first)),
          step_(block.row_step),
          rows_(block.rows),
          turn_(block.turn),
          depth_(plan.depth) {}

    void run() {
        Live lv;
        load_plan(lv);
        const int32_t total = rows_ + depth_ - 1;
        const int32_t fill_end = depth_ - 1 < total ? depth_ - 1 : total;
        // The masked steps run while the wavefront fills (positions not
        // reached yet keep their history) and while it drains (the last two
        // steps of every lane are kept): both phases run one copy of the
        // masked step, which the few steps they take need no more of.
        int32_t t = 0;
        int32_t masked_end = fill_end;
        for (;;) {
#pragma GCC unroll 1
            for (; t < masked_end; ++t) step<true>(lv, t);
            if (t >= total) break;
            for (; t < rows_ - 2; ++t) step<false>(lv, t);
            masked_end = total;
        }
        read_back_histories < W, S, Half, Half &&K<W>(plan_, ring_);
    }

  private:
    // What changes from step to step, in a local of run() whose address never
    // escapes, so that it can live in registers: the frame stores (through
    // vector types, which may alias anything) cannot touch it.
    struct Live {
        V r1e[S], r1o[S], r2e[S], r2o[S], y[S], out[S];
    };

    // What stage s handed on in the last step: its output, for 16-bit
    // samples the output's 16-bit sample; with a lane selected, what the
    // step kept. Formed where it is taken, so that only the outputs stay
    // live from step to step.
    V handed_on(const Live &lv, int s) const {
        if constexpr (Pass) {
            return lv.out[s];
        } else if constexpr (Narrow) {
            return A::and_(lv.y[s], m16_);
        } else {
            return lv.y[s];
        }
    }

    static V term(V c, V v, V round) {
        return A::add64(A::mul(c, v), round);
    }

    inline __attribute__((always_inline)) void load_plan(Live &lv) {
        round_ = A::round();
        lo_ = A::clamp_bound(-(int32_t{1} << 30));
        hi_ = A::clamp_bound((int32_t{1} << 30) - 1);
        // The upper half of each word: a 16-bit output in internal form (for
        // a half output, the upper 17 bits).
        m16_ = A::set1(Half ? -32768 : -65536);
        rows_v_ = A::set1(rows_);
        for (int s = 0; s < S; ++s) {
            const StageLanes &L = plan_.st[s];
            const int32_t *words[5] = {L.b0, L.b1, L.b2, L.a1, L.a2};
            for (int i = 0; i < 5; ++i) {
                ce_[s][i] = A::load(words[i]);
                // Doubled: the feedback words, and the input words of stages
                // that take a half output.
                if (Half && (i >= 3 || half_input(s))) ce_[s][i] = A::add32(ce_[s][i], ce_[s][i]);
                if constexpr (kPaired) co_[s][i] = A::odd(ce_[s][i]);
            }
            sh_[s] = A::shift_info(L.shift);
            pm_[s] = A::load(L.pass);
            pos_[s] = A::load(L.pos);
            // The history's share of the first two sums, r1 = b1 x1 + b2 x2 +
            // a1 y1 + a2 y2 and r2 = b2 x1 + a2 y1 (each product rounded, the
            // sums wrapped), as the even-lane and odd-lane sums keep it (in
            // the upper half of each 64-bit lane); the previous output then
            // counts as 0, and hi(c, 0) = 0.
            V x1 = A::load(L.x1), x2 = A::load(L.x2), y1 = A::load(L.y1), y2 = A::load(L.y2);
            if constexpr (Half) {
                y1 = A::template sra<1>(y1);
                y2 = A::template sra<1>(y2);
                if (half_input(s)) {
                    x1 = A::template sra<1>(x1);
                    x2 = A::template sra<1>(x2);
                }
            }
            const V b2x1e = term(ce_[s][2], x1, round_), a2y1e = term(ce_[s][4], y1, round_);
            lv.r2e[s] = A::add32(b2x1e, a2y1e);
            lv.r1e[s] =
                A::add32(A::add32(term(ce_[s][1], x1, round_), term(ce_[s][2], x2, round_)),
                         A::add32(term(ce_[s][3], y1, round_), term(ce_[s][4], y2, round_)));
            if constexpr (kPaired) {
                const V x1o = A::odd(x1), x2o = A::odd(x2), y1o = A::odd(y1), y2o = A::odd(y2);
                const V b2x1o = term(co_[s][2], x1o, round_), a2y1o = term(co_[s][4], y1o, round_);
                lv.r2o[s] = A::add32(b2x1o, a2y1o);
                lv.r1o[s] =
                    A::add32(A::add32(term(co_[s][1], x1o, round_), term(co_[s][2], x2o, round_)),
                             A::add32(term(co_[s][3], y1o, round_), term(co_[s][4], y2o, round_)));
            }
            lv.y[s] = A::zero();
            lv.out[s] = A::zero();
        }
        if constexpr (K < W) {
            // The tail, position D - 1: lanes K ((D - 1) / S) onward of stage
            // (D - 1) % S.
            tail_ = A::tail_control(K * ((depth_ - 1) / S));
            tail_stage_ = (depth_ - 1) % S;
        }
    }

    // Row t of the block in internal form, as lanes 0 .. W - 1 (K = W), or
    // as lanes W - K .. W - 1 (a wavefront's head lanes; a broadcast of the
    // row's K words, which no recent tail store overlaps, so the load need
    // not wait for one). Steps past the last row read the last row again:
    // no active lane uses it then.
    template <bool Clamp>
    V head(int32_t t) const {
        if (Clamp && t >= rows_) t = rows_ - 1;
        if constexpr (K == W) {
            const Row *r = frame_row(t);
            if constexpr (sizeof(Row) == 2) {
                return A::load16(r);
            } else {
                return A::load(r);
            }
        } else {
            return A::template broadcast<K>(base_ + static_cast<std::ptrdiff_t>(t) * K);
        }
    }

    Row *frame_row(int32_t t) const {
        if (turn_ != 0 && t >= turn_) t = 2 * turn_ - 1 - t;
        return base_ + static_cast<std::ptrdiff_t>(t) * step_;
    }

    void tail(int32_t r, V v) {
        if constexpr (K == W) {
            Row *p = frame_row(r);
            if constexpr (sizeof(Row) == 2) {
                // A half output's 16-bit sample is its upper 17 bits.
                if constexpr (Half) {
                    A::template store16<15>(p, v);
                } else {
                    A::store16(p, v);
                }
            } else {
                if constexpr (Half) v = A::add32(v, v);
                A::store(p, v);
            }
        } else {
            if constexpr (Half) v = A::add32(v, v);
            // Lanes past the K outputs land on rows the heads have already
            // read (D - 1 >= (W - K) / K) or in the tile's spare words.
            A::store(base_ + static_cast<std::ptrdiff_t>(r) * K, A::tail_extract(v, tail_));
        }
    }

    V active(int32_t t, int s) const {
        const V d = A::sub32(A::set1(t), pos_[s]);
        return A::and_(A::cmpgt(d, A::set1(-1)), A::cmpgt(rows_v_, d));
    }

    template <bool Masked>
    inline __attribute__((always_inline)) void step(Live &lv, int32_t t) {
        V in = head<Masked>(t);
        if constexpr (Half && K < W) in = A::template sra<1>(in);
        // Stages in descending order: each reads the outputs of the step
        // before, which the lower stages overwrite only after it; stage 0's
        // share of the last stage is kept before that stage overwrites it.
        const V back = handed_on(lv, S - 1);
#pragma GCC unroll 8
        for (int s = S - 1; s >= 0; --s) {
            // With channels across lanes a stage is one chain position, so
            // while the pass fills and drains a whole stage waits or works.
            constexpr bool kWholeStages = K == W;
            if (Masked && kWholeStages && (t < s || t >= rows_ + s)) continue;
            // Stage 0 takes the head input and the last stage's outputs moved
            // up by K lanes; every other stage the outputs of the stage below.
            V x0;
            if constexpr (K == W) {
                x0 = s == 0 ? in : handed_on(lv, s - 1);
            } else {
                x0 = s == 0 ? A::template shift_in<K>(back, in) : handed_on(lv, s - 1);
            }
            const V y1 = lv.y[s];
            // Even lanes, then odd lanes, each sum finished before the next
            // is begun so that few values are live at a time. This step's sum
            // is r1 + b0 x0 + a1 y1; the late term goes last, added to a sum
            // whose lower half is 2^31, so that one 64-bit add rounds it and
            // adds it. With channels across lanes that is a1 y1 (the
            // recursion); in a wavefront b0 x0, because there a vector's input
            // is its own output one step before, moved across lanes. The next
            // steps' partial sums: r1 = r2 + b1 x0 + a2 y1, r2 = b2 x0.
            // Without odd lanes a wavefront sums its two late terms apart
            // (r1 + b0 x0 rounded by the 64-bit add, a1 y1 rounded by its
            // own) and then together, so that neither waits for the other.
            V ae, ao;
            if constexpr (K == W) {
                ae = A::add32(lv.r1e[s], term(ce_[s][0], x0, round_));
                ae = A::add64(A::low_round(ae, round_), A::mul(ce_[s][3], y1));
            } else if constexpr (!kPaired) {
                ae = A::add32(A::add64(A::low_round(lv.r1e[s], round_), A::mul(ce_[s][0], x0)),
                              term(ce_[s][3], y1, round_));
            } else {
                ae = A::add32(lv.r1e[s], term(ce_[s][3], y1, round_));
                ae = A::add64(A::low_round(ae, round_), A::mul(ce_[s][0], x0));
            }
            V n1e = A::add32(lv.r2e[s], term(ce_[s][1], x0, round_));
            n1e = A::add32(n1e, term(ce_[s][4], y1, round_));
            const V n2e = term(ce_[s][2], x0, round_);
            V n1o, n2o, sum;
            if constexpr (kPaired) {
                const V x0o = A::odd(x0), y1o = A::odd(y1);
                if constexpr (K == W) {
                    ao = A::add32(lv.r1o[s], term(co_[s][0], x0o, round_));
                    ao = A::add64(A::low_round(ao, round_), A::mul(co_[s][3], y1o));
                } else {
                    ao = A::add32(lv.r1o[s], term(co_[s][3], y1o, round_));
                    ao = A::add64(A::low_round(ao, round_), A::mul(co_[s][0], x0o));
                }
                n1o = A::add32(lv.r2o[s], term(co_[s][1], x0o, round_));
                n1o = A::add32(n1o, term(co_[s][4], y1o, round_));
                n2o = term(co_[s][2], x0o, round_);
                sum = A::combine(ae, ao);
            } else {
                sum = ae;
            }
            // Shift (bits moved out are lost), clamp to 31 bits, double.
            // Without odd lanes that is done on the sum's upper half, where
            // it lies, the lower half clamped to 0; moving the upper half
            // down into the lane's word by 31 bits rather than 32 doubles it.
            const V yi = A::min(A::max(A::shl(sum, sh_[s]), lo_), hi_);
            V y;
            if constexpr (kPaired) {
                y = Half ? yi : A::add32(yi, yi);
            } else {
                y = A::template srl64 < Half ? 32 : 31 > (yi);
            }
            // What the stage hands on (see handed_on): with lanes selected,
            // kept from this step.
            if constexpr (Pass) {
                const V link =
                    Narrow ? A::and_(y, m16_) : y;  // the 16-bit output, in internal form
                lv.out[s] = A::select(link, x0, pm_[s]);
            }
            if constexpr (Masked && !kWholeStages) {
                const V act = active(t, s);
                const V act_e = A::even_mask(act);
                lv.r1e[s] = A::select(lv.r1e[s], n1e, act_e);
                lv.r2e[s] = A::select(lv.r2e[s], n2e, act_e);
                if constexpr (kPaired) {
                    const V act_o = A::odd_mask(act);
                    lv.r1o[s] = A::select(lv.r1o[s], n1o, act_o);
                    lv.r2o[s] = A::select(lv.r2o[s], n2o, act_o);
                }
                lv.y[s] = A::select(lv.y[s], y, act);
            } else {
                lv.r1e[s] = n1e;
                lv.r2e[s] = n2e;
                if constexpr (kPaired) {
                    lv.r1o[s] = n1o;
                    lv.r2o[s] = n2o;
                }
                lv.y[s] = y;
            }
            if (Masked && t >= rows_ - 2) {
                const int e = t - (rows_ - 2);
                A::store(ring_.x[e][s], x0);
                A::store(ring_.y[e][s], y);
            }
        }
        const int32_t r = t - (depth_ - 1);
        if (!Masked || r >= 0) tail(r, tail_out(lv));
    }

    V tail_out(const Live &lv) const {
        if constexpr (K == W) {
            return handed_on(lv, S - 1);
        } else {
            V v = handed_on(lv, 0);
            for (int s = 1; s < S; ++s)
                if (s == tail_stage_) v = handed_on(lv, s);
            return v;
        }
    }

    PassLanes &plan_;
    Row *base_;
    std::ptrdiff_t step_;
    int32_t rows_, turn_, depth_, tail_stage_ = 0;
    V round_, lo_, hi_, m16_, rows_v_, tail_;
    V ce_[S][5], co_[S][5], sh_[S], pm_[S], pos_[S];
    Ring<W, S> ring_;
};

}  // namespace
}  // namespace peq::signal::simd
