/* Both sample widths, interleaved and planar, 1 to 8 channels; in-place
 * frames; channel masks; volume words; width switches; the values of
 * bits_per_sample other than 16 and 32. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

#define INT32_LOW (-2147483647 - 1)

static void layout_matrix(case_writer *w) {
    static const int alternate[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    char name[CONFORM_NAME_MAX];
    int bits_index, planar;
    int32_t channels;
    for (bits_index = 0; bits_index < 2; ++bits_index)
        for (planar = 0; planar < 2; ++planar)
            for (channels = 1; channels <= PEQ_MAX_CHANNELS; ++channels) {
                const int32_t bits = bits_index ? 32 : 16;
                gen_frame f = frame_base(bits, planar, channels, length_of(w, 256, 48));
                set_mixed_group(&f, 0, 3, (int)channels);
                set_mixed_group(&f, 1, 2, (int)channels + 1);
                f.p.group_map = group_map_of(alternate, (int)channels);
                f.p.max_updates = -1;
                f.input = stim(STIM_RAMP, 30000, 37, 0);
                sprintf(name, "layout_%d_%s_%dch", bits, layout_name(planar), (int)channels);
                case_begin(w, name,
                           "%d-bit %s frames of %d channel(s) on two groups (3 and 2 bands), a "
                           "ramp per channel",
                           bits, layout_name(planar), (int)channels);
                case_frames(w, &f, frames_of(w, 10, 2));
                case_end(w);
            }
}

static void in_place(case_writer *w, int32_t bits, int planar) {
    gen_frame f = frame_base(bits, planar, 3, length_of(w, 128, 64));
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 6, 4);
    f.call = CONFORM_CALL_IN_PLACE;
    sprintf(name, "in_place_%d_%s", bits, layout_name(planar));
    case_begin(w, name, "out_buf equal to in_buf, real time then zero-phase; %d-bit %s, 3 channels",
               bits, layout_name(planar));
    case_frames(w, &f, frames_of(w, 5, 4));
    f.p.zero_phase = 1;
    case_frames(w, &f, frames_of(w, 5, 4));
    case_end(w);
}

/* Each mask on a bypass frame (a change of rate starts a sweep that designs
 * every band at once) and on a filtered frame. Six channels, so bits 6 and
 * 7 lie above the channel count. */
static void masks(case_writer *w, int32_t bits) {
    static const int32_t masks_tried[] = {0,    1,   0x20, 0x2A, 0x15, 0x3F, (int32_t)0xFFFFFFFF,
                                          0xC0, 0x0C};
    gen_frame f = frame_base(bits, bits == 32, 6, 64);
    char name[CONFORM_NAME_MAX];
    size_t k;
    set_mixed_group(&f, 0, 5, 5);
    f.p.max_updates = -1;
    sprintf(name, "masks_%d", bits);
    case_begin(w, name,
               "channel masks 0, 1, 0x20, 0x2A, 0x15, 0x3F, all bits, 0xC0 (only channels above "
               "the count), 0x0C, each on a bypass and a filtered frame; %d-bit, 6 channels",
               bits);
    for (k = 0; k < sizeof masks_tried / sizeof masks_tried[0]; ++k) {
        f.p.channel_mask = masks_tried[k];
        f.p.sample_rate = k % 2 ? 44100 : 48000;
        case_frames(w, &f, 2);
    }
    case_end(w);
}

/* Volume words through bypass frames (lowered, wrapping at the extremes)
 * and channel counts that fall and rise: the words above the count keep
 * their last values. */
static void volumes(case_writer *w, int32_t bits) {
    static const int32_t counts[] = {4, 2, 6, 1, 8, 3};
    gen_frame f = frame_base(bits, 0, 4, 64);
    char name[CONFORM_NAME_MAX];
    size_t k;
    int c;
    set_mixed_group(&f, 0, 3, 6);
    f.p.max_updates = -1;
    sprintf(name, "volumes_%d", bits);
    case_begin(w, name,
               "volume words 0, -1, extremes and ordinary values through bypass and filtered "
               "frames while the channel count goes 4, 2, 6, 1, 8, 3; %d-bit",
               bits);
    for (k = 0; k < sizeof counts / sizeof counts[0]; ++k) {
        f.p.channel_count = counts[k];
        f.p.channel_mask = mask_all(counts[k]) & ~(int32_t)(k % 2 ? 2 : 0);
        for (c = 0; c < PEQ_MAX_CHANNELS; ++c)
            f.p.channel_volume[c] = c == 0   ? INT32_LOW + (int32_t)k
                                    : c == 1 ? 0x7FFFFFFF - (int32_t)k
                                    : c == 2 ? -1
                                    : c == 3 ? 0
                                             : (int32_t)(100 * k) + 7 * c;
        f.p.sample_rate = k % 2 ? 32000 : 48000; /* a bypass frame */
        case_frame(w, &f);
        case_frame(w, &f);
    }
    case_end(w);
}

static void width_switch(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    int k;
    set_mixed_group(&f, 0, 8, 7);
    f.input = stim(STIM_MIX, 20000, 70, 0x3D1u);
    case_begin(w, "width_switch",
               "16-bit and 32-bit frames in turn on one instance: each width keeps its own "
               "histories; stereo");
    for (k = 0; k < frames_of(w, 12, 8); ++k) {
        f.p.bits_per_sample = (k / 2) % 2 ? 32 : 16;
        case_frame(w, &f);
    }
    case_end(w);
}

/* Any bits_per_sample but 16 means 32-bit samples; the zero-phase switch-on
 * clears bits_per_sample / 8 bytes a sample. */
static void other_bits(case_writer *w) {
    static const int32_t values[] = {24, 0, 8, -16, 32};
    gen_frame f = frame_base(24, 0, 2, length_of(w, 128, 64));
    size_t k;
    set_mixed_group(&f, 0, 4, 8);
    case_begin(w, "bits_other_values",
               "bits_per_sample 24, 0, 8, -16 and 32 take 32-bit samples; zero-phase re-entry with "
               "24 clears three bytes a sample; stereo");
    for (k = 0; k < sizeof values / sizeof values[0]; ++k) {
        f.p.bits_per_sample = values[k];
        case_frames(w, &f, 2);
    }
    f.p.zero_phase = 1;
    case_frames(w, &f, 3);
    f.p.zero_phase = 0;
    case_frames(w, &f, 2);
    f.p.bits_per_sample = 24;
    f.p.zero_phase = 1;
    f.input = stim(STIM_SILENCE, 0, 2, 0);
    case_frames(w, &f, 3);
    case_end(w);
}

void cases_layouts(case_writer *w) {
    int bits_index, planar;
    layout_matrix(w);
    for (bits_index = 0; bits_index < 2; ++bits_index)
        for (planar = 0; planar < 2; ++planar) in_place(w, bits_index ? 32 : 16, planar);
    masks(w, 16);
    masks(w, 32);
    volumes(w, 16);
    volumes(w, 32);
    width_switch(w);
    other_bits(w);
}
