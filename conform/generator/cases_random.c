/* Streams whose settings change at random, frame by frame, within the
 * limits (and now and then a frame outside them): what no planned case
 * thought of. A fixed generator seeded per case makes the same streams on
 * every target. Also two long streams with occasional changes.
 *
 * Every draw is a statement of its own: C leaves the order in which a
 * call's arguments are evaluated open, and compilers for different targets
 * do choose differently. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

typedef struct rng {
    uint32_t state;
} rng;

/* xorshift32 */
static uint32_t next(rng *r) {
    uint32_t x = r->state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    r->state = x;
    return x;
}

static int32_t pick(rng *r, int32_t lo, int32_t hi) {
    return lo + (int32_t)(next(r) % (uint32_t)(hi - lo + 1));
}

static int chance(rng *r, int percent) {
    return (int)(next(r) % 100u) < percent;
}

#define PICK(r, list) ((list)[next(r) % (sizeof(list) / sizeof((list)[0]))])

static const int32_t rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000};
static const int32_t max_updates[] = {-1, 0, 1, 2, 3, 4, 7, 80};
static const int32_t real_time_lengths[] = {0,   1,   2,   3,   8,   63,   64,
                                            100, 128, 256, 257, 500, 1025, 2000};
static const int32_t zero_phase_lengths[] = {1,   2,   4,   7,   64,   100, 128,
                                             255, 256, 333, 512, 1000, 1024};

static peq_band random_band(rng *r) {
    peq_band b;
    b.fc = pick(r, 0, 240000);
    b.gain = pick(r, -150, 150);
    b.q = pick(r, 1, 100);
    b.type = pick(r, 0, 2);
    return b;
}

static void random_bands(rng *r, gen_frame *f) {
    const int groups = pick(r, 1, PEQ_MAX_GROUPS);
    int g, b;
    for (g = 0; g < PEQ_MAX_GROUPS; ++g) {
        f->p.band_count[g] = g < groups ? pick(r, 0, PEQ_MAX_BANDS) : 0;
        for (b = 0; b < PEQ_MAX_BANDS; ++b) f->p.bands[g][b] = random_band(r);
    }
    f->p.scene_select = chance(r, 30) ? pick(r, 1, PEQ_SCENE_COUNT) : 0;
}

/* A length the frame's mode and channel count allow. */
static void random_length(rng *r, gen_frame *f) {
    do {
        f->p.frame_len = f->p.zero_phase ? PICK(r, zero_phase_lengths) : PICK(r, real_time_lengths);
    } while ((long)f->p.frame_len * f->p.channel_count > 8192);
}

static stimulus random_input(rng *r) {
    static const int kinds[] = {STIM_NOISE, STIM_MIX,         STIM_SQUARE, STIM_IMPULSE,
                                STIM_RAMP,  STIM_ALTERNATING, STIM_DC,     STIM_SILENCE};
    const int kind = PICK(r, kinds);
    const int32_t amp = pick(r, 1, STIM_FULL);
    const int32_t period = pick(r, 2, 600);
    const uint32_t seed = next(r);
    return stim(kind, amp, period, seed);
}

/* One change of the stream's settings, kept for the frames after it. */
static void mutate(rng *r, gen_frame *f) {
    switch (pick(r, 0, 11)) {
        case 0:
            random_length(r, f);
            break;
        case 1: {
            const int g = pick(r, 0, 7);
            const int b = pick(r, 0, 9);
            f->p.bands[g][b] = random_band(r);
            break;
        }
        case 2:
            random_bands(r, f);
            break;
        case 3:
            f->p.sample_rate = PICK(r, rates);
            break;
        case 4:
            f->p.zero_phase = pick(r, 0, 2);
            random_length(r, f);
            break;
        case 5:
            f->p.channel_mask = (int32_t)next(r);
            break;
        case 6:
            f->p.group_map = (int32_t)next(r);
            break;
        case 7:
            f->p.master_gain = pick(r, -200, 50);
            break;
        case 8:
            f->p.max_updates = PICK(r, max_updates);
            break;
        case 9:
            f->p.channel_count = pick(r, 1, PEQ_MAX_CHANNELS);
            random_length(r, f);
            break;
        case 10:
            f->p.bits_per_sample = f->p.bits_per_sample == 16 ? 32 : 16;
            break;
        default:
            f->call =
                f->call == CONFORM_CALL_IN_PLACE ? CONFORM_CALL_SEPARATE : CONFORM_CALL_IN_PLACE;
            break;
    }
}

/* A frame outside the limits, for this frame only. */
static gen_frame broken(rng *r, const gen_frame *f) {
    gen_frame bad = *f;
    switch (pick(r, 0, 3)) {
        case 0:
            bad.p.channel_count = 9;
            break;
        case 1:
            bad.p.frame_len = -1;
            break;
        case 2:
            bad.p.scene_select = 0;
            bad.p.band_count[0] = 11;
            break;
        default:
            bad.p.zero_phase = 1;
            bad.p.frame_len = 1025;
            break;
    }
    return bad;
}

static void random_case(case_writer *w, int k) {
    rng r;
    gen_frame f;
    char name[CONFORM_NAME_MAX];
    int frame;
    r.state = 0x9E3779B9u ^ (uint32_t)(k + 1) * 2654435761u;
    {
        const int32_t bits = chance(&r, 50) ? 16 : 32;
        const int planar = chance(&r, 40);
        const int32_t channels = pick(&r, 1, PEQ_MAX_CHANNELS);
        f = frame_base(bits, planar, channels, 64);
    }
    random_bands(&r, &f);
    f.p.group_map = (int32_t)next(&r);
    f.p.sample_rate = PICK(&r, rates);
    f.p.max_updates = PICK(&r, max_updates);
    f.p.master_gain = pick(&r, -200, 50);
    f.p.zero_phase = chance(&r, 30) ? 1 : 0;
    random_length(&r, &f);
    sprintf(name, "random_%03d", k);
    case_begin(w, name,
               "settings that change at random from frame to frame (seed %d): lengths, bands, "
               "scenes, rates, zero-phase 0/1/2, masks, maps, gains, widths, in place, now and "
               "then a refused frame or a new peq_ppp_init",
               k);
    for (frame = 0; frame < frames_of(w, 24, 10); ++frame) {
        while (chance(&r, 35)) mutate(&r, &f);
        f.input = random_input(&r);
        if (chance(&r, 4)) {
            const gen_frame bad = broken(&r, &f);
            case_frame(w, &bad);
            continue;
        }
        f.reinit = chance(&r, 2);
        case_frame(w, &f);
        f.reinit = 0;
    }
    case_end(w);
}

static void long_stream(case_writer *w, int32_t bits) {
    static const int map[6] = {0, 1, 2, 0, 1, 2};
    gen_frame f = frame_base(bits, bits == 32, bits == 16 ? 2 : 6, 256);
    char name[CONFORM_NAME_MAX];
    int frame;
    set_mixed_group(&f, 0, 10, 1);
    set_mixed_group(&f, 1, 6, 2);
    set_mixed_group(&f, 2, 8, 3);
    f.p.group_map = group_map_of(map, 6);
    f.input = stim(STIM_MIX, 26000, 333, 0x10Au);
    sprintf(name, "stream_long_%d", bits);
    case_begin(w, name,
               "a long stream (%d frames of 256) with a change every 40 frames: band edits, scene "
               "11, zero-phase on and off, a new rate; %d-bit %s",
               200, bits, layout_name(bits == 32));
    for (frame = 0; frame < 200; ++frame) {
        switch (frame) {
            case 40:
                f.p.bands[0][3].gain = -90;
                break;
            case 80:
                f.p.zero_phase = 1;
                break;
            case 120:
                f.p.scene_select = 11;
                break;
            case 160:
                f.p.zero_phase = 0;
                f.p.sample_rate = 44100;
                break;
            default:
                break;
        }
        case_frame(w, &f);
    }
    case_end(w);
}

void cases_random(case_writer *w) {
    int k;
    for (k = 0; k < (w->quick ? 4 : 40); ++k) random_case(w, k);
    if (!w->quick) {
        long_stream(w, 16);
        long_stream(w, 32);
    }
}
