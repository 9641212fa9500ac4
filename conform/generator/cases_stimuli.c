/* Signals that find faults, each through ten bands in real time and then in
 * zero-phase mode: silence, impulses, full-scale squares, DC at full scale,
 * full-scale noise, alternating extremes, ramps. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

typedef struct signal_entry {
    const char *name;
    int kind;
    int32_t amp;
    int32_t period;
} signal_entry;

static const signal_entry signals[] = {
    {"silence", STIM_SILENCE, 0, 2},         {"impulse", STIM_IMPULSE, STIM_FULL, 300},
    {"square", STIM_SQUARE, STIM_FULL, 100}, {"dc", STIM_DC, STIM_FULL, 2},
    {"noise", STIM_NOISE, STIM_FULL, 2},     {"alternating", STIM_ALTERNATING, STIM_FULL, 2},
    {"ramp", STIM_RAMP, STIM_FULL, 1000},
};

void cases_stimuli(case_writer *w) {
    char name[CONFORM_NAME_MAX];
    size_t k;
    int bits_index;
    for (k = 0; k < sizeof signals / sizeof signals[0]; ++k)
        for (bits_index = 0; bits_index < 2; ++bits_index) {
            const int32_t bits = bits_index ? 32 : 16;
            gen_frame f = frame_base(bits, bits_index, 2, length_of(w, 256, 128));
            set_mixed_group(&f, 0, 10, (int)k);
            f.p.max_updates = -1;
            f.p.master_gain = 10;
            f.input =
                stim(signals[k].kind, signals[k].amp, signals[k].period, 0xF00Du + (uint32_t)k);
            sprintf(name, "stimulus_%s_%d", signals[k].name, bits);
            case_begin(
                w, name,
                "%s at full scale through ten bands, real time then zero-phase; %d-bit %s stereo",
                signals[k].name, bits, layout_name(bits_index));
            case_frames(w, &f, frames_of(w, 8, 2));
            f.p.zero_phase = 1;
            case_frames(w, &f, frames_of(w, 8, 3));
            case_end(w);
        }
}
