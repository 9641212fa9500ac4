/* Real-time frame lengths 0, 1, odd and above 1024, lengths that change on
 * every frame, and a second peq_ppp_init in the middle of a stream. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

static void run_lengths(case_writer *w, gen_frame *f, const int32_t *lengths, int count) {
    int k;
    for (k = 0; k < count; ++k) {
        f->p.frame_len = lengths[k];
        case_frame(w, f);
    }
}

static void zero_length(case_writer *w) {
    static const int32_t lengths[] = {0, 0, 256, 0, 256, 0, 256};
    gen_frame f = frame_base(16, 0, 2, 0);
    set_mixed_group(&f, 0, 6, 1);
    case_begin(w, "realtime_len_0",
               "frames of no samples (the first one too) between frames of 256: the intake and the "
               "sweep run, nothing is filtered; 16-bit stereo");
    run_lengths(w, &f, lengths, (int)(sizeof lengths / sizeof lengths[0]));
    case_end(w);
}

static void one_sample(case_writer *w, int32_t channels) {
    gen_frame f = frame_base(32, 0, channels, 1);
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, 2);
    f.p.max_updates = 2;
    f.input = stim(STIM_IMPULSE, 30000, 16, 0);
    sprintf(name, "realtime_len_1_%dch", (int)channels);
    case_begin(w, name,
               "frames of one sample per channel through ten bands, the sweep spread over five of "
               "them; 32-bit, %d channel(s)",
               (int)channels);
    case_frames(w, &f, frames_of(w, 40, 12));
    case_end(w);
}

static void odd_lengths(case_writer *w, int32_t bits) {
    static const int32_t lengths[] = {3, 5, 7, 33, 255, 257, 999, 1001, 13};
    gen_frame f = frame_base(bits, bits == 32, 3, 3);
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 7, 3);
    f.p.max_updates = -1;
    f.input = stim(STIM_MIX, 22000, 90, 0x0DDu);
    sprintf(name, "realtime_len_odd_%d", bits);
    case_begin(w, name,
               "odd frame lengths 3, 5, 7, 33, 255, 257, 999, 1001, 13; %d-bit %s, 3 channels",
               bits, layout_name(bits == 32));
    run_lengths(w, &f, lengths, (int)(sizeof lengths / sizeof lengths[0]));
    case_end(w);
}

static void long_frames(case_writer *w, int32_t bits) {
    static const int32_t full_lengths[] = {1025, 2048, 4096, 1030};
    static const int32_t quick_lengths[] = {1025, 1500, 1026};
    const int32_t channels = w->quick ? 2 : 8;
    gen_frame f = frame_base(bits, bits == 16, channels, 1025);
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, 4);
    f.p.max_updates = -1;
    sprintf(name, "realtime_len_long_%d", bits);
    case_begin(w, name, "real-time frames above 1024 samples per channel; %d-bit %s, %d channels",
               bits, layout_name(bits == 16), (int)channels);
    if (w->quick)
        run_lengths(w, &f, quick_lengths, 3);
    else
        run_lengths(w, &f, full_lengths, 4);
    case_end(w);
}

static void varying(case_writer *w) {
    static const int32_t lengths[] = {256, 7, 0, 1, 1030, 64, 3, 2, 500, 4, 255};
    gen_frame f = frame_base(16, 0, 2, 256);
    int round;
    set_mixed_group(&f, 0, 9, 5);
    f.p.max_updates = 3;
    case_begin(w, "realtime_len_varying",
               "a new frame length on every frame (256, 7, 0, 1, 1030, 64, 3, 2, 500, 4, 255): the "
               "cascade does not depend on how the stream is cut; 16-bit stereo");
    for (round = 0; round < frames_of(w, 2, 1); ++round)
        run_lengths(w, &f, lengths, (int)(sizeof lengths / sizeof lengths[0]));
    case_end(w);
}

static void reinit(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    f.p.scene_select = 5;
    case_begin(w, "reinit_midstream",
               "peq_ppp_init again between frames: the next frame is a first frame (defaults, full "
               "sweep, cleared histories, window built); scene 5, then zero-phase");
    case_frames(w, &f, 5);
    f.reinit = 1;
    case_frame(w, &f);
    f.reinit = 0;
    case_frames(w, &f, 3);
    f.p.zero_phase = 1;
    f.p.frame_len = 64;
    case_frames(w, &f, 4);
    f.reinit = 1;
    f.p.frame_len = 32;
    case_frame(w, &f);
    f.reinit = 0;
    case_frames(w, &f, 4);
    case_end(w);
}

void cases_lengths(case_writer *w) {
    zero_length(w);
    one_sample(w, 1);
    one_sample(w, 3);
    odd_lengths(w, 16);
    odd_lengths(w, 32);
    long_frames(w, 16);
    long_frames(w, 32);
    varying(w);
    reinit(w);
}
