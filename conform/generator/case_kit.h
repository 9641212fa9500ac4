/* What the case definitions share: a frame to start from, band sets, group
 * maps, and the frame counts of the full and the quick set. */
#ifndef PEQ_CONFORM_CASE_KIT_H
#define PEQ_CONFORM_CASE_KIT_H

#include "case_writer.h"

/* A custom real-time frame: `channels` channels all enabled and on group 0,
 * no bands, 48000 Hz, master gain 0, max_updates 4, distinct volume words,
 * odd values in the reserved words (which have no effect), input noise. */
gen_frame frame_base(int32_t bits, int planar, int32_t channels, int32_t frame_len);

/* Band b of a varied set: peaks and both shelves, 20 Hz to 16 kHz, cuts and
 * boosts up to 12 dB with odd and negative gains, q 0.3 to 4.2. `variant`
 * gives other sets of the same kind. */
peq_band band_mixed(int variant, int b);

/* Group g of the frame: `count` bands of band_mixed(variant, ...). */
void set_mixed_group(gen_frame *f, int g, int32_t count, int variant);
void set_band(gen_frame *f, int g, int b, int32_t fc, int32_t gain, int32_t q, int32_t type);

/* 3 bits per channel: channel c on group groups[c], for c < channels. */
int32_t group_map_of(const int *groups, int channels);

/* All channel bits below `channels`. */
int32_t mask_all(int32_t channels);

/* Frames of a case: the full set's count, or the quick set's. */
int frames_of(const case_writer *w, int full, int quick);

/* A frame length: the full set's, or the quick set's. */
int32_t length_of(const case_writer *w, int32_t full, int32_t quick);

/* Runs `count` copies of the frame. */
void case_frames(case_writer *w, const gen_frame *f, int count);

/* One word of a frame set to a value: which word (the band count of group
 * `index`, the type of band `index` of group 0), and the value. */
typedef enum {
    EDIT_NONE,
    EDIT_CHANNEL_COUNT,
    EDIT_FRAME_LEN,
    EDIT_ZERO_PHASE,
    EDIT_SCENE,
    EDIT_BAND_COUNT,
    EDIT_BAND_TYPE,
    EDIT_CALL /* value: a CONFORM_CALL_* */
} frame_word;

typedef struct frame_edit {
    frame_word word;
    int index;
    int32_t value;
} frame_edit;

/* A frame made from another by up to two edits (EDIT_NONE ends the list). */
typedef struct frame_variant {
    frame_edit edits[2];
} frame_variant;

/* For each variant: the variant of `good`, then `good` itself, so that
 * each odd frame sits between ordinary ones. */
void case_variants_between(case_writer *w, const gen_frame *good, const frame_variant *variants,
                           size_t count);

/* "16" or "32", "interleaved" or "planar", for names and descriptions. */
const char *layout_name(int planar);

#endif
