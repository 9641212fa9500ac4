#include "record_words.h"

#include <stdio.h>

/* One walk over the fields in record order, used in both directions. */
static void walk_params(peq_frame_params *p, int32_t *w, int to_words) {
    int32_t *fields[CONFORM_PARAM_WORDS];
    int n = 0, i, g, b;
    fields[n++] = &p->frame_len;
    fields[n++] = &p->reserved3;
    fields[n++] = &p->bits_per_sample;
    fields[n++] = &p->planar;
    fields[n++] = &p->passthru_a;
    fields[n++] = &p->passthru_b;
    fields[n++] = &p->sample_rate;
    for (i = 0; i < PEQ_MAX_CHANNELS; ++i) fields[n++] = &p->channel_volume[i];
    fields[n++] = &p->reserved17;
    fields[n++] = &p->channel_count;
    fields[n++] = &p->channel_mask;
    fields[n++] = &p->group_map;
    fields[n++] = &p->scene_select;
    fields[n++] = &p->max_updates;
    for (i = 0; i < PEQ_MAX_GROUPS; ++i) fields[n++] = &p->band_count[i];
    fields[n++] = &p->reserved31[0];
    fields[n++] = &p->reserved31[1];
    for (g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (b = 0; b < PEQ_MAX_BANDS; ++b) {
            fields[n++] = &p->bands[g][b].fc;
            fields[n++] = &p->bands[g][b].gain;
            fields[n++] = &p->bands[g][b].q;
            fields[n++] = &p->bands[g][b].type;
        }
    fields[n++] = &p->master_gain;
    fields[n++] = &p->zero_phase;
    for (i = 0; i < n; ++i) {
        if (to_words)
            w[i] = *fields[i];
        else
            *fields[i] = w[i];
    }
}

static void walk_report(peq_frame_info *r, int32_t *w, int to_words) {
    int32_t *fields[CONFORM_REPORT_WORDS];
    int n = 0, i, g, b;
    fields[n++] = &r->passthru_b;
    fields[n++] = &r->sample_rate;
    fields[n++] = &r->total_samples;
    for (i = 0; i < PEQ_MAX_CHANNELS; ++i) fields[n++] = &r->channel_volume[i];
    fields[n++] = &r->passthru_a;
    fields[n++] = &r->info_tag;
    for (i = 0; i < 8; ++i) fields[n++] = &r->reserved13[i];
    fields[n++] = &r->group_map;
    for (i = 0; i < PEQ_MAX_GROUPS; ++i) fields[n++] = &r->band_count[i];
    fields[n++] = &r->reserved30[0];
    fields[n++] = &r->reserved30[1];
    for (g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (b = 0; b < PEQ_MAX_BANDS; ++b) {
            fields[n++] = &r->bands[g][b].fc;
            fields[n++] = &r->bands[g][b].gain;
            fields[n++] = &r->bands[g][b].q;
            fields[n++] = &r->bands[g][b].type;
        }
    for (i = 0; i < n; ++i) {
        if (to_words)
            w[i] = *fields[i];
        else
            *fields[i] = w[i];
    }
}

void conform_params_to_words(const peq_frame_params *p, int32_t words[CONFORM_PARAM_WORDS]) {
    peq_frame_params copy = *p;
    walk_params(&copy, words, 1);
}

void conform_words_to_params(const int32_t words[CONFORM_PARAM_WORDS], peq_frame_params *p) {
    int32_t copy[CONFORM_PARAM_WORDS];
    int i;
    for (i = 0; i < CONFORM_PARAM_WORDS; ++i) copy[i] = words[i];
    walk_params(p, copy, 0);
}

void conform_report_to_words(const peq_frame_info *r, int32_t words[CONFORM_REPORT_WORDS]) {
    peq_frame_info copy = *r;
    walk_report(&copy, words, 1);
}

void conform_words_to_report(const int32_t words[CONFORM_REPORT_WORDS], peq_frame_info *r) {
    int32_t copy[CONFORM_REPORT_WORDS];
    int i;
    for (i = 0; i < CONFORM_REPORT_WORDS; ++i) copy[i] = words[i];
    walk_report(r, copy, 0);
}

static const char *const band_fields[4] = {"fc", "gain", "q", "type"};

static void band_word_name(int k, char *name, size_t size) {
    snprintf(name, size, "bands[%d][%d].%s", k / 40, (k / 4) % 10, band_fields[k % 4]);
}

void conform_report_word_name(int word, char *name, size_t size) {
    static const char *const single[] = {"passthru_b", "sample_rate", "total_samples"};
    if (word < 0 || word >= CONFORM_REPORT_WORDS)
        snprintf(name, size, "word %d", word);
    else if (word < 3)
        snprintf(name, size, "%s", single[word]);
    else if (word < 11)
        snprintf(name, size, "channel_volume[%d]", word - 3);
    else if (word == 11)
        snprintf(name, size, "passthru_a");
    else if (word == 12)
        snprintf(name, size, "info_tag");
    else if (word < 21)
        snprintf(name, size, "reserved word %d (never written)", word);
    else if (word == 21)
        snprintf(name, size, "group_map");
    else if (word < 30)
        snprintf(name, size, "band_count[%d]", word - 22);
    else if (word < 32)
        snprintf(name, size, "reserved word %d (written as 0)", word);
    else
        band_word_name(word - 32, name, size);
}

void conform_param_word_name(int word, char *name, size_t size) {
    static const char *const head[] = {"frame_len",  "reserved3",  "bits_per_sample", "planar",
                                       "passthru_a", "passthru_b", "sample_rate"};
    static const char *const middle[] = {"reserved17", "channel_count", "channel_mask",
                                         "group_map",  "scene_select",  "max_updates"};
    if (word < 0 || word >= CONFORM_PARAM_WORDS)
        snprintf(name, size, "word %d", word);
    else if (word < 7)
        snprintf(name, size, "%s", head[word]);
    else if (word < 15)
        snprintf(name, size, "channel_volume[%d]", word - 7);
    else if (word < 21)
        snprintf(name, size, "%s", middle[word - 15]);
    else if (word < 29)
        snprintf(name, size, "band_count[%d]", word - 21);
    else if (word < 31)
        snprintf(name, size, "reserved31[%d]", word - 29);
    else if (word < 351)
        band_word_name(word - 31, name, size);
    else
        snprintf(name, size, "%s", word == 351 ? "master_gain" : "zero_phase");
}
