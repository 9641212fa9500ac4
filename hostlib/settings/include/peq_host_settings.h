/*
 * A host's settings file: the JSON config of the peq tool, read by the
 * tool's own settings library into the host's frame record, for the
 * GStreamer element's `config` property and the ALSA plug-in's `config` key.
 * C++ inside, a C interface outside: the static library peq_host_settings,
 * built where the settings library is (nlohmann-json present).
 */
#ifndef PEQ_HOST_SETTINGS_H
#define PEQ_HOST_SETTINGS_H

#include <stdint.h>

#include "peq/peq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the JSON settings file at path into *record: its settings words
 * (scene or custom groups, group map, the channel mask for eight channels,
 * master gain within the library's clamp, zero-phase mode, max_updates)
 * as the tool's settings library writes them, everything else 0. Returns
 * NULL on success, or a message listing every problem, to be released with
 * free(). Warnings (values rounded to the record's units, for instance) go
 * to *warnings the same way, or NULL when there are none. */
char *peq_host_settings_read(const char *path, peq_frame_params *record, char **warnings);

/* 1 when the host was built with the settings library, else 0. */
int peq_host_settings_supported(void);

#ifdef __cplusplus
}
#endif

#endif /* PEQ_HOST_SETTINGS_H */
