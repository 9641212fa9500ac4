/*
 * The layout of a conformance set, shared by the generator and the runner.
 *
 * A set is a folder: manifest.txt (see manifest.h), SHA256SUMS (the same
 * digests in sha256sum's format) and six files per case, all little-endian
 * signed words:
 *
 *   CASE.params  per frame, the 353 words of peq_frame_params after the two
 *                buffer pointers, in record order (frame_len ... zero_phase)
 *   CASE.host    per frame, CONFORM_HOST_WORDS words: how the host makes the
 *                call (CONFORM_CALL_*), whether it calls peq_ppp_init first,
 *                the samples in each buffer and the bytes of one sample
 *   CASE.input   per frame, the input buffer's samples (2 or 4 bytes each)
 *   CASE.status  per frame, the status peq_ppp_frame returns
 *   CASE.output  per frame, the output buffer's samples after the call
 *   CASE.report  per frame, the 352 words of peq_frame_info after the call
 *
 * Before every call the host fills the output buffer with CONFORM_OUT_FILL16
 * or CONFORM_OUT_FILL32 and every report word with CONFORM_REPORT_FILL, so
 * the expected output and report also show what the library left alone.
 */
#ifndef PEQ_CONFORM_SET_FORMAT_H
#define PEQ_CONFORM_SET_FORMAT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONFORM_MAGIC "peq-conformance-set"
#define CONFORM_FORMAT_VERSION 1
#define CONFORM_MANIFEST "manifest.txt"
#define CONFORM_SUMS "SHA256SUMS"

#define CONFORM_PARAM_WORDS 353  /* peq_frame_params without in_buf and out_buf */
#define CONFORM_REPORT_WORDS 352 /* peq_frame_info */
#define CONFORM_HOST_WORDS 4

/* Words of a CASE.host record. */
#define CONFORM_HOST_CALL 0
#define CONFORM_HOST_REINIT 1       /* 1: peq_ppp_init on the descriptor before the frame */
#define CONFORM_HOST_SAMPLES 2      /* samples in the input and in the output buffer */
#define CONFORM_HOST_SAMPLE_BYTES 3 /* 2 or 4 */

/* How the host calls peq_ppp_frame. */
#define CONFORM_CALL_SEPARATE 0    /* distinct input and output buffers */
#define CONFORM_CALL_IN_PLACE 1    /* out_buf equal to in_buf */
#define CONFORM_CALL_NO_IN_BUF 2   /* in_buf null */
#define CONFORM_CALL_NO_OUT_BUF 3  /* out_buf null */
#define CONFORM_CALL_NO_PARAMS 4   /* parameter record null */
#define CONFORM_CALL_NO_REPORT 5   /* report record null */
#define CONFORM_CALL_NO_DESC 6     /* descriptor null */
#define CONFORM_CALL_NO_INSTANCE 7 /* a descriptor whose instance is null */
#define CONFORM_CALL_KINDS 8

#define CONFORM_OUT_FILL16 ((int16_t)-23131)      /* 0xA5A5 */
#define CONFORM_OUT_FILL32 ((int32_t)-1515870811) /* 0xA5A5A5A5 */
#define CONFORM_REPORT_FILL ((int32_t)1515870810) /* 0x5A5A5A5A */
#define CONFORM_GUARD_SAMPLES 16                  /* checked past the end of each buffer */

/* Limits a reader holds a set to before it allocates or reads anything: the
 * largest buffer of a frame in samples (8 channels x 8192), and the largest
 * file of a case (the full set's largest is about 1.2 MB). */
#define CONFORM_MAX_FRAME_SAMPLES (8 * 8192)
#define CONFORM_MAX_FILE_BYTES (256L * 1024 * 1024)

/* The files of a case, in manifest order. */
enum conform_file_kind {
    CONFORM_FILE_PARAMS,
    CONFORM_FILE_HOST,
    CONFORM_FILE_INPUT,
    CONFORM_FILE_STATUS,
    CONFORM_FILE_OUTPUT,
    CONFORM_FILE_REPORT,
    CONFORM_FILE_KINDS
};

/* ".params", ".host", ... */
const char *conform_file_suffix(int kind);
/* What a call kind means, in words: "in place", "in_buf null", ... */
const char *conform_call_name(int call);

#ifdef __cplusplus
}
#endif

#endif
