/*
 * The keys of a `type peq` PCM in the ALSA configuration, read into the
 * plug-in's settings. Every problem is reported through SNDERR, naming the
 * PCM, the key and what it accepts, and fails the open.
 */
#ifndef PEQ_ALSA_OPTIONS_H
#define PEQ_ALSA_OPTIONS_H

#include <stdint.h>

#include <alsa/asoundlib.h>

#include "peq/peq.h"

/* The frame lengths the `frame` key takes: the element's range, so that one
 * frame length serves real time and zero-phase mode alike. */
#define PEQ_ALSA_MIN_FRAME PEQ_MIN_ZERO_PHASE_FRAME
#define PEQ_ALSA_MAX_FRAME PEQ_MAX_ZERO_PHASE_FRAME

typedef struct peq_alsa_options {
    snd_config_t *slave; /* the `slave` node, for snd_pcm_extplug_create */
    /* The settings words of the frame record: scene or custom groups, group
     * map, channel mask (for eight channels), master gain, max_updates,
     * zero-phase mode; the stream's words stay 0. */
    peq_frame_params settings;
    int32_t frame_len; /* the longest library frame, samples per channel */
} peq_alsa_options;

/* Reads the keys of the PCM `name`: slave, scene or config, master_gain,
 * max_updates, frame, channels, zero_phase (and ALSA's own comment, type,
 * hint). 0 on success; otherwise the problems went to SNDERR and the result
 * is a negative errno for the open to return. */
int peq_alsa_read_options(const char *name, snd_config_t *conf, peq_alsa_options *out);

#endif /* PEQ_ALSA_OPTIONS_H */
