/* Every preset scene, in real time and in zero-phase mode, on rotating
 * widths, layouts and channel counts; and a walk through all scenes in one
 * stream. Scene frames ignore the record's group map and custom bands, so
 * both hold values that would matter on a custom frame. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

static gen_frame scene_frame(const case_writer *w, int s, int32_t bits, int planar,
                             int32_t channels) {
    gen_frame f = frame_base(bits, planar, channels, length_of(w, 256, 128));
    f.p.scene_select = s;
    f.p.group_map = 0x00FAC688; /* reported as 0 on scene frames */
    f.p.band_count[3] = 7;      /* custom counts and bands are not read */
    set_band(&f, 3, 0, 10000, 120, 7, 0);
    f.p.sample_rate = s % 3 == 0 ? 44100 : 48000;
    f.p.master_gain = (s * 13) % 151 - 140;
    f.input = stim(STIM_MIX, 24000, 50 + s, (uint32_t)s);
    f.p.max_updates = w->quick ? 10 : 4; /* the quick set: one bypass frame */
    return f;
}

static void real_time_scenes(case_writer *w) {
    int s;
    char name[CONFORM_NAME_MAX];
    for (s = 1; s <= PEQ_SCENE_COUNT; ++s) {
        const int i = s - 1;
        const int32_t bits = i % 2 ? 32 : 16;
        const int planar = (i / 2) % 2;
        const int32_t channels = 1 + i % 8;
        const gen_frame f = scene_frame(w, s, bits, planar, channels);
        sprintf(name, "scene_%02d", s);
        case_begin(w, name,
                   "preset scene %d, %d-bit %s, %d channel(s), %d Hz, max_updates %d: the sweep's "
                   "bypass frames, then filtered frames",
                   s, bits, layout_name(planar), channels, f.p.sample_rate, (int)f.p.max_updates);
        case_frames(w, &f, frames_of(w, 24, 3));
        case_end(w);
    }
}

static void zero_phase_scenes(case_writer *w) {
    static const int quick_scenes[] = {1, 6, 17, 19};
    int k;
    char name[CONFORM_NAME_MAX];
    const int count =
        w->quick ? (int)(sizeof quick_scenes / sizeof quick_scenes[0]) : PEQ_SCENE_COUNT;
    for (k = 0; k < count; ++k) {
        const int s = w->quick ? quick_scenes[k] : k + 1;
        const int32_t bits = s % 2 ? 16 : 32;
        const int planar = (s / 2) % 2;
        const int32_t channels = 1 + (s + 3) % 8;
        gen_frame f = scene_frame(w, s, bits, planar, channels);
        f.p.zero_phase = 1;
        sprintf(name, "scene_%02d_zero_phase", s);
        case_begin(w, name,
                   "preset scene %d in zero-phase mode from the first frame (halved gains), %d-bit "
                   "%s, %d channel(s), %ld samples",
                   s, bits, layout_name(planar), channels, (long)f.p.frame_len);
        case_frames(w, &f, frames_of(w, 12, 4));
        case_end(w);
    }
}

/* One scene after the other, two frames each, one design per frame from the
 * sweep: the intake's designs of each newly selected scene, then filtered
 * frames with the coefficients the sweep has reached. */
static void scene_walk(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, 64);
    int s;
    f.p.max_updates = 1;
    f.input = stim(STIM_NOISE, 20000, 64, 0x5CE9u);
    case_begin(w, "scene_walk",
               "every scene in turn, max_updates 1: the intake designs the new scene's bands, the "
               "sweep one more; 16-bit stereo");
    for (s = 1; s <= PEQ_SCENE_COUNT; ++s) {
        f.p.scene_select = s;
        case_frames(w, &f, frames_of(w, 2, 1));
    }
    case_end(w);
}

void cases_scenes(case_writer *w) {
    real_time_scenes(w);
    zero_phase_scenes(w);
    scene_walk(w);
}
