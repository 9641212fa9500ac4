// The binary layout of every record shared with hosts, pinned at compile
// time. With 32-bit pointers every record is a plain sequence of 32-bit
// words; with 64-bit pointers the pointer words widen in place.
#include <cstddef>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

namespace {

constexpr bool kNarrow = sizeof(void *) == 4;
constexpr size_t kPtr = sizeof(void *);

// peq_ppp_desc
static_assert(offsetof(peq_ppp_desc, block_size) == 4);
static_assert(offsetof(peq_ppp_desc, block_reserved) == 16);
static_assert(offsetof(peq_ppp_desc, block_base) == (kNarrow ? 20 : 24));
static_assert(offsetof(peq_ppp_desc, instance) == (kNarrow ? 24 : 32));
static_assert(sizeof(peq_ppp_desc) == (kNarrow ? 28 : 40));

// Shared records of 32-bit words.
static_assert(sizeof(peq_band) == 16 && offsetof(peq_band, type) == 12);
static_assert(sizeof(peq_coef) == 24);
static_assert(offsetof(peq_coef, neg_a1) == 0 && offsetof(peq_coef, b0) == 4 &&
              offsetof(peq_coef, b2) == 8 && offsetof(peq_coef, scale) == 12 &&
              offsetof(peq_coef, neg_a2) == 16 && offsetof(peq_coef, b1) == 20);
static_assert(sizeof(peq_state) == 16);
static_assert(offsetof(peq_state, x1) == 0 && offsetof(peq_state, y2) == 4 &&
              offsetof(peq_state, x2) == 8 && offsetof(peq_state, y1) == 12);
static_assert(sizeof(peq_window_pair) == 4 && offsetof(peq_window_pair, fall) == 2);

// peq_frame_params: word w sits at 4 w, or 4 w + 8 after the two widened
// buffer pointers.
constexpr size_t param_word(size_t w) {
    return kNarrow ? 4 * w : 4 * w + 8;
}
static_assert(offsetof(peq_frame_params, out_buf) == kPtr);
static_assert(offsetof(peq_frame_params, frame_len) == param_word(2));
static_assert(offsetof(peq_frame_params, bits_per_sample) == param_word(4));
static_assert(offsetof(peq_frame_params, sample_rate) == param_word(8));
static_assert(offsetof(peq_frame_params, channel_volume) == param_word(9));
static_assert(offsetof(peq_frame_params, channel_count) == param_word(18));
static_assert(offsetof(peq_frame_params, scene_select) == param_word(21));
static_assert(offsetof(peq_frame_params, band_count) == param_word(23));
static_assert(offsetof(peq_frame_params, bands) == param_word(33));
static_assert(offsetof(peq_frame_params, master_gain) == param_word(353));
static_assert(offsetof(peq_frame_params, zero_phase) == param_word(354));
static_assert(sizeof(peq_frame_params) == (kNarrow ? 1420 : 1432));

// peq_frame_info: 352 words on every target.
static_assert(offsetof(peq_frame_info, total_samples) == 4 * 2);
static_assert(offsetof(peq_frame_info, channel_volume) == 4 * 3);
static_assert(offsetof(peq_frame_info, passthru_a) == 4 * 11);
static_assert(offsetof(peq_frame_info, info_tag) == 4 * 12);
static_assert(offsetof(peq_frame_info, reserved13) == 4 * 13);
static_assert(offsetof(peq_frame_info, group_map) == 4 * 21);
static_assert(offsetof(peq_frame_info, band_count) == 4 * 22);
static_assert(offsetof(peq_frame_info, reserved30) == 4 * 30);
static_assert(offsetof(peq_frame_info, bands) == 4 * 32);
static_assert(sizeof(peq_frame_info) == 1408);

// peq_ctrl: words 0..45 are int32, then four pointers.
static_assert(offsetof(peq_ctrl, band_count) == 4 * 8);
static_assert(offsetof(peq_ctrl, reserved16) == 4 * 16);
static_assert(offsetof(peq_ctrl, init_marker) == 4 * 18);
static_assert(offsetof(peq_ctrl, frame_len) == 4 * 20);
static_assert(offsetof(peq_ctrl, group_map) == 4 * 24);
static_assert(offsetof(peq_ctrl, channel_count) == 4 * 27);
static_assert(offsetof(peq_ctrl, max_updates) == 4 * 30);
static_assert(offsetof(peq_ctrl, sweep_left) == 4 * 34);
static_assert(offsetof(peq_ctrl, master_gain_db) == 4 * 37);
static_assert(offsetof(peq_ctrl, rate_changed) == 4 * 40);
static_assert(offsetof(peq_ctrl, coef_changed) == 4 * 41);
static_assert(offsetof(peq_ctrl, sweep_done) == 4 * 43);
static_assert(offsetof(peq_ctrl, zero_phase) == 4 * 45);
static_assert(offsetof(peq_ctrl, in_buf) == 4 * 46);
static_assert(offsetof(peq_ctrl, out_buf) == 4 * 46 + kPtr);
static_assert(offsetof(peq_ctrl, desc) == 4 * 46 + 2 * kPtr);
static_assert(offsetof(peq_ctrl, gain_table) == 4 * 46 + 3 * kPtr);
static_assert(sizeof(peq_ctrl) == 4 * 46 + 4 * kPtr);

// peq_instance: eleven regions, nothing between them.
static_assert(offsetof(peq_instance, work_buf) == 0);
static_assert(offsetof(peq_instance, history_buf) == 65536);
static_assert(offsetof(peq_instance, overlap_buf) == 98304);
static_assert(offsetof(peq_instance, window_tab) == 131072);
static_assert(offsetof(peq_instance, state32) == 135168);
static_assert(offsetof(peq_instance, state16) == 136448);
static_assert(offsetof(peq_instance, band_cur) == 137728);
static_assert(offsetof(peq_instance, band_prev) == 139008);
static_assert(offsetof(peq_instance, coef) == 140288);
static_assert(offsetof(peq_instance, reserved_band) == 142208);
static_assert(offsetof(peq_instance, ctrl) == 142224);
static_assert(sizeof(peq_instance) == (kNarrow ? 142424 : 142440));

}  // namespace
