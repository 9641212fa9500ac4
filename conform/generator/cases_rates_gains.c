/* Sampling rates from 8000 to 192000 Hz, changes of rate within a stream,
 * and master gains across and beyond the clamp. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

#define INT32_LOW (-2147483647 - 1)

static const int32_t rates[] = {8000,  11025, 16000, 22050, 24000,  32000, 44100,
                                48000, 64000, 88200, 96000, 176400, 192000};
#define RATE_COUNT ((int)(sizeof rates / sizeof rates[0]))

static void one_rate(case_writer *w, int k) {
    const int32_t bits = k % 2 ? 32 : 16;
    const int planar = (k / 2) % 2;
    gen_frame f = frame_base(bits, planar, 2, length_of(w, 256, 64));
    char name[CONFORM_NAME_MAX];
    set_mixed_group(&f, 0, 10, k);
    f.p.sample_rate = rates[k];
    f.p.max_updates = -1;
    sprintf(name, "rate_%ld", (long)rates[k]);
    case_begin(w, name,
               "ten bands designed at %ld Hz (corners up to 16 kHz, some above half the rate); "
               "%d-bit %s stereo",
               (long)rates[k], bits, layout_name(planar));
    case_frames(w, &f, frames_of(w, 4, 2));
    case_end(w);
}

static void rate_changes(case_writer *w) {
    gen_frame f = frame_base(32, 0, 2, 96);
    int k;
    set_mixed_group(&f, 0, 10, 3);
    f.p.max_updates = w->quick ? 10 : 4;
    case_begin(w, "rate_changes_stream",
               "the rate changes every fourth frame through 8000 .. 192000 Hz and back to 48000: "
               "each change sweeps again (max_updates 4, 10 in the quick set); 32-bit stereo");
    for (k = 0; k < RATE_COUNT; ++k) {
        f.p.sample_rate = rates[(k * 5) % RATE_COUNT];
        case_frames(w, &f, frames_of(w, 4, 2));
    }
    f.p.sample_rate = 48000;
    case_frames(w, &f, 2);
    case_end(w);
}

static void master_gains(case_writer *w, int32_t bits) {
    static const int32_t gains[] = {-1000, -141, -140, -139, -136, -135,       -134,     -131, -130,
                                    -126,  -125, -100, -65,  -64,  -63,        -61,      -60,  -56,
                                    -55,   -10,  -5,   -1,   0,    1,          4,        5,    6,
                                    9,     10,   11,   50,   1000, 0x7FFFFFFF, INT32_LOW};
    gen_frame f = frame_base(bits, 0, 3, 32);
    char name[CONFORM_NAME_MAX];
    size_t k;
    set_mixed_group(&f, 0, 2, 4);
    f.p.channel_mask = 1; /* the other two channels show the gain stage alone */
    f.p.max_updates = -1;
    sprintf(name, "master_gain_%d", bits);
    case_begin(w, name,
               "master gains from -1000 to +1000 and the extremes, across and beyond the clamp to "
               "-14..+1 dB, on full-scale extremes and noise; %d-bit, 3 channels",
               bits);
    for (k = 0; k < sizeof gains / sizeof gains[0]; ++k) {
        if (w->quick && k % 2 == 1 && k > 3 && k < 29) continue; /* every other inner step */
        f.p.master_gain = gains[k];
        f.input = k % 2 ? stim(STIM_NOISE, STIM_FULL, 2, (uint32_t)k)
                        : stim(STIM_ALTERNATING, STIM_FULL, 2, 0);
        case_frame(w, &f);
    }
    case_end(w);
}

void cases_rates_gains(case_writer *w) {
    int k;
    for (k = 0; k < RATE_COUNT; ++k) one_rate(w, k);
    rate_changes(w);
    master_gains(w, 16);
    master_gains(w, 32);
}
