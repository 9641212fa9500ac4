/*
 * peq: bit-exact fixed-point parametric equalizer, host interface.
 *
 * A host asks for the instance memory with peq_query_ppp_mem, allocates one
 * block of that size, stores its address in the descriptor, calls
 * peq_ppp_init, and then calls peq_ppp_frame once per audio frame. There is
 * no closing call: the host frees the block when it is done.
 *
 * Every record is a fixed binary layout of 32-bit words (pointers widen in
 * place on 64-bit targets). The header is valid C99 and C++.
 */
#ifndef PEQ_PEQ_H
#define PEQ_PEQ_H

#include <stdint.h>

#include "peq/peq_limits.h" /* capacities, value limits and defaults */

#if defined(_WIN32)
#define PEQ_API
#elif defined(__GNUC__)
#define PEQ_API __attribute__((visibility("default")))
#else
#define PEQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes of the entry points. */
#define PEQ_OK 0
#define PEQ_ERR_BAD_MEM 51   /* no descriptor, no block, a block too small or misaligned */
#define PEQ_ERR_BAD_FRAME 52 /* no descriptor, record or instance, or a frame outside the limits \
                              */

#define PEQ_INIT_MARKER 2097 /* init_marker once the first frame is set up */
#define PEQ_INFO_TAG 109     /* report word 12 */

/* The alignment the block needs: that of a pointer, and at least 4 bytes (8
 * on 64-bit targets, 4 on 32-bit ones). malloc's blocks have it;
 * peq_ppp_init refuses any other address with PEQ_ERR_BAD_MEM. */
#define PEQ_BLOCK_ALIGN (sizeof(void *) > 4 ? sizeof(void *) : 4)

/* Band types. */
#define PEQ_BAND_PEAK 0
#define PEQ_BAND_LOW_SHELF 1
#define PEQ_BAND_HIGH_SHELF 2
#define PEQ_BAND_LOWPASS 3 /* read by the crossover design only */

/* One band's settings. */
typedef struct peq_band {
    int32_t fc;   /* centre or corner frequency, 0.1 Hz */
    int32_t gain; /* 0.1 dB */
    int32_t q;    /* quality factor, tenths */
    int32_t type; /* PEQ_BAND_PEAK, PEQ_BAND_LOW_SHELF, PEQ_BAND_HIGH_SHELF */
} peq_band;

/* The memory request and the instance handle. */
typedef struct peq_ppp_desc {
    int32_t block_count;    /* blocks the library needs: 1 */
    int32_t block_size;     /* bytes of the block */
    int32_t block_kind;     /* always 1 */
    int32_t block_flags;    /* always 0 */
    int32_t block_reserved; /* never touched by the library */
    void *block_base;       /* the host's block, aligned to PEQ_BLOCK_ALIGN */
    void *instance;         /* set by peq_ppp_init */
} peq_ppp_desc;

/* Host to library, once per frame. */
typedef struct peq_frame_params {
    const void *in_buf; /* N x channel_count samples */
    void *out_buf;      /* same size and layout; may equal in_buf */
    int32_t frame_len;  /* N, samples per channel */
    int32_t reserved3;
    int32_t bits_per_sample; /* 16: int16 samples, anything else: int32 samples */
    int32_t planar;          /* 0 interleaved, nonzero planar */
    int32_t passthru_a;      /* returned in report word 11 */
    int32_t passthru_b;      /* returned in report word 0 */
    int32_t sample_rate;     /* Hz */
    int32_t channel_volume[PEQ_MAX_CHANNELS];
    int32_t reserved17;
    int32_t channel_count; /* 1..8 */
    int32_t channel_mask;  /* bit c enables channel c */
    int32_t group_map;     /* 3 bits per channel: group of channel c */
    int32_t scene_select;  /* 1..22 a preset scene, anything else custom bands */
    int32_t max_updates;   /* designs per frame during a regeneration sweep */
    int32_t band_count[PEQ_MAX_GROUPS];
    int32_t reserved31[2];
    peq_band bands[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
    int32_t master_gain; /* 0.1 dB, clamped to PEQ_MASTER_GAIN_MIN..MAX by the library */
    int32_t zero_phase;  /* 1 zero-phase block filtering, 0 real time */
} peq_frame_params;

/* Library to host, once per frame. */
typedef struct peq_frame_info {
    int32_t passthru_b;
    int32_t sample_rate;
    int32_t total_samples; /* frame_len x channel_count */
    int32_t channel_volume[PEQ_MAX_CHANNELS];
    int32_t passthru_a;
    int32_t info_tag;      /* PEQ_INFO_TAG */
    int32_t reserved13[8]; /* never written by the library */
    int32_t group_map;
    int32_t band_count[PEQ_MAX_GROUPS];
    int32_t reserved30[2]; /* written as 0 */
    peq_band bands[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
} peq_frame_info;

/* Entry points. */
PEQ_API int32_t peq_query_ppp_mem(peq_ppp_desc *desc);
PEQ_API int32_t peq_ppp_init(peq_ppp_desc *desc);
PEQ_API int32_t peq_ppp_frame(peq_ppp_desc *desc, const peq_frame_params *params,
                              peq_frame_info *info);
PEQ_API const char *PEQPPPVersionInfo(void);

/* Read-only tables. scene[i] is scene i + 1: word 0 the band count, then ten
 * rows of fc, gain, q, type. CONVERTDB2DCTABLE[i] is the Q11 gain of
 * (i - 40) / 2 dB. */
PEQ_API extern const int32_t scene[PEQ_SCENE_COUNT][PEQ_SCENE_WORDS];
PEQ_API extern const int16_t CONVERTDB2DCTABLE[PEQ_GAIN_TABLE_SIZE];

#ifdef __cplusplus
}
#endif

#endif /* PEQ_PEQ_H */
