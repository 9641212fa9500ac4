/* Zero-phase mode: entry, exit and re-entry with record values 0, 1 and 2,
 * frame lengths from 1 to 1024, length changes within the mode, masked
 * channels that are not delayed, bypass frames, and overlap sums that wrap. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

static void zero_phase_run(case_writer *w, gen_frame *f, int32_t value, int frames,
                           int stimulus_kind) {
    f->p.zero_phase = value;
    f->input = stim(stimulus_kind, 24000, 90, 0x2F0u);
    case_frames(w, f, frames);
}

/* The re-entry after a silent real-time stretch shows what the history
 * holds when the mode comes back. */
static void entry_exit_reentry(case_writer *w, int32_t bits) {
    static const int map[3] = {0, 1, 0};
    gen_frame f = frame_base(bits, 0, 3, length_of(w, 256, 64));
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, 2);
    set_mixed_group(&f, 1, 5, 6);
    f.p.group_map = group_map_of(map, 3);
    f.p.channel_mask = 3; /* channel 2 is neither filtered nor delayed */
    sprintf(name, "zero_phase_entry_exit_reentry_%d", bits);
    case_begin(w, name,
               "real time, zero-phase 1 (entry: cleared buffers, halved gains), exit to 0, silent "
               "real-time frames, re-entry with 1 on silence, exit, 2 (no clearing, no halving), 2 "
               "to 1 (no entry), 0, 1 again; %d-bit, 3 channels, channel 2 masked",
               bits);
    zero_phase_run(w, &f, 0, 2, STIM_NOISE);
    zero_phase_run(w, &f, 1, 4, STIM_NOISE);
    zero_phase_run(w, &f, 0, 2, STIM_NOISE);
    zero_phase_run(w, &f, 0, 3, STIM_SILENCE);
    zero_phase_run(w, &f, 1, 4, STIM_SILENCE);
    zero_phase_run(w, &f, 0, 2, STIM_MIX);
    zero_phase_run(w, &f, 2, 3, STIM_MIX);
    zero_phase_run(w, &f, 1, 2, STIM_MIX);
    zero_phase_run(w, &f, 0, 1, STIM_MIX);
    zero_phase_run(w, &f, 1, 3, STIM_IMPULSE);
    case_end(w);
}

/* On scene frames the halved gains hold until another scene is selected,
 * and every entry halves them again. */
static void scene_entries(case_writer *w) {
    gen_frame f = frame_base(16, 1, 2, length_of(w, 128, 64));
    f.p.scene_select = 9;
    f.p.max_updates = -1;
    case_begin(w, "zero_phase_scene_entries",
               "scene 9 entering zero-phase mode three times (gains halved each time, reported in "
               "the band table), then scene 10 (full gains); 16-bit planar stereo");
    zero_phase_run(w, &f, 0, 2, STIM_NOISE);
    zero_phase_run(w, &f, 1, 3, STIM_NOISE);
    zero_phase_run(w, &f, 0, 1, STIM_NOISE);
    zero_phase_run(w, &f, 1, 3, STIM_NOISE);
    zero_phase_run(w, &f, 0, 1, STIM_NOISE);
    zero_phase_run(w, &f, 1, 2, STIM_NOISE);
    f.p.scene_select = 10;
    zero_phase_run(w, &f, 1, 4, STIM_NOISE);
    case_end(w);
}

static void first_frame_value_2(case_writer *w) {
    gen_frame f = frame_base(32, 0, 2, 256);
    set_mixed_group(&f, 0, 6, 4);
    f.p.zero_phase = 2;
    case_begin(
        w, "zero_phase_first_frame_value_2",
        "a first frame with zero_phase 2: the window is built, nothing is halved; 32-bit stereo");
    case_frames(w, &f, 5);
    case_end(w);
}

static void one_length(case_writer *w, int32_t n, int index) {
    const int32_t bits = index % 2 ? 32 : 16;
    const int planar = (index / 2) % 2;
    const int32_t channels = n >= 1000 ? (w->quick ? 2 : 8) : 1 + (index % 4);
    gen_frame f = frame_base(bits, planar, channels, n);
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, index);
    f.p.zero_phase = 1;
    f.p.max_updates = -1;
    f.input = stim(STIM_MIX, 26000, n < 16 ? 7 : 80, (uint32_t)n);
    sprintf(name, "zero_phase_len_%ld", (long)n);
    case_begin(w, name, "zero-phase frames of %ld samples; %d-bit %s, %d channel(s)", (long)n, bits,
               layout_name(planar), (int)channels);
    case_frames(w, &f, n < 64 ? frames_of(w, 8, 6) : frames_of(w, 5, 4));
    case_end(w);
}

static void lengths(case_writer *w) {
    static const int32_t full[] = {1,   2,   3,   4,   5,   8,   31,   64,   127,
                                   128, 255, 256, 257, 511, 512, 1000, 1023, 1024};
    static const int32_t quick[] = {1, 2, 3, 4, 8, 255, 256, 512, 1023, 1024};
    const int32_t *list = w->quick ? quick : full;
    const int count =
        w->quick ? (int)(sizeof quick / sizeof quick[0]) : (int)(sizeof full / sizeof full[0]);
    int k;
    for (k = 0; k < count; ++k) one_length(w, list[k], k);
}

static void length_changes(case_writer *w) {
    static const int32_t lens[] = {256, 256, 128, 128, 512, 1024, 4, 4, 1000, 256};
    gen_frame f = frame_base(16, 0, 2, 256);
    size_t k;
    set_mixed_group(&f, 0, 7, 5);
    f.p.zero_phase = 1;
    case_begin(w, "zero_phase_len_change",
               "the frame length changes within zero-phase mode (256, 128, 512, 1024, 4, 1000, "
               "256): the window follows the length; 16-bit stereo");
    for (k = 0; k < sizeof lens / sizeof lens[0]; ++k) {
        f.p.frame_len = lens[k];
        case_frame(w, &f);
    }
    case_end(w);
}

static void masked_planar(case_writer *w, int32_t bits) {
    static const int map[5] = {0, 1, 0, 1, 2};
    gen_frame f = frame_base(bits, 1, 5, 192);
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, 7);
    set_mixed_group(&f, 1, 3, 8);
    set_mixed_group(&f, 2, 0, 9);
    f.p.group_map = group_map_of(map, 5);
    f.p.channel_mask = 0x17; /* channel 3 undelayed; channel 4 delayed with no bands */
    f.p.zero_phase = 1;
    sprintf(name, "zero_phase_planar_masked_%d", bits);
    case_begin(w, name,
               "planar zero-phase frames of 5 channels on three groups (one without bands), "
               "channel 3 masked (not delayed); %d-bit",
               bits);
    case_frames(w, &f, frames_of(w, 7, 5));
    case_end(w);
}

/* A channel keeps its history while masked, so it comes back with the
 * frame before, windowed like the others. */
static void mask_change(case_writer *w) {
    gen_frame f = frame_base(32, 0, 3, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 5, 3);
    f.p.zero_phase = 1;
    f.input = stim(STIM_MIX, 24000, 77, 0x3A5u);
    case_begin(w, "zero_phase_mask_change",
               "zero-phase frames whose mask drops channels 1 and 2 for two frames and brings them "
               "back: every channel's history is kept while it is masked; 32-bit, 3 channels");
    case_frames(w, &f, 3);
    f.p.channel_mask = 1;
    case_frames(w, &f, 2);
    f.p.channel_mask = 7;
    case_frames(w, &f, 3);
    case_end(w);
}

static void overlap_wrap(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, 256);
    f.p.band_count[0] = 3;
    set_band(&f, 0, 0, 1000, 240, 3, PEQ_BAND_PEAK);
    set_band(&f, 0, 1, 800, 240, 7, PEQ_BAND_LOW_SHELF);
    set_band(&f, 0, 2, 2000, 200, 5, PEQ_BAND_PEAK);
    f.p.master_gain = 10;
    f.p.zero_phase = 1;
    f.p.max_updates = -1;
    f.input = stim(STIM_SQUARE, STIM_FULL, 500, 0);
    case_begin(w, "zero_phase_overlap_wrap_16",
               "full-scale low squares through boosting bands in zero-phase mode: clamped passes "
               "and 16-bit overlap sums that wrap; stereo");
    case_frames(w, &f, frames_of(w, 6, 4));
    case_end(w);
}

static void bypass_frames(case_writer *w) {
    gen_frame f = frame_base(32, 0, 2, length_of(w, 128, 64));
    int k;
    f.p.zero_phase = 1;
    f.p.max_updates = 3;
    case_begin(w, "zero_phase_bypass_frames",
               "scene switches in zero-phase mode: bypass frames give the undelayed gain output, "
               "the overlap tail waits for the next filtered frame; 32-bit stereo");
    for (k = 0; k < 4; ++k) {
        f.p.scene_select = 3 + 5 * k;
        case_frames(w, &f, 5);
    }
    case_end(w);
}

void cases_zero_phase(case_writer *w) {
    entry_exit_reentry(w, 16);
    entry_exit_reentry(w, 32);
    scene_entries(w);
    first_frame_value_2(w);
    lengths(w);
    length_changes(w);
    masked_planar(w, 16);
    masked_planar(w, 32);
    mask_change(w);
    overlap_wrap(w);
    bypass_frames(w);
}
