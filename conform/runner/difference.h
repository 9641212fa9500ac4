/* The first difference between a case's expectations and what the library
 * under test did, and how it is told in plain words. */
#ifndef PEQ_CONFORM_DIFFERENCE_H
#define PEQ_CONFORM_DIFFERENCE_H

#include <stdint.h>
#include <stdio.h>

#include "common/set_format.h"
#include "peq/peq.h"

enum difference_kind {
    DIFF_NONE,
    DIFF_INIT,    /* peq_ppp_init did not return 0 */
    DIFF_STATUS,  /* the frame's status */
    DIFF_OUTPUT,  /* an output sample */
    DIFF_OVERRUN, /* a sample written past the end of a buffer */
    DIFF_INPUT,   /* the input buffer changed on a frame with separate buffers */
    DIFF_REPORT,  /* a report word */
    DIFF_INSTANCE /* a refused frame changed the instance block */
};

typedef struct difference {
    int kind;
    long frame, frames;
    long index; /* sample, report word or byte of the instance */
    int32_t expected, got;
    long count;       /* samples or words of this frame that differ */
    long total;       /* samples or words compared in this frame */
    int64_t largest;  /* the largest |got - expected| among them */
    int input_buffer; /* an overrun of the input buffer, not the output */
    /* the frame, to describe it */
    peq_frame_params params;
    int32_t host[CONFORM_HOST_WORDS];
    int32_t expected_status;
    int bypass; /* 1 a bypass frame by its expected report, 0 filtered, -1 not known */
} difference;

void difference_print(FILE *to, const char *case_name, const char *about, const difference *d);

#endif
