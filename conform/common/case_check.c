#include "case_check.h"

#include <stdio.h>
#include <string.h>

#include "le_words.h"
#include "record_words.h"

/* Each record file holds `frames` records of its size, compared by division
 * so that no frame count wraps a product. */
static int check_frame_count(const conform_case_entry *c, const case_files *files, char *error,
                             size_t error_size) {
    static const int kinds[4] = {CONFORM_FILE_PARAMS, CONFORM_FILE_HOST, CONFORM_FILE_STATUS,
                                 CONFORM_FILE_REPORT};
    static const unsigned long words[4] = {CONFORM_PARAM_WORDS, CONFORM_HOST_WORDS, 1,
                                           CONFORM_REPORT_WORDS};
    int i;
    for (i = 0; i < 4; ++i) {
        const size_t size = files->size[kinds[i]], record = 4 * words[i];
        if (size % record != 0 || size / record != (unsigned long)c->frames) {
            snprintf(error, error_size,
                     "the manifest's frame count %ld does not match %s: %lu bytes, %lu records of "
                     "%lu bytes",
                     c->frames, c->files[kinds[i]].name, (unsigned long)size,
                     (unsigned long)(size / record), (unsigned long)record);
            return -1;
        }
    }
    return 0;
}

/* The words of a host record and the values this kit knows. */
static int check_host(const conform_case_entry *c, long k, const int32_t *host, char *error,
                      size_t error_size) {
    static const struct {
        int word;
        const char *name;
        long low, high;
    } fields[] = {{CONFORM_HOST_CALL, "call", 0, CONFORM_CALL_KINDS - 1},
                  {CONFORM_HOST_REINIT, "reinit", 0, 1},
                  {CONFORM_HOST_SAMPLES, "samples", 0, CONFORM_MAX_FRAME_SAMPLES},
                  {CONFORM_HOST_SAMPLE_BYTES, "sample bytes", 2, 4}};
    size_t i;
    for (i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        const long v = host[fields[i].word];
        const int bytes = fields[i].word == CONFORM_HOST_SAMPLE_BYTES;
        if (bytes ? v == 2 || v == 4 : v >= fields[i].low && v <= fields[i].high) continue;
        snprintf(error, error_size, "frame %ld of %s: the host record's %s is %ld, not %ld %s %ld",
                 k, c->files[CONFORM_FILE_HOST].name, fields[i].name, v, fields[i].low,
                 bytes ? "or" : "to", fields[i].high);
        return -1;
    }
    return 0;
}

/* Where the library refuses a frame whatever its buffers: outside the
 * channels it has, a negative length, a zero-phase frame longer than its
 * window. NULL when the frame's shape is within the limits. */
static const char *outside_limits(const peq_frame_params *p) {
    if (p->channel_count < 1 || p->channel_count > PEQ_MAX_CHANNELS) return "channel_count";
    if (p->frame_len < 0) return "frame_len";
    if (p->zero_phase != 0 && p->frame_len > PEQ_MAX_ZERO_PHASE_FRAME)
        return "frame_len in zero-phase mode";
    return NULL;
}

/* The parameter record against the buffers of its host record: the width
 * its bits_per_sample selects, and frame_len x channel_count samples for
 * every frame the library may take; a frame outside the limits must be one
 * the set expects refused. */
static int check_record(const conform_case_entry *c, long k, const int32_t *host,
                        const int32_t *words, int32_t status, char *error, size_t error_size) {
    peq_frame_params p;
    const char *params = c->files[CONFORM_FILE_PARAMS].name,
               *hosts = c->files[CONFORM_FILE_HOST].name;
    const char *outside;
    memset(&p, 0, sizeof p);
    conform_words_to_params(words, &p);
    if ((p.bits_per_sample == 16 ? 2 : 4) != host[CONFORM_HOST_SAMPLE_BYTES]) {
        snprintf(error, error_size,
                 "frame %ld: bits_per_sample %ld in %s selects %d-byte samples; %s gives %ld-byte "
                 "buffers",
                 k, (long)p.bits_per_sample, params, p.bits_per_sample == 16 ? 2 : 4, hosts,
                 (long)host[CONFORM_HOST_SAMPLE_BYTES]);
        return -1;
    }
    outside = outside_limits(&p);
    if (outside == NULL && (long long)p.frame_len * p.channel_count != host[CONFORM_HOST_SAMPLES]) {
        snprintf(error, error_size,
                 "frame %ld: frame_len x channel_count in %s is %ld x %ld samples; %s gives the "
                 "buffers %ld",
                 k, params, (long)p.frame_len, (long)p.channel_count, hosts,
                 (long)host[CONFORM_HOST_SAMPLES]);
        return -1;
    }
    if (outside != NULL && status == PEQ_OK) {
        snprintf(
            error, error_size,
            "frame %ld: %s expects status 0, but %s in %s (%ld) is outside the library's limits", k,
            c->files[CONFORM_FILE_STATUS].name, outside, params,
            (long)(outside[0] == 'c' ? p.channel_count : p.frame_len));
        return -1;
    }
    return 0;
}

int case_check_records(const conform_case_entry *c, const case_files *files, char *error,
                       size_t error_size) {
    unsigned long long sample_bytes = 0;
    long k;
    if (check_frame_count(c, files, error, error_size) != 0) return -1;
    for (k = 0; k < c->frames; ++k) {
        int32_t host[CONFORM_HOST_WORDS], words[CONFORM_PARAM_WORDS], status;
        conform_get32(host, files->data[CONFORM_FILE_HOST] + 4 * CONFORM_HOST_WORDS * (size_t)k,
                      CONFORM_HOST_WORDS);
        conform_get32(words, files->data[CONFORM_FILE_PARAMS] + 4 * CONFORM_PARAM_WORDS * (size_t)k,
                      CONFORM_PARAM_WORDS);
        conform_get32(&status, files->data[CONFORM_FILE_STATUS] + 4 * (size_t)k, 1);
        if (check_host(c, k, host, error, error_size) != 0 ||
            check_record(c, k, host, words, status, error, error_size) != 0)
            return -1;
        sample_bytes += (unsigned long long)host[CONFORM_HOST_SAMPLES] *
                        (unsigned long long)host[CONFORM_HOST_SAMPLE_BYTES];
    }
    if (files->size[CONFORM_FILE_INPUT] != sample_bytes ||
        files->size[CONFORM_FILE_OUTPUT] != sample_bytes) {
        const int kind = files->size[CONFORM_FILE_INPUT] != sample_bytes ? CONFORM_FILE_INPUT
                                                                         : CONFORM_FILE_OUTPUT;
        snprintf(error, error_size, "%s has %lu bytes; the host records' samples add up to %llu",
                 c->files[kind].name, (unsigned long)files->size[kind], sample_bytes);
        return -1;
    }
    return 0;
}
