/*
 * The PCM's configuration keys (peq_alsa_options.h). The settings file
 * comes first; the keys given beside it override what it sets.
 */
#include "peq_alsa_options.h"

#include <errno.h>
#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peq_host.h"
#include "peq_host_settings.h"

/* With eight channels this is (1 << 8) - 1 = 0xff, one bit per channel. The mask is kept for all
   eight here because the stream's channel count is not known yet; the plug-in's init cuts it down,
   so a stereo stream gets 0xff & 0x3 = 0x3. */
#define ALL_CHANNELS ((1u << PEQ_MAX_CHANNELS) - 1u)

/* What the keys accept, as the messages say it. */
#define KEYS "slave, scene, config, master_gain, max_updates, frame, channels, zero_phase"
#define CHANNELS_ACCEPTED PEQ_HOST_CHANNEL_LIST_FORMS

/* Each phrase carries its own article so that it can end a message of the form "takes ..., not
   %s". */
static const char *type_name(snd_config_t *n) {
    switch (snd_config_get_type(n)) {
        case SND_CONFIG_TYPE_INTEGER:
        case SND_CONFIG_TYPE_INTEGER64:
            return "an integer";
        case SND_CONFIG_TYPE_REAL:
            return "a real number";
        case SND_CONFIG_TYPE_STRING:
            return "a string";
        case SND_CONFIG_TYPE_COMPOUND:
            return "a compound";
        default:
            return "a value of another type";
    }
}

/* An integer key within lo..hi; `accepted` says the range in words. */
static int integer_key(const char *pcm, snd_config_t *n, const char *key, long lo, long hi,
                       const char *accepted, long *out) {
    /* Wide enough for both integer node types, so the range is checked before the value is
       narrowed to long. Narrowing first could wrap a large 64-bit value into the range where long
       has 32 bits. */
    long long v;
    if (snd_config_get_type(n) == SND_CONFIG_TYPE_INTEGER) {
        long l;
        snd_config_get_integer(n, &l);
        v = l;
    } else if (snd_config_get_type(n) == SND_CONFIG_TYPE_INTEGER64) {
        snd_config_get_integer64(n, &v);
    } else {
        SNDERR("PCM %s: %s takes an integer (%s), not %s", pcm, key, accepted, type_name(n));
        return -EINVAL;
    }
    /* Both bounds are inclusive. As lo and hi are longs themselves, a value that passes fits the
       cast below, and *out stays untouched on failure. */
    if (v < lo || v > hi) {
        SNDERR("PCM %s: %s %lld is out of range: accepted %s", pcm, key, v, accepted);
        return -EINVAL;
    }
    *out = (long)v;
    return 0;
}

/* Reads dB and stores tenths of a dB, the unit of the settings record, rounding to the nearest
   tenth with halves away from zero: an accepted -3.25 gives lround(-32.5) = -33. Both whole and
   real numbers are taken, so "3" and "3.0" mean the same. */
static int master_gain_key(const char *pcm, snd_config_t *n, int32_t *tenths) {
    const double lo = PEQ_MASTER_GAIN_MIN / 10.0, hi = PEQ_MASTER_GAIN_MAX / 10.0;
    double db;
    if (snd_config_get_type(n) == SND_CONFIG_TYPE_REAL) {
        snd_config_get_real(n, &db);
    } else if (snd_config_get_type(n) == SND_CONFIG_TYPE_INTEGER) {
        long l;
        snd_config_get_integer(n, &l);
        db = (double)l;
    } else {
        SNDERR("PCM %s: master_gain takes a number of dB (%.1f to %+.1f), not %s", pcm, lo, hi,
               type_name(n));
        return -EINVAL;
    }
    /* Written as a negated "inside the range" test so that NaN is refused too: its comparisons are
       both false. With "db < lo || db > hi" it would get through to lround, which has no defined
       result for it. */
    if (!(db >= lo && db <= hi)) {
        SNDERR(
            "PCM %s: master_gain %g is out of range: accepted %.1f to %+.1f dB (the library "
            "applies it %g dB lower)",
            pcm, db, lo, hi, PEQ_MASTER_GAIN_HEADROOM / 10.0);
        return -EINVAL;
    }
    *tenths = (int32_t)lround(db * 10.0);
    return 0;
}

/* "1,2", "1-4", "all" or one channel number, counted from 1, to a mask. */
static int channels_key(const char *pcm, snd_config_t *n, int32_t *mask) {
    char text[64];
    /* A bare channel number arrives as an integer node; printing it back to text lets one parser
       handle both forms. */
    if (snd_config_get_type(n) == SND_CONFIG_TYPE_INTEGER) {
        long l;
        snd_config_get_integer(n, &l);
        snprintf(text, sizeof text, "%ld", l);
    } else if (snd_config_get_type(n) == SND_CONFIG_TYPE_STRING) {
        const char *s;
        snd_config_get_string(n, &s);
        /* Keeps the strcpy below within the buffer: 63 characters and the terminator fit, 64 are
           refused. The message quotes just the first 20. */
        if (strlen(s) >= sizeof text) {
            SNDERR("PCM %s: channels \"%.20s...\" is too long: give %s", pcm, s, CHANNELS_ACCEPTED);
            return -EINVAL;
        }
        strcpy(text, s);
    } else {
        SNDERR("PCM %s: channels takes a string of %s, not %s", pcm, CHANNELS_ACCEPTED,
               type_name(n));
        return -EINVAL;
    }
    uint32_t m;
    /* The parser fills a local, so the caller's mask keeps its earlier value when the list is
       refused. */
    if (peq_host_channel_mask(text, &m) == 0) {
        *mask = (int32_t)m;
        return 0;
    }
    SNDERR("PCM %s: channels \"%s\" is not a channel list: give %s", pcm, text, CHANNELS_ACCEPTED);
    return -EINVAL;
}

/* snd_config_get_bool gives 0 or 1, or a negative error code, so the sign alone separates a
   refusal from a value. */
static int zero_phase_key(const char *pcm, snd_config_t *n, int32_t *on) {
    const int v = snd_config_get_bool(n);
    if (v < 0) {
        SNDERR("PCM %s: zero_phase takes a boolean (true or false), not %s", pcm, type_name(n));
        return -EINVAL;
    }
    *on = v;
    return 0;
}

/* The settings file into the record. */
static int config_key(const char *pcm, snd_config_t *n, peq_frame_params *settings) {
    const char *path;
    if (snd_config_get_string(n, &path) < 0) {
        SNDERR("PCM %s: config takes the name of a settings file (a string), not %s", pcm,
               type_name(n));
        return -EINVAL;
    }
    /* Starts as NULL because a file without complaints may leave it unset; free(NULL) does
       nothing. */
    char *warnings = NULL;
    /* Warnings can accompany success as well as failure, so they are reported before the error is
       looked at. Both strings are this function's to free. */
    char *error = peq_host_settings_read(path, settings, &warnings);
    if (warnings) SNDERR("PCM %s: config %s: warning: %s", pcm, path, warnings);
    free(warnings);
    if (error) {
        SNDERR("PCM %s: config %s: %s", pcm, path, error);
        free(error);
        return -EINVAL;
    }
    return 0;
}

/* The nodes of the keys, found before any is read: the file comes first. */
typedef struct {
    /* NULL means the key was not given. The nodes belong to the configuration tree and are not
       freed here. */
    snd_config_t *scene, *config, *master_gain, *max_updates, *frame, *channels, *zero_phase;
} key_nodes;

/* Only sorts the nodes by name; types and values are checked later by the readers. The slave goes
   straight into the result, since snd_pcm_extplug_create interprets it. */
static int find_keys(const char *pcm, snd_config_t *conf, peq_alsa_options *out, key_nodes *k) {
    snd_config_iterator_t i, next;
    snd_config_for_each(i, next, conf) {
        snd_config_t *n = snd_config_iterator_entry(i);
        const char *id;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint")) continue;
        if (!strcmp(id, "slave"))
            out->slave = n;
        else if (!strcmp(id, "scene"))
            k->scene = n;
        else if (!strcmp(id, "config"))
            k->config = n;
        else if (!strcmp(id, "master_gain"))
            k->master_gain = n;
        else if (!strcmp(id, "max_updates"))
            k->max_updates = n;
        else if (!strcmp(id, "frame"))
            k->frame = n;
        else if (!strcmp(id, "channels"))
            k->channels = n;
        else if (!strcmp(id, "zero_phase"))
            k->zero_phase = n;
        else {
            /* Failing here keeps a misspelt key from being silently ignored. A new key needs a
               branch above, a field in key_nodes and a place in KEYS. */
            SNDERR("PCM %s: unknown key %s; a peq PCM takes " KEYS, pcm, id);
            return -EINVAL;
        }
    }
    return 0;
}

/* Collects the nodes, checks which keys are present, sets defaults, then applies the file and the
   single keys in that order. The first problem ends the reading, so `out` may be half filled and
   is usable only after a 0. Its slave points into `conf`. */
int peq_alsa_read_options(const char *name, snd_config_t *conf, peq_alsa_options *out) {
    const char *pcm = name ? name : "peq";
    key_nodes k;
    int err;
    /* Zeroing gives absent keys their NULL, and the record its starting values: scene 0, master
       gain 0, zero-phase off. */
    memset(&k, 0, sizeof k);
    memset(out, 0, sizeof *out);
    if ((err = find_keys(pcm, conf, out, &k)) < 0) return err;
    if (!out->slave) {
        SNDERR("PCM %s: no slave defined (slave.pcm names the PCM the equalized audio goes to)",
               pcm);
        return -EINVAL;
    }
    if (k.scene && k.config) {
        SNDERR("PCM %s: give scene or config, not both", pcm);
        return -EINVAL;
    }
    if (!k.scene && !k.config) {
        SNDERR(
            "PCM %s: no equalizer settings: give scene (1 to %d, a preset scene) or config (a "
            "settings file in the JSON format of peq process --config)",
            pcm, PEQ_SCENE_COUNT);
        return -EINVAL;
    }

    /* Defaults that are not zero must be set before the file is read; set afterwards, they would
       wipe out what it says. */
    peq_frame_params *s = &out->settings;
    s->channel_mask = (int32_t)ALL_CHANNELS;
    s->max_updates = PEQ_DEFAULT_MAX_UPDATES;
    out->frame_len = PEQ_DEFAULT_FRAME_LEN;
    long v;
    char accepted[96];
    if (k.config && (err = config_key(pcm, k.config, s)) < 0) return err;
    if (k.scene) {
        snprintf(accepted, sizeof accepted,
                 "1 to %d (the preset scenes; config names a file of custom bands)",
                 PEQ_SCENE_COUNT);
        if ((err = integer_key(pcm, k.scene, "scene", 1, PEQ_SCENE_COUNT, accepted, &v)) < 0)
            return err;
        s->scene_select = (int32_t)v;
    }
    if (k.master_gain && (err = master_gain_key(pcm, k.master_gain, &s->master_gain)) < 0)
        return err;
    /* The bounds passed here let any long through: integer_key checks just the type and the fit.
       The accepted values are not one plain range (-1 means all designs at once, 0 is refused), so
       the host kit's rule decides. */
    if (k.max_updates) {
        char problem[256];
        peq_host_max_updates_accepted(accepted, sizeof accepted);
        if ((err = integer_key(pcm, k.max_updates, "max_updates", LONG_MIN, LONG_MAX, accepted,
                               &v)) < 0)
            return err;
        if (peq_host_max_updates_problem("max_updates", v, problem, sizeof problem)) {
            SNDERR("PCM %s: %s", pcm, problem);
            return -EINVAL;
        }
        s->max_updates = (int32_t)v;
    }
    /* This length sizes the buffers allocated at open, 128 samples giving 128 x 8 x 4 = 4096
       bytes, and caps each library frame: a 300-sample transfer then runs as 128, 128 and 44. */
    if (k.frame) {
        snprintf(accepted, sizeof accepted, "%d to %d samples per channel", PEQ_ALSA_MIN_FRAME,
                 PEQ_ALSA_MAX_FRAME);
        if ((err = integer_key(pcm, k.frame, "frame", PEQ_ALSA_MIN_FRAME, PEQ_ALSA_MAX_FRAME,
                               accepted, &v)) < 0)
            return err;
        out->frame_len = (int32_t)v;
    }
    if (k.channels && (err = channels_key(pcm, k.channels, &s->channel_mask)) < 0) return err;
    if (k.zero_phase && (err = zero_phase_key(pcm, k.zero_phase, &s->zero_phase)) < 0) return err;
    /* Tested on the merged result, after the key has had its say, so "zero_phase false" beside a
       file that turns it on lets the PCM open. */
    if (s->zero_phase) {
        /* Its frame of delay would be hidden from the application. */
        SNDERR(
            "PCM %s: zero_phase is not available in the ALSA plug-in: zero-phase mode delays the "
            "audio by a frame, and an ALSA filter plug-in cannot add a delay to what snd_pcm_delay "
            "reports, so the application's timing would be off by it%s; set zero_phase false",
            pcm, k.zero_phase ? "" : " (the config file turns it on)");
        return -EINVAL;
    }
    return 0;
}
