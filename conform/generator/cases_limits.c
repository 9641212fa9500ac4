/* Frames that break the limits, between ordinary frames: the entry point
 * returns 52 and leaves the output buffer, the report and the instance as
 * they were, so the frames after them continue the stream unchanged. The
 * values next to the limits that are accepted are here too. */
#include <stdio.h>

#include "case_kit.h"
#include "catalogue.h"

#define INT32_LOW (-2147483647 - 1)

static gen_frame limits_base(const case_writer *w, int32_t zero_phase) {
    gen_frame f = frame_base(16, 0, 2, length_of(w, 128, 64));
    set_mixed_group(&f, 0, 4, 3);
    f.p.max_updates = -1;
    f.p.zero_phase = zero_phase;
    return f;
}

#define COUNT_OF(a) (sizeof(a) / sizeof(a)[0])

static void refused_channel_counts(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_CHANNEL_COUNT, 0, 0}}},          {{{EDIT_CHANNEL_COUNT, 0, 9}}},
        {{{EDIT_CHANNEL_COUNT, 0, -1}}},         {{{EDIT_CHANNEL_COUNT, 0, INT32_LOW}}},
        {{{EDIT_CHANNEL_COUNT, 0, 0x7FFFFFFF}}},
    };
    gen_frame f = limits_base(w, 0);
    case_begin(w, "limit_channel_count",
               "channel counts 0, 9, -1 and the extremes are refused with 52 between filtered "
               "frames; 1 and 8 pass; 16-bit");
    case_frames(w, &f, 2);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    f.p.channel_count = 8;
    case_frame(w, &f);
    f.p.channel_count = 1;
    case_frame(w, &f);
    case_end(w);
}

static void refused_lengths(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_FRAME_LEN, 0, -1}}},
        {{{EDIT_FRAME_LEN, 0, -128}}},
        {{{EDIT_FRAME_LEN, 0, INT32_LOW}}},
    };
    gen_frame f = limits_base(w, 1);
    case_begin(w, "limit_frame_len",
               "negative frame lengths refused with 52 in zero-phase mode: the history, overlap "
               "and states stay as they were; 16-bit stereo");
    case_frames(w, &f, 3);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    case_end(w);
}

static void refused_calls(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_CALL, 0, CONFORM_CALL_NO_IN_BUF}}}, {{{EDIT_CALL, 0, CONFORM_CALL_NO_OUT_BUF}}},
        {{{EDIT_CALL, 0, CONFORM_CALL_NO_PARAMS}}}, {{{EDIT_CALL, 0, CONFORM_CALL_NO_REPORT}}},
        {{{EDIT_CALL, 0, CONFORM_CALL_NO_DESC}}},   {{{EDIT_CALL, 0, CONFORM_CALL_NO_INSTANCE}}},
    };
    /* A frame of no samples needs no buffers. */
    static const frame_variant accepted[] = {
        {{{EDIT_FRAME_LEN, 0, 0}, {EDIT_CALL, 0, CONFORM_CALL_NO_IN_BUF}}},
        {{{EDIT_FRAME_LEN, 0, 0}, {EDIT_CALL, 0, CONFORM_CALL_NO_OUT_BUF}}},
    };
    gen_frame f = limits_base(w, 0);
    case_begin(w, "limit_missing_records",
               "no in_buf, no out_buf, no parameter record, no report record, no descriptor, no "
               "instance: 52 each; no buffers for a frame of no samples: accepted; 16-bit stereo");
    case_frames(w, &f, 2);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    case_variants_between(w, &f, accepted, COUNT_OF(accepted));
    case_end(w);
}

static void refused_band_counts(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_BAND_COUNT, 0, 11}}},
        {{{EDIT_BAND_COUNT, 5, 0x7FFFFFFF}}},
        {{{EDIT_SCENE, 0, 23}, {EDIT_BAND_COUNT, 2, 11}}},
    };
    gen_frame f = limits_base(w, 0);
    case_begin(w, "limit_band_count",
               "custom band counts 11 and above refused with 52 (also in a group not taken); on a "
               "scene frame the counts are not read and 11 passes; 16-bit stereo");
    case_frames(w, &f, 2);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    f.p.scene_select = 4;
    f.p.band_count[1] = 11;
    case_frames(w, &f, 4);
    case_end(w);
}

static void refused_band_types(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_BAND_TYPE, 0, 3}}},
        {{{EDIT_BAND_TYPE, 1, -1}}},
        {{{EDIT_BAND_TYPE, 2, 0x7FFFFFFF}}},
    };
    gen_frame f = limits_base(w, 1);
    case_begin(w, "limit_band_type",
               "an active band of type 3, -1 or the largest value refused with 52 in zero-phase "
               "mode; the same types on inactive bands and groups pass; 16-bit stereo");
    case_frames(w, &f, 2);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    f.p.bands[0][4].type = 3;  /* past the group's count */
    f.p.bands[1][0].type = -1; /* a group with no bands */
    f.p.bands[7][9].type = 99;
    case_frames(w, &f, 3);
    case_end(w);
}

static void refused_zero_phase_lengths(case_writer *w) {
    static const frame_variant refused[] = {
        {{{EDIT_FRAME_LEN, 0, 1025}}},
        {{{EDIT_FRAME_LEN, 0, 1025}, {EDIT_ZERO_PHASE, 0, 2}}},
        {{{EDIT_FRAME_LEN, 0, 4096}, {EDIT_ZERO_PHASE, 0, 2}}},
    };
    gen_frame f = limits_base(w, 1);
    gen_frame real_time;
    f.p.frame_len = 256;
    case_begin(w, "limit_zero_phase_len",
               "zero-phase frames above 1024 samples (1025 with value 1 and 2, 4096) refused with "
               "52 between zero-phase frames; 1025 in real time passes; 16-bit stereo");
    case_frames(w, &f, 3);
    case_variants_between(w, &f, refused, COUNT_OF(refused));
    real_time = f;
    real_time.p.zero_phase = 0;
    real_time.p.frame_len = 1025;
    case_frame(w, &real_time);
    case_frames(w, &f, 2);
    case_end(w);
}

void cases_limits(case_writer *w) {
    refused_channel_counts(w);
    refused_lengths(w);
    refused_calls(w);
    refused_band_counts(w);
    refused_band_types(w);
    refused_zero_phase_lengths(w);
}
