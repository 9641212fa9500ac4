/*
 * The element's settings file: the JSON config of the peq tool, read by the
 * tool's own settings library, handed to the element as plain C values.
 */
#ifndef PEQ_GST_CONFIG_H
#define PEQ_GST_CONFIG_H

#include <stdint.h>

#include "peq/peq.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct peq_gst_config {
    int32_t scene; /* 1..22, or 0 for the custom groups below */
    int32_t group_map;
    int32_t band_count[PEQ_MAX_GROUPS];
    peq_band bands[PEQ_MAX_GROUPS][PEQ_MAX_BANDS];
    double master_gain_db; /* before the library's clamp */
    int32_t zero_phase;
    int32_t max_updates;
    uint32_t channel_mask; /* for eight channels: bits past the stream's count are ignored */
} peq_gst_config;

/* Reads the JSON settings file at path into out. Returns NULL on success, or
 * a message listing every problem, to be released with free(). Warnings (values
 * rounded to the record's units, for instance) go to *warnings the same way,
 * or NULL when there are none. */
char *peq_gst_config_read(const char *path, peq_gst_config *out, char **warnings);

/* 1 when the element was built with the settings library, else 0. */
int peq_gst_config_supported(void);

#ifdef __cplusplus
}
#endif

#endif /* PEQ_GST_CONFIG_H */
