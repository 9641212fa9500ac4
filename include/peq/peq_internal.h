/*
 * peq: the instance record and the internal operations.
 *
 * The library exports its internal operations under their own names, so that
 * a host or a test can drive one stage of the frame on its own. Unlike the
 * entry points they check nothing: each needs the values a frame through
 * peq_ppp_frame would give it (README, "Behaviour at the limits"). Everything
 * an instance keeps from frame to frame lives in peq_instance, which occupies
 * the host's block; nothing else is writable.
 *
 * Unchecked: every operation declared here (parametric_eq, peq_init, reset,
 * updadte, compfilpara, peq_coef_generate, peq_addvolumeconst,
 * hanning_window_generate, peq_biquad, zero_phase_peq, overlap_add,
 * overlap_add2, peq_update_info, generate_coef, filterdesign_peak,
 * filterdesign_shelving, filterdesign_crossover). Only peq_ppp_init and
 * peq_ppp_frame (peq.h) check what they are given.
 *
 * Frozen by the ABI: the names of these operations and of the two tables in
 * peq.h (scene, CONVERTDB2DCTABLE) are the ones existing hosts link, spelling
 * included (updadte, compfilpara), and the record layouts below are the
 * host's block word for word. None is renamed, retyped or reordered.
 *
 * Fenced: the declarations are seen only where PEQ_INTERNAL_API is defined
 * before this header is included (include/README.md):
 *
 *     #define PEQ_INTERNAL_API
 *     #include "peq/peq_internal.h"
 */
#ifndef PEQ_PEQ_INTERNAL_H
#define PEQ_PEQ_INTERNAL_H

#include "peq/peq.h"

#endif /* PEQ_PEQ_INTERNAL_H */

#if defined(PEQ_INTERNAL_API) && !defined(PEQ_PEQ_INTERNAL_H_API)
#define PEQ_PEQ_INTERNAL_H_API

#ifdef __cplusplus
extern "C" {
#endif

/* One second-order section. The five coefficient words hold Q31 values
 * divided by scale x a0, the feedback words negated; scale is 4 for peaking
 * and 32 for shelving sections (2 for a crossover record, which holds Q15). */
typedef struct peq_coef {
    int32_t neg_a1;
    int32_t b0;
    int32_t b2;
    int32_t scale;
    int32_t neg_a2;
    int32_t b1;
} peq_coef;

/* One section's history; inputs in the kernel's internal form (16-bit
 * samples times 65536), outputs at full internal precision. */
typedef struct peq_state {
    int32_t x1;
    int32_t y2;
    int32_t x2;
    int32_t y1;
} peq_state;

/* One word of the zero-phase window: the rising weight w(k + 1), then the
 * falling weight w(N - k), both Q15. */
typedef struct peq_window_pair {
    int16_t rise;
    int16_t fall;
} peq_window_pair;

/* The control block: 46 signed words, then four pointers. */
typedef struct peq_ctrl {
    int32_t channel_volume[PEQ_MAX_CHANNELS]; /* words 0..7 */
    int32_t band_count[PEQ_MAX_GROUPS];       /* words 8..15 */
    int32_t reserved16[2];                    /* words 16, 17: reported as 0 */
    int32_t init_marker;                      /* word 18 */
    int32_t reserved19;
    int32_t frame_len; /* word 20 */
    int32_t bits_per_sample;
    int32_t planar;
    int32_t channel_mask;
    int32_t group_map;
    int32_t sample_rate; /* word 25 */
    int32_t prev_sample_rate;
    int32_t channel_count;
    int32_t active_scene;
    int32_t group_count;
    int32_t max_updates; /* word 30 */
    int32_t reserved31[3];
    int32_t sweep_left; /* word 34 */
    int32_t sweep_group;
    int32_t sweep_band;
    int32_t master_gain_db;
    int32_t passthru_a;
    int32_t passthru_b;
    int32_t rate_changed; /* word 40 */
    int32_t coef_changed;
    int32_t reserved42;
    int32_t sweep_done;
    int32_t scene_changed;
    int32_t zero_phase; /* word 45 */
    const void *in_buf;
    void *out_buf;
    peq_ppp_desc *desc;
    const int16_t *gain_table;
} peq_ctrl;

/* Capacities of the zero-phase sample buffers, in bytes. */
#define PEQ_WORK_BUF_BYTES 65536
#define PEQ_HISTORY_BUF_BYTES 32768
#define PEQ_OVERLAP_BUF_BYTES 32768

/* Sample storage read as 16-bit or 32-bit samples by the frame's width. */
typedef union peq_work_samples {
    int16_t s16[PEQ_WORK_BUF_BYTES / 2];
    int32_t s32[PEQ_WORK_BUF_BYTES / 4];
} peq_work_samples;

typedef union peq_frame_samples {
    int16_t s16[PEQ_HISTORY_BUF_BYTES / 2];
    int32_t s32[PEQ_HISTORY_BUF_BYTES / 4];
} peq_frame_samples;

/* The record that occupies the host's block: eleven regions, nothing between
 * them. */
typedef struct peq_instance {
    peq_work_samples work_buf;     /* zero-phase block: previous and current frame */
    peq_frame_samples history_buf; /* previous frame after the gain stage */
    peq_frame_samples overlap_buf; /* second half of the previous filtered block */
    peq_window_pair window_tab[PEQ_MAX_ZERO_PHASE_FRAME];
    peq_state state32[PEQ_MAX_CHANNELS][PEQ_MAX_BANDS];
    peq_state state16[PEQ_MAX_CHANNELS][PEQ_MAX_BANDS];
    peq_band band_cur[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
    peq_band band_prev[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
    peq_coef coef[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
    peq_band reserved_band;
    peq_ctrl ctrl;
} peq_instance;

/* Frame driver and its stages, in the order a frame runs them. */
PEQ_API int32_t parametric_eq(peq_instance *inst, const peq_frame_params *params,
                              peq_frame_info *info);
PEQ_API int32_t peq_init(peq_instance *inst, const peq_frame_params *params);
PEQ_API void reset(peq_instance *inst);
PEQ_API void updadte(peq_instance *inst, const peq_frame_params *params);
PEQ_API int32_t compfilpara(peq_band a, peq_band b);
PEQ_API void peq_coef_generate(peq_instance *inst);
PEQ_API void peq_addvolumeconst(peq_instance *inst);
PEQ_API void hanning_window_generate(peq_instance *inst);
PEQ_API void peq_biquad(peq_instance *inst);
PEQ_API void zero_phase_peq(peq_instance *inst);
PEQ_API void overlap_add(int16_t *work, int16_t *overlap, int16_t *out, int32_t stride,
                         int32_t count);
PEQ_API void overlap_add2(int32_t *work, int32_t *overlap, int32_t *out, int32_t stride,
                          int32_t count);
PEQ_API void peq_update_info(const peq_instance *inst, peq_frame_info *info);

/* Filter design: each returns the scale it stored. */
PEQ_API int32_t generate_coef(int32_t sample_rate, const peq_band *band, peq_coef *coef);
PEQ_API int32_t filterdesign_peak(int32_t sample_rate, const peq_band *band, peq_coef *coef);
PEQ_API int32_t filterdesign_shelving(int32_t sample_rate, const peq_band *band, peq_coef *coef);
PEQ_API int32_t filterdesign_crossover(int32_t sample_rate, const peq_band *band, peq_coef *coef);

#ifdef __cplusplus
}
#endif

#endif /* PEQ_INTERNAL_API */
