#include "case_writer.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "common/host_call.h"
#include "common/le_words.h"
#include "common/record_words.h"
#include "plain_file.h"

void case_writer_fail(case_writer *w, const char *format, ...) {
    va_list args;
    if (w->failed) return;
    w->failed = 1;
    va_start(args, format);
    vsnprintf(w->error, sizeof w->error, format, args);
    va_end(args);
}

int case_writer_open(case_writer *w, const char *dir, int quick) {
    memset(w, 0, sizeof *w);
    w->dir = dir;
    w->quick = quick;
    if (peq_query_ppp_mem(&w->desc) != PEQ_OK || w->desc.block_size <= 0) {
        case_writer_fail(w, "peq_query_ppp_mem failed");
        return -1;
    }
    w->block_size = (size_t)w->desc.block_size;
    w->block = (unsigned char *)malloc(w->block_size);
    w->snapshot = (unsigned char *)malloc(w->block_size);
    w->in = malloc(CONFORM_MAX_FRAME_SAMPLES * 4);
    w->out = malloc(CONFORM_MAX_FRAME_SAMPLES * 4);
    if (w->block == NULL || w->snapshot == NULL || w->in == NULL || w->out == NULL) {
        case_writer_fail(w, "out of memory");
        return -1;
    }
    w->desc.block_base = w->block;
    return 0;
}

void case_writer_close(case_writer *w) {
    int k;
    for (k = 0; k < CONFORM_FILE_KINDS; ++k)
        if (w->files[k] != NULL) fclose(w->files[k]);
    free(w->block);
    free(w->snapshot);
    free(w->in);
    free(w->out);
    free(w->cases);
    memset(w, 0, sizeof *w);
}

static void put(case_writer *w, int kind, const void *bytes, size_t size) {
    if (w->failed || size == 0) return;
    conform_sha256_update(&w->sha[kind], bytes, size);
    w->entry.files[kind].bytes += (unsigned long)size;
    if (fwrite(bytes, 1, size, w->files[kind]) != size)
        case_writer_fail(w, "cannot write %s/%s", w->dir, w->entry.files[kind].name);
}

static void put_words(case_writer *w, int kind, const int32_t *words, size_t count) {
    unsigned char bytes[4 * CONFORM_PARAM_WORDS];
    while (count > 0) {
        const size_t n = count < CONFORM_PARAM_WORDS ? count : CONFORM_PARAM_WORDS;
        conform_put32(bytes, words, n);
        put(w, kind, bytes, 4 * n);
        words += n;
        count -= n;
    }
}

static void put_samples(case_writer *w, int kind, const void *samples, int bytes, int32_t count) {
    unsigned char chunk[4096];
    const int per = (int)sizeof chunk / bytes;
    int32_t i;
    for (i = 0; i < count; i += per) {
        const int n = count - i < per ? (int)(count - i) : per;
        if (bytes == 2)
            conform_put16(chunk, (const int16_t *)samples + i, (size_t)n);
        else
            conform_put32(chunk, (const int32_t *)samples + i, (size_t)n);
        put(w, kind, chunk, (size_t)n * (size_t)bytes);
    }
}

void case_begin(case_writer *w, const char *name, const char *about_format, ...) {
    char path[4096];
    va_list args;
    int i, kind, length;
    if (w->failed) return;
    if (!conform_valid_case_name(name)) {
        case_writer_fail(w, "invalid case name '%s'", name);
        return;
    }
    for (i = 0; i < w->case_count; ++i)
        if (strcmp(w->cases[i].name, name) == 0) {
            case_writer_fail(w, "two cases are named '%s'", name);
            return;
        }
    memset(&w->entry, 0, sizeof w->entry);
    strcpy(w->entry.name, name);
    va_start(args, about_format);
    length = vsnprintf(w->entry.about, sizeof w->entry.about, about_format, args);
    va_end(args);
    if (length < 0 || (size_t)length >= sizeof w->entry.about) {
        case_writer_fail(w, "case %s: the description is longer than a manifest line takes", name);
        return;
    }
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind) {
        sprintf(w->entry.files[kind].name, "%s%s", name, conform_file_suffix(kind));
        conform_sha256_init(&w->sha[kind]);
        if (conform_join_path(path, sizeof path, w->dir, w->entry.files[kind].name) != 0 ||
            (w->files[kind] = conform_create_plain(path)) == NULL) {
            case_writer_fail(w, "cannot create %s/%s", w->dir, w->entry.files[kind].name);
            return;
        }
    }
    w->open = 1;
    w->stream_pos = 0;
    if (peq_ppp_init(&w->desc) != PEQ_OK) case_writer_fail(w, "peq_ppp_init failed");
}

static int32_t buffer_samples(const gen_frame *f) {
    const peq_frame_params *p = &f->p;
    if (f->samples >= 0) return f->samples;
    if (p->frame_len >= 0 && p->channel_count >= 1 && p->channel_count <= PEQ_MAX_CHANNELS &&
        (long)p->frame_len * p->channel_count <= CONFORM_MAX_FRAME_SAMPLES)
        return p->frame_len * p->channel_count;
    return 16;
}

static void fill_output(void *out, int bytes, int32_t samples) {
    int32_t i;
    for (i = 0; i < samples; ++i) {
        if (bytes == 2)
            ((int16_t *)out)[i] = CONFORM_OUT_FILL16;
        else
            ((int32_t *)out)[i] = CONFORM_OUT_FILL32;
    }
}

void case_frame(case_writer *w, const gen_frame *f) {
    peq_frame_params p = f->p;
    peq_frame_info info;
    int32_t words[CONFORM_REPORT_WORDS > CONFORM_PARAM_WORDS ? CONFORM_REPORT_WORDS
                                                             : CONFORM_PARAM_WORDS];
    int32_t host[CONFORM_HOST_WORDS], status;
    const int bytes = p.bits_per_sample == 16 ? 2 : 4;
    const int32_t samples = buffer_samples(f);
    const void *output;
    int i;
    if (w->failed) return;
    if (!w->open) {
        case_writer_fail(w, "a frame outside a case");
        return;
    }
    if (samples > CONFORM_MAX_FRAME_SAMPLES) {
        case_writer_fail(w, "case %s: a frame of %ld samples is above the kit's limit",
                         w->entry.name, (long)samples);
        return;
    }
    /* Distinct pass-through words on every frame show a stale or swapped report. */
    p.passthru_a = (int32_t)(0x0A000000L + ((long)w->case_count << 12) + w->entry.frames);
    p.passthru_b = -(int32_t)(0x0B000000L + ((long)w->case_count << 12) + w->entry.frames);

    stimulus_fill(&f->input, w->in, bytes, samples, p.frame_len, p.channel_count, p.planar != 0,
                  w->stream_pos);
    conform_params_to_words(&p, words);
    put_words(w, CONFORM_FILE_PARAMS, words, CONFORM_PARAM_WORDS);
    host[CONFORM_HOST_CALL] = f->call;
    host[CONFORM_HOST_REINIT] = f->reinit;
    host[CONFORM_HOST_SAMPLES] = samples;
    host[CONFORM_HOST_SAMPLE_BYTES] = bytes;
    put_words(w, CONFORM_FILE_HOST, host, CONFORM_HOST_WORDS);
    put_samples(w, CONFORM_FILE_INPUT, w->in, bytes, samples);

    if (f->call != CONFORM_CALL_IN_PLACE) fill_output(w->out, bytes, samples);
    for (i = 0; i < CONFORM_REPORT_WORDS; ++i) words[i] = CONFORM_REPORT_FILL;
    conform_words_to_report(words, &info);
    if (f->reinit && peq_ppp_init(&w->desc) != PEQ_OK) {
        case_writer_fail(w, "case %s: peq_ppp_init failed", w->entry.name);
        return;
    }
    memcpy(w->snapshot, w->block, w->block_size);
    status = conform_call_frame(&w->desc, &p, &info, f->call, w->in, w->out);
    if (status != PEQ_OK && memcmp(w->snapshot, w->block, w->block_size) != 0) {
        case_writer_fail(
            w, "case %s, frame %ld: the library refused the frame but changed the instance",
            w->entry.name, w->entry.frames);
        return;
    }
    put_words(w, CONFORM_FILE_STATUS, &status, 1);
    output = conform_output_buffer(f->call, w->in, w->out);
    put_samples(w, CONFORM_FILE_OUTPUT, output, bytes, samples);
    conform_report_to_words(&info, words);
    put_words(w, CONFORM_FILE_REPORT, words, CONFORM_REPORT_WORDS);

    if (status == PEQ_OK && p.frame_len > 0 && samples == p.frame_len * p.channel_count)
        w->stream_pos += (uint32_t)p.frame_len;
    ++w->entry.frames;
}

void case_end(case_writer *w) {
    unsigned char digest[CONFORM_SHA256_BYTES];
    int kind;
    if (w->failed || !w->open) return;
    w->open = 0;
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind) {
        const int bad = fclose(w->files[kind]) != 0;
        w->files[kind] = NULL;
        if (bad) {
            case_writer_fail(w, "cannot write %s/%s", w->dir, w->entry.files[kind].name);
            return;
        }
        conform_sha256_final(&w->sha[kind], digest);
        conform_sha256_hex(digest, w->entry.files[kind].sha256);
        w->total_bytes += w->entry.files[kind].bytes;
    }
    if (w->entry.frames == 0) {
        case_writer_fail(w, "case %s has no frames", w->entry.name);
        return;
    }
    if (w->case_count == w->case_capacity) {
        const int capacity = w->case_capacity ? 2 * w->case_capacity : 64;
        conform_case_entry *grown =
            (conform_case_entry *)realloc(w->cases, (size_t)capacity * sizeof *grown);
        if (grown == NULL) {
            case_writer_fail(w, "out of memory");
            return;
        }
        w->cases = grown;
        w->case_capacity = capacity;
    }
    w->cases[w->case_count++] = w->entry;
    w->total_frames += w->entry.frames;
}
