#include "replay.h"

#include <stdlib.h>
#include <string.h>

#include "common/host_call.h"
#include "common/le_words.h"
#include "common/record_words.h"
#include "crash_watch.h"

typedef struct replay {
    peq_ppp_desc desc;
    unsigned char *block, *snapshot;
    size_t block_size;
    void *in, *out;    /* samples plus CONFORM_GUARD_SAMPLES each */
    int32_t *expected; /* the frame's expected output, one word a sample */
    int32_t *input;    /* the frame's input as given */
    size_t capacity;   /* samples */
} replay;

static int32_t sample_at(const void *buffer, int bytes, long i) {
    return bytes == 2 ? ((const int16_t *)buffer)[i] : ((const int32_t *)buffer)[i];
}

static void fill(void *buffer, int bytes, long from, long to) {
    long i;
    for (i = from; i < to; ++i) {
        if (bytes == 2)
            ((int16_t *)buffer)[i] = CONFORM_OUT_FILL16;
        else
            ((int32_t *)buffer)[i] = CONFORM_OUT_FILL32;
    }
}

static void decode(int32_t *to, const unsigned char *bytes, int width, long count) {
    long i;
    for (i = 0; i < count; ++i) {
        if (width == 2) {
            int16_t s;
            conform_get16(&s, bytes + 2 * i, 1);
            to[i] = s;
        } else {
            conform_get32(&to[i], bytes + 4 * i, 1);
        }
    }
}

static int replay_open(replay *r, const conform_case_entry *c, const case_files *files) {
    long k, most = 0;
    memset(r, 0, sizeof *r);
    for (k = 0; k < c->frames; ++k) {
        int32_t host[CONFORM_HOST_WORDS];
        conform_get32(host, files->data[CONFORM_FILE_HOST] + 16 * k, CONFORM_HOST_WORDS);
        if (host[CONFORM_HOST_SAMPLES] > most) most = host[CONFORM_HOST_SAMPLES];
    }
    r->capacity = (size_t)most + CONFORM_GUARD_SAMPLES;
    if (peq_query_ppp_mem(&r->desc) != PEQ_OK || r->desc.block_size <= 0) return -1;
    r->block_size = (size_t)r->desc.block_size;
    r->block = (unsigned char *)malloc(r->block_size);
    r->snapshot = (unsigned char *)malloc(r->block_size);
    r->in = malloc(4 * r->capacity);
    r->out = malloc(4 * r->capacity);
    r->expected = (int32_t *)malloc(4 * r->capacity);
    r->input = (int32_t *)malloc(4 * r->capacity);
    if (!r->block || !r->snapshot || !r->in || !r->out || !r->expected || !r->input) return -1;
    memset(r->block, 0xA5, r->block_size); /* the library must not rely on a cleared block */
    r->desc.block_base = r->block;
    return 0;
}

static void replay_close(replay *r) {
    free(r->block);
    free(r->snapshot);
    free(r->in);
    free(r->out);
    free(r->expected);
    free(r->input);
}

/* Counts the differing positions of the frame and the largest difference. */
static void tally(difference *d, const int32_t *expected, const void *got, int bytes, long count) {
    long i;
    for (i = 0; i < count; ++i) {
        const int64_t diff = (int64_t)sample_at(got, bytes, i) - expected[i];
        if (diff != 0) {
            const int64_t size = diff < 0 ? -diff : diff;
            if (d->count == 0) {
                d->index = i;
                d->expected = expected[i];
                d->got = sample_at(got, bytes, i);
            }
            ++d->count;
            if (size > d->largest) d->largest = size;
        }
    }
    d->total = count;
}

/* The expected report shows a bypass frame by a lowered volume word. */
static int bypass_of(const peq_frame_params *p, const int32_t *report) {
    int c;
    for (c = 0; c < p->channel_count && c < PEQ_MAX_CHANNELS; ++c)
        if ((p->channel_mask >> c) & 1) return report[3 + c] != p->channel_volume[c];
    return -1;
}

static int check_frame(replay *r, const case_files *files, long k, size_t *sample_offset,
                       difference *d) {
    int32_t words[CONFORM_PARAM_WORDS], expected_report[CONFORM_REPORT_WORDS],
        got_report[CONFORM_REPORT_WORDS];
    int32_t status, expected_status;
    peq_frame_params p;
    peq_frame_info info;
    const int32_t *host = d->host;
    long samples, i;
    int bytes, call;
    const void *output;

    conform_get32(d->host, files->data[CONFORM_FILE_HOST] + 16 * k, CONFORM_HOST_WORDS);
    conform_get32(words, files->data[CONFORM_FILE_PARAMS] + 4 * CONFORM_PARAM_WORDS * k,
                  CONFORM_PARAM_WORDS);
    conform_get32(&expected_status, files->data[CONFORM_FILE_STATUS] + 4 * k, 1);
    conform_get32(expected_report, files->data[CONFORM_FILE_REPORT] + 4 * CONFORM_REPORT_WORDS * k,
                  CONFORM_REPORT_WORDS);
    memset(&p, 0, sizeof p);
    conform_words_to_params(words, &p);
    d->params = p;
    d->frame = k;
    d->expected_status = expected_status;
    d->bypass = expected_status == PEQ_OK ? bypass_of(&p, expected_report) : -1;
    samples = host[CONFORM_HOST_SAMPLES];
    bytes = host[CONFORM_HOST_SAMPLE_BYTES];
    call = host[CONFORM_HOST_CALL];

    decode(r->input, files->data[CONFORM_FILE_INPUT] + *sample_offset, bytes, samples);
    decode(r->expected, files->data[CONFORM_FILE_OUTPUT] + *sample_offset, bytes, samples);
    *sample_offset += (size_t)samples * (size_t)bytes;
    for (i = 0; i < samples; ++i) {
        if (bytes == 2)
            ((int16_t *)r->in)[i] = (int16_t)r->input[i];
        else
            ((int32_t *)r->in)[i] = r->input[i];
    }
    fill(r->in, bytes, samples, samples + CONFORM_GUARD_SAMPLES);
    fill(r->out, bytes, 0, samples + CONFORM_GUARD_SAMPLES);
    for (i = 0; i < CONFORM_REPORT_WORDS; ++i) got_report[i] = CONFORM_REPORT_FILL;
    conform_words_to_report(got_report, &info);

    if (host[CONFORM_HOST_REINIT]) {
        const int32_t init = peq_ppp_init(&r->desc);
        if (init != PEQ_OK) {
            d->kind = DIFF_INIT;
            d->got = init;
            return 1;
        }
    }
    if (expected_status != PEQ_OK) memcpy(r->snapshot, r->block, r->block_size);
    status = conform_call_frame(&r->desc, &p, &info, call, r->in, r->out);

    if (status != expected_status) {
        d->kind = DIFF_STATUS;
        d->expected = expected_status;
        d->got = status;
        return 1;
    }
    output = conform_output_buffer(call, r->in, r->out);
    tally(d, r->expected, output, bytes, samples);
    if (d->count > 0) {
        d->kind = DIFF_OUTPUT;
        return 1;
    }
    for (i = samples; i < samples + CONFORM_GUARD_SAMPLES; ++i) {
        const int32_t fill_value = bytes == 2 ? CONFORM_OUT_FILL16 : CONFORM_OUT_FILL32;
        const int in_changed = sample_at(r->in, bytes, i) != fill_value;
        if (in_changed || sample_at(r->out, bytes, i) != fill_value) {
            d->kind = DIFF_OVERRUN;
            d->index = i;
            d->input_buffer = in_changed;
            d->got = sample_at(in_changed ? r->in : r->out, bytes, i);
            return 1;
        }
    }
    if (call != CONFORM_CALL_IN_PLACE) {
        tally(d, r->input, r->in, bytes, samples);
        if (d->count > 0) {
            d->kind = DIFF_INPUT;
            return 1;
        }
    }
    conform_report_to_words(&info, got_report);
    for (i = 0; i < CONFORM_REPORT_WORDS; ++i)
        if (got_report[i] != expected_report[i]) {
            if (d->count == 0) {
                d->index = i;
                d->expected = expected_report[i];
                d->got = got_report[i];
            }
            ++d->count;
        }
    if (d->count > 0) {
        d->kind = DIFF_REPORT;
        d->total = CONFORM_REPORT_WORDS;
        return 1;
    }
    if (expected_status != PEQ_OK) {
        for (i = 0; i < (long)r->block_size; ++i)
            if (r->block[i] != r->snapshot[i]) {
                d->kind = DIFF_INSTANCE;
                d->index = i;
                return 1;
            }
    }
    return 0;
}

int replay_case(const conform_case_entry *c, const case_files *files, difference *d) {
    replay r;
    size_t sample_offset = 0;
    long k;
    int result = 0;
    memset(d, 0, sizeof *d);
    d->frames = c->frames;
    if (replay_open(&r, c, files) != 0) {
        replay_close(&r);
        return -1;
    }
    if (peq_ppp_init(&r.desc) != PEQ_OK) {
        d->kind = DIFF_INIT;
        d->got = peq_ppp_init(&r.desc);
        result = 1;
    }
    for (k = 0; result == 0 && k < c->frames; ++k) {
        const long frames = d->frames;
        memset(d, 0, sizeof *d);
        d->frames = frames;
        crash_watch_frame(k);
        result = check_frame(&r, files, k, &sample_offset, d);
    }
    replay_close(&r);
    return result;
}
