#include "difference.h"

#include <string.h>

#include "common/record_words.h"

/* Channel and sample index of buffer position i, when the buffer holds the
 * frame as its record describes it. */
static int locate(const difference *d, long i, long *channel, long *sample) {
    const peq_frame_params *p = &d->params;
    if (p->channel_count < 1 || p->channel_count > PEQ_MAX_CHANNELS || p->frame_len <= 0 ||
        (long)p->frame_len * p->channel_count != d->host[CONFORM_HOST_SAMPLES])
        return 0;
    *channel = p->planar ? i / p->frame_len : i % p->channel_count;
    *sample = p->planar ? i % p->frame_len : i / p->channel_count;
    return 1;
}

static void describe_bands(FILE *to, const peq_frame_params *p) {
    const uint32_t s = (uint32_t)p->scene_select;
    int g, last = -1;
    if (s >= 1 && s <= PEQ_SCENE_COUNT) {
        fprintf(to, "scene %u", (unsigned)s);
        return;
    }
    for (g = 0; g < PEQ_MAX_GROUPS; ++g)
        if (p->band_count[g] != 0) last = g;
    fprintf(to, "custom bands");
    for (g = 0; g <= last; ++g) fprintf(to, "%s%ld", g == 0 ? " " : "/", (long)p->band_count[g]);
    if (last < 0) fprintf(to, " (none)");
}

static void describe_frame(FILE *to, const difference *d) {
    const peq_frame_params *p = &d->params;
    const int call = d->host[CONFORM_HOST_CALL];
    fprintf(to, "  the frame: %d-bit %s, %ld channel(s) x %ld samples, ",
            d->host[CONFORM_HOST_SAMPLE_BYTES] * 8, p->planar ? "planar" : "interleaved",
            (long)p->channel_count, (long)p->frame_len);
    describe_bands(to, p);
    fprintf(to, ", %s, %ld Hz, master gain %ld, max_updates %ld, mask 0x%lX, group map 0%lo",
            p->zero_phase ? "zero-phase" : "real time", (long)p->sample_rate, (long)p->master_gain,
            (long)p->max_updates, (unsigned long)(uint32_t)p->channel_mask,
            (unsigned long)(uint32_t)p->group_map);
    if (p->zero_phase) fprintf(to, " (record value %ld)", (long)p->zero_phase);
    if (call != CONFORM_CALL_SEPARATE) fprintf(to, ", %s", conform_call_name(call));
    if (d->host[CONFORM_HOST_REINIT]) fprintf(to, ", after peq_ppp_init");
    if (d->expected_status != PEQ_OK)
        fprintf(to, "; to be refused with %ld", (long)d->expected_status);
    else if (d->bypass == 1)
        fprintf(to, "; a bypass frame");
    else if (d->bypass == 0)
        fprintf(to, "; a filtered frame");
    fprintf(to, "\n");
}

static void spread(FILE *to, const difference *d, const char *what) {
    fprintf(to, "  %ld of %ld %s of this frame differ", d->count, d->total, what);
    if (d->largest > 0) fprintf(to, ", by up to %lld", (long long)d->largest);
    if (d->largest == 1) fprintf(to, " (by one: a rounding step)");
    fprintf(to, "\n");
}

static void sample_place(FILE *to, const difference *d) {
    long channel, sample;
    if (locate(d, d->index, &channel, &sample))
        fprintf(to, "channel %ld, sample %ld", channel, sample);
    else
        fprintf(to, "buffer sample %ld", d->index);
}

void difference_print(FILE *to, const char *case_name, const char *about, const difference *d) {
    char name[64];
    fprintf(to, "FAIL %s: ", case_name);
    if (d->kind == DIFF_INIT) {
        fprintf(to, "before frame %ld, peq_ppp_init returned %ld\n", d->frame, (long)d->got);
        fprintf(to, "  the case: %s\n", about);
        return;
    }
    fprintf(to, "frame %ld of %ld, ", d->frame, d->frames);
    switch (d->kind) {
        case DIFF_STATUS:
            fprintf(to, "status: expected %ld, got %ld\n", (long)d->expected, (long)d->got);
            break;
        case DIFF_OUTPUT:
            sample_place(to, d);
            fprintf(to, ": expected %ld, got %ld\n", (long)d->expected, (long)d->got);
            spread(to, d, "output samples");
            break;
        case DIFF_OVERRUN:
            fprintf(to, "sample %ld past the end of the %s buffer was written (got %ld)\n",
                    d->index, d->input_buffer ? "input" : "output", (long)d->got);
            break;
        case DIFF_INPUT:
            sample_place(to, d);
            fprintf(to,
                    " of the input buffer changed: was %ld, now %ld (the library must not write "
                    "in_buf)\n",
                    (long)d->expected, (long)d->got);
            break;
        case DIFF_REPORT:
            conform_report_word_name((int)d->index, name, sizeof name);
            fprintf(to, "report word %ld (%s): expected %ld, got %ld\n", d->index, name,
                    (long)d->expected, (long)d->got);
            spread(to, d, "report words");
            break;
        case DIFF_INSTANCE:
            fprintf(to, "the refused frame changed the instance block, first at byte %ld\n",
                    d->index);
            break;
        default:
            fprintf(to, "no difference\n");
    }
    describe_frame(to, d);
    fprintf(to, "  the case: %s\n", about);
}
