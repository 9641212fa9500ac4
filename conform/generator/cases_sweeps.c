/* The regeneration sweep with max_updates -1, 0, 1, 4 and 80, its cursor
 * over empty groups, restarts by a change of rate, of scene and of the band
 * configuration, and band edits and scene switches in the middle of a
 * stream. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

static const int three_groups[3] = {0, 1, 2};

/* Groups of 3, 2 and 10 bands on three channels. */
static gen_frame fifteen_bands(const case_writer *w, int32_t max_updates) {
    gen_frame f = frame_base(16, 0, 3, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 3, 1);
    set_mixed_group(&f, 1, 2, 2);
    set_mixed_group(&f, 2, 10, 3);
    f.p.group_map = group_map_of(three_groups, 3);
    f.p.max_updates = max_updates;
    return f;
}

static void max_updates_case(case_writer *w, int32_t max_updates, const char *tag, int frames,
                             int restart_at) {
    gen_frame f = fifteen_bands(w, max_updates);
    char name[CONFORM_NAME_MAX];
    int k;
    sprintf(name, "sweep_max_updates_%s", tag);
    case_begin(w, name,
               "max_updates %d over groups of 3, 2 and 10 bands: which bands each frame designs, "
               "which frames are bypass frames; a change of rate at frame %d restarts the sweep; "
               "16-bit, 3 channels",
               max_updates, restart_at);
    for (k = 0; k < frames; ++k) {
        if (k == restart_at) f.p.sample_rate = 44100;
        case_frame(w, &f);
    }
    if (max_updates == 0) {
        /* The sweep never designs; one edited band ends the bypass frames. */
        f.p.bands[2][4].gain += 10;
        case_frames(w, &f, 3);
    }
    case_end(w);
}

static void max_updates_80(case_writer *w) {
    gen_frame f = frame_base(32, 0, 8, 64);
    static const int map[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    int g;
    for (g = 0; g < PEQ_MAX_GROUPS; ++g) set_mixed_group(&f, g, 10, g + 1);
    f.p.group_map = group_map_of(map, 8);
    f.p.max_updates = 80;
    case_begin(w, "sweep_max_updates_80",
               "max_updates 80 over 8 groups of 10: the whole sweep in the first frame; a change "
               "of rate at frame 2 sweeps again; 32-bit, 8 channels");
    case_frames(w, &f, 2);
    f.p.sample_rate = 96000;
    case_frames(w, &f, 3);
    case_end(w);
}

static void cursor_over_empty_group(case_writer *w) {
    gen_frame f = frame_base(16, 1, 3, 96);
    set_mixed_group(&f, 0, 3, 4);
    set_mixed_group(&f, 1, 0, 5);
    set_mixed_group(&f, 2, 5, 6);
    set_mixed_group(&f, 3, 1, 7);
    f.p.group_map = group_map_of(three_groups, 3);
    f.p.max_updates = 3;
    case_begin(w, "sweep_counts_3_0_5_1",
               "record band counts 3, 0, 5, 1 with max_updates 3: the cursor rests on the empty "
               "group, the fourth count is not taken; 16-bit planar, 3 channels");
    case_frames(w, &f, 5);
    case_end(w);
}

static void five_and_ten(case_writer *w) {
    static const int map[2] = {0, 1};
    gen_frame f = frame_base(32, 1, 2, 96);
    set_mixed_group(&f, 0, 5, 8);
    set_mixed_group(&f, 1, 10, 9);
    f.p.group_map = group_map_of(map, 2);
    f.p.max_updates = 3;
    case_begin(w, "sweep_5_10_max_updates_3",
               "groups of 5 and 10 bands, max_updates 3: five bypass frames, then filtered; 32-bit "
               "planar stereo");
    case_frames(w, &f, 7);
    case_end(w);
}

static void scene_switch_midway(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    f.p.scene_select = 5;
    f.p.max_updates = 3;
    case_begin(w, "sweep_scene_switch_midway",
               "scene 5 with max_updates 3, scene 2 on the third frame: the sweep restarts over "
               "the new scene; 16-bit stereo");
    case_frames(w, &f, 2);
    f.p.scene_select = 2;
    case_frames(w, &f, 4);
    case_end(w);
}

static void reconfigured_midway(case_writer *w) {
    static const int map[2] = {0, 1};
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 10, 1);
    f.p.max_updates = 2;
    case_begin(w, "sweep_reconfigured_midway",
               "the band counts change while a sweep is pending (10, then 6 and 4 in two groups, "
               "then 2): the sweep starts again over the new bands; 16-bit stereo");
    case_frames(w, &f, 2);
    f.p.band_count[0] = 6;
    set_mixed_group(&f, 1, 4, 2);
    f.p.group_map = group_map_of(map, 2);
    case_frames(w, &f, 3);
    f.p.band_count[0] = 2;
    f.p.band_count[1] = 0;
    case_frames(w, &f, 3);
    case_end(w);
}

/* Bands that a rate change finds inactive miss the sweep's designs for the
 * new rate; they are designed when they become active again. */
static void bands_return(case_writer *w) {
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 10, 6);
    f.p.max_updates = -1;
    case_begin(w, "sweep_bands_return",
               "ten bands at 48000 Hz; a new rate while only three are active (swept one a frame); "
               "then all ten again: the seven that missed the sweep are designed for the new rate; "
               "16-bit stereo");
    case_frames(w, &f, 3);
    f.p.sample_rate = 44100;
    f.p.band_count[0] = 3;
    f.p.max_updates = 1;
    case_frames(w, &f, 4);
    f.p.band_count[0] = 10;
    case_frames(w, &f, 4);
    case_end(w);
}

static void band_edits(case_writer *w) {
    gen_frame f = frame_base(32, 0, 2, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 8, 3);
    f.p.max_updates = -1;
    case_begin(w, "edit_bands",
               "band edits: one band (designed at once, the frame filtered), three bands, a type "
               "change, edits during a pending sweep with max_updates 1; 32-bit stereo");
    case_frames(w, &f, 3);
    f.p.bands[0][2].gain = -33;
    case_frame(w, &f);
    f.p.bands[0][1].fc += 500;
    f.p.bands[0][4].q = 3;
    f.p.bands[0][7].gain = 110;
    case_frames(w, &f, 2);
    f.p.bands[0][3].type = PEQ_BAND_HIGH_SHELF;
    case_frame(w, &f);
    f.p.max_updates = 1;
    f.p.sample_rate = 44100;
    case_frame(w, &f);
    f.p.bands[0][5].gain = 15;
    f.p.bands[0][6].gain = -15;
    case_frames(w, &f, 3);
    f.p.bands[0][0].fc = 1000;
    case_frames(w, &f, 6);
    case_end(w);
}

static void scene_custom_scene(case_writer *w) {
    gen_frame f = frame_base(16, 1, 2, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 4, 2);
    f.p.scene_select = 7;
    case_begin(w, "edit_scene_custom_scene",
               "scene 7, then custom bands, then scene 7 again (loaded and swept anew), then scene "
               "7 held (nothing designed); 16-bit planar stereo");
    case_frames(w, &f, 4);
    f.p.scene_select = 0;
    case_frames(w, &f, 3);
    f.p.scene_select = 7;
    case_frames(w, &f, 5);
    f.p.scene_select = 23; /* not a scene: custom bands */
    case_frames(w, &f, 2);
    f.p.scene_select = -1;
    case_frames(w, &f, 2);
    case_end(w);
}

void cases_sweeps(case_writer *w) {
    max_updates_case(w, -1, "m1", 4, 2);
    max_updates_case(w, 0, "0", 5, 3);
    max_updates_case(w, 1, "1", frames_of(w, 20, 18), 7);
    max_updates_case(w, 4, "4", 8, 2);
    max_updates_80(w);
    cursor_over_empty_group(w);
    five_and_ten(w);
    scene_switch_midway(w);
    reconfigured_midway(w);
    bands_return(w);
    band_edits(w);
    scene_custom_scene(w);
}
