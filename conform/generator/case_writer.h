/*
 * Runs the frames of a case through the library and writes what they give:
 * the six files of the case with their SHA-256, and its manifest entry.
 * A case starts on a freshly initialised instance.
 */
#ifndef PEQ_CONFORM_CASE_WRITER_H
#define PEQ_CONFORM_CASE_WRITER_H

#include <stdio.h>

#include "common/manifest.h"
#include "common/sha256.h"
#include "peq/peq.h"
#include "stimulus.h"

/* One frame as the host makes it. */
typedef struct gen_frame {
    peq_frame_params p; /* the buffer pointers are set by the writer */
    int call;           /* CONFORM_CALL_* */
    int reinit;         /* 1: peq_ppp_init before the frame */
    int32_t samples;    /* samples per buffer; -1 for frame_len x channel_count */
    stimulus input;
} gen_frame;

typedef struct case_writer {
    const char *dir;
    int quick;
    /* the instance, one block for every case */
    peq_ppp_desc desc;
    unsigned char *block, *snapshot;
    size_t block_size;
    void *in, *out;
    /* the case being written */
    int open;
    conform_case_entry entry;
    FILE *files[CONFORM_FILE_KINDS];
    conform_sha256 sha[CONFORM_FILE_KINDS];
    uint32_t stream_pos;
    /* every case so far */
    conform_case_entry *cases;
    int case_count, case_capacity;
    unsigned long long total_bytes;
    long total_frames;
    /* the first failure; every call does nothing after it */
    int failed;
    char error[512];
} case_writer;

int case_writer_open(case_writer *w, const char *dir, int quick);
void case_writer_close(case_writer *w);

void case_begin(case_writer *w, const char *name, const char *about_format, ...);
void case_frame(case_writer *w, const gen_frame *f);
void case_end(case_writer *w);

/* Records a failure (the first one is kept). */
void case_writer_fail(case_writer *w, const char *format, ...);

#endif
