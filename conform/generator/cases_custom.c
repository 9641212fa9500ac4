/* Custom band groups: eight groups of ten bands on eight channels, groups
 * shared by channels, bands whose words saturate on full-scale input, empty
 * and oddly counted groups, and degenerate settings that design silence or
 * saturated words. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

#define INT32_LOW (-2147483647 - 1)

static void eight_groups(case_writer *w, int32_t bits, int planar) {
    static const int reversed[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    gen_frame f = frame_base(bits, planar, 8, length_of(w, 256, 128));
    char name[CONFORM_NAME_MAX];
    int g;
    for (g = 0; g < PEQ_MAX_GROUPS; ++g) set_mixed_group(&f, g, PEQ_MAX_BANDS, g);
    f.p.group_map = group_map_of(reversed, 8);
    f.p.max_updates = 80;
    f.input = stim(STIM_MIX, 28000, 40, 0x8A8Au);
    sprintf(name, "custom_8x10_%d_%s", bits, layout_name(planar));
    case_begin(w, name,
               "8 groups of 10 bands on 8 channels (channel c on group 7 - c), all 80 designed in "
               "one sweep frame, %d-bit %s",
               bits, layout_name(planar));
    case_frames(w, &f, frames_of(w, 6, 3));
    case_end(w);
}

static void shared_groups(case_writer *w) {
    static const int groups[6] = {0, 0, 1, 1, 2, 0};
    gen_frame f = frame_base(16, 0, 6, 200);
    set_mixed_group(&f, 0, 10, 1);
    set_mixed_group(&f, 1, 4, 2);
    set_mixed_group(&f, 2, 7, 3);
    /* Fields of channels 6 and 7, above the channel count, have no effect. */
    f.p.group_map = group_map_of(groups, 6) | (int32_t)(07u << 18) | (int32_t)(05u << 21);
    f.p.max_updates = 3;
    case_begin(w, "custom_shared_groups",
               "6 channels on groups 0,0,1,1,2,0 of 10, 4 and 7 bands: shared coefficients, "
               "separate histories; 16-bit interleaved");
    case_frames(w, &f, frames_of(w, 10, 8));
    case_end(w);
}

static void saturating(case_writer *w, int32_t bits) {
    gen_frame f = frame_base(bits, 0, 2, 192);
    char name[CONFORM_NAME_MAX];
    f.p.band_count[0] = 5;
    set_band(&f, 0, 0, 10000, 240, 1, PEQ_BAND_PEAK);       /* b0 and b2 saturate */
    set_band(&f, 0, 1, 1000, 300, 7, PEQ_BAND_HIGH_SHELF);  /* b1 saturates */
    set_band(&f, 0, 2, 100000, 300, 7, PEQ_BAND_LOW_SHELF); /* b1 saturates */
    set_band(&f, 0, 3, 1000, 180, 2, PEQ_BAND_PEAK);
    set_band(&f, 0, 4, 30000, 120, 5, PEQ_BAND_PEAK);
    f.p.master_gain = 10;
    f.p.max_updates = -1;
    sprintf(name, "custom_saturating_%d", bits);
    case_begin(w, name,
               "bands whose words saturate (peak +24 dB q 0.1, shelves +30 dB) on full-scale "
               "squares and alternating extremes: the kernel's clamp and fold; %d-bit stereo",
               bits);
    f.input = stim(STIM_SQUARE, STIM_FULL, 96, 0);
    case_frames(w, &f, frames_of(w, 4, 3));
    f.input = stim(STIM_ALTERNATING, STIM_FULL, 2, 0);
    case_frames(w, &f, frames_of(w, 3, 2));
    f.input = stim(STIM_NOISE, STIM_FULL, 2, 0x5A7u);
    case_frames(w, &f, frames_of(w, 3, 2));
    case_end(w);
}

static void empty_groups(case_writer *w) {
    static const int spread[4] = {0, 1, 2, 3};
    static const int swapped[4] = {1, 0, 1, 0};
    gen_frame f = frame_base(32, 0, 4, length_of(w, 128, 64));
    int g;
    for (g = 0; g < PEQ_MAX_GROUPS; ++g) set_mixed_group(&f, g, 0, g + 2);
    case_begin(w, "custom_empty_groups",
               "band counts 0,10 (one group, no band), 3,0,5,1 (an empty group in the middle, the "
               "fourth count not taken), -3,4 and all 0; 32-bit, 4 channels");
    f.p.band_count[1] = 10;
    f.p.group_map = group_map_of(spread, 4);
    case_frames(w, &f, 2);
    f.p.band_count[0] = 3;
    f.p.band_count[1] = 0;
    f.p.band_count[2] = 5;
    f.p.band_count[3] = 1;
    case_frames(w, &f, frames_of(w, 5, 4));
    f.p.band_count[0] = -3;
    f.p.band_count[1] = 4;
    f.p.band_count[2] = 0;
    f.p.band_count[3] = 0;
    f.p.group_map = group_map_of(swapped, 4);
    case_frames(w, &f, 3);
    f.p.band_count[0] = 0;
    f.p.band_count[1] = 0;
    case_frames(w, &f, 2);
    case_end(w);
}

static void degenerate(case_writer *w) {
    gen_frame f = frame_base(16, 1, 2, length_of(w, 128, 64));
    f.p.band_count[0] = 10;
    set_band(&f, 0, 0, 10000, 60, 0, PEQ_BAND_PEAK); /* q 0: an all-zero section */
    set_band(&f, 0, 1, 0, 60, 7, PEQ_BAND_PEAK);     /* fc 0 */
    set_band(&f, 0, 2, 0, -60, 7, PEQ_BAND_LOW_SHELF);
    set_band(&f, 0, 3, 240000, 30, 7, PEQ_BAND_PEAK);       /* at half the rate */
    set_band(&f, 0, 4, 300000, 30, 7, PEQ_BAND_HIGH_SHELF); /* above it */
    set_band(&f, 0, 5, -10000, 45, 7, PEQ_BAND_PEAK);
    set_band(&f, 0, 6, 10000, 0, 7, PEQ_BAND_PEAK);   /* a near identity */
    set_band(&f, 0, 7, 5000, 2000, 7, PEQ_BAND_PEAK); /* +200 dB */
    set_band(&f, 0, 8, 5000, -2000, -7, PEQ_BAND_PEAK);
    set_band(&f, 0, 9, 20000, 0x7FFFFFFF, 7, PEQ_BAND_LOW_SHELF);
    f.p.max_updates = 10;
    f.input = stim(STIM_NOISE, 8000, 2, 0xDE6u);
    case_begin(w, "custom_degenerate_bands",
               "q 0, fc 0, fc at and above half the rate, negative fc and q, gain 0, +-200 dB and "
               "the largest gain; then a frame at 0 Hz (silent sections) and back; 16-bit planar");
    case_frames(w, &f, 3);
    set_band(&f, 0, 9, 20000, INT32_LOW, 7, PEQ_BAND_HIGH_SHELF);
    case_frames(w, &f, 2);
    f.p.sample_rate = 0;
    case_frames(w, &f, 2);
    f.p.sample_rate = 48000;
    case_frames(w, &f, 3);
    case_end(w);
}

void cases_custom(case_writer *w) {
    eight_groups(w, 16, 0);
    eight_groups(w, 32, 1);
    if (!w->quick) {
        eight_groups(w, 16, 1);
        eight_groups(w, 32, 0);
    }
    shared_groups(w);
    saturating(w, 16);
    saturating(w, 32);
    empty_groups(w);
    degenerate(w);
}
