/*
 * peq as an ALSA filter plug-in (extplug): `type peq` PCMs in the ALSA
 * configuration equalize what is played through them.
 *
 * The plug-in drives one library instance per open PCM through the entry
 * points and does no signal processing of its own: it copies each transfer
 * into library frames of at most `frame` samples, runs them, and copies
 * them to the slave. Client and slave share one format: S16_LE or S32_LE,
 * 1 to 8 channels, any rate.
 *
 * Everything is allocated when the PCM opens. Preparing the PCM (the start
 * of a stream, or its recovery after an xrun) starts a fresh instance for
 * the format in force and primes it with silent frames until its first
 * regeneration sweep is over, so that the stream begins filtered; the
 * transfers only copy and run frames: no allocation, no lock, no file.
 */
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include "peq/peq.h"
#include "peq_alsa_options.h"
#include "peq_host.h"

typedef struct {
    snd_pcm_extplug_t ext;
    peq_alsa_options opt;
    peq_ppp_desc desc;
    void *block;
    peq_frame_params params; /* the settings words, and the stream's once prepared */
    peq_frame_info report;
    int ready; /* prepared: the instance is primed for the format in force */
    /* One library frame of the longest kind (frame_len x 8 channels x 32
     * bits), interleaved, and as much silence for priming. */
    unsigned char *frame;
    unsigned char *silence;
} Peq;

static void destroy(Peq *self) {
    free(self->block);
    free(self->frame);
    free(self->silence);
    free(self);
}

/* ---- the stream ---------------------------------------------------------- */

/* Sample k of an area, at a step given in bits. */
static unsigned char *sample_at(const snd_pcm_channel_area_t *a, snd_pcm_uframes_t k) {
    return (unsigned char *)a->addr + (a->first + k * a->step) / 8;
}

/* m frames from `areas` at `offset` into the interleaved library frame, or back. */
static void gather(const Peq *self, const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                   uint32_t m) {
    const uint32_t nch = self->ext.channels, bytes = self->params.bits_per_sample == 16 ? 2u : 4u;
    for (uint32_t c = 0; c < nch; ++c)
        for (uint32_t k = 0; k < m; ++k)
            memcpy(self->frame + ((size_t)k * nch + c) * bytes, sample_at(&areas[c], offset + k),
                   bytes);
}

static void scatter(const Peq *self, const snd_pcm_channel_area_t *areas, snd_pcm_uframes_t offset,
                    uint32_t m) {
    const uint32_t nch = self->ext.channels, bytes = self->params.bits_per_sample == 16 ? 2u : 4u;
    for (uint32_t c = 0; c < nch; ++c)
        for (uint32_t k = 0; k < m; ++k)
            memcpy(sample_at(&areas[c], offset + k), self->frame + ((size_t)k * nch + c) * bytes,
                   bytes);
}

static snd_pcm_sframes_t transfer(snd_pcm_extplug_t *ext, const snd_pcm_channel_area_t *dst,
                                  snd_pcm_uframes_t dst_offset, const snd_pcm_channel_area_t *src,
                                  snd_pcm_uframes_t src_offset, snd_pcm_uframes_t size) {
    Peq *self = ext->private_data;
    if (!self->ready) return -EBADFD;
    const snd_pcm_uframes_t step = (snd_pcm_uframes_t)self->opt.frame_len;
    for (snd_pcm_uframes_t off = 0; off < size; off += step) {
        const uint32_t m = (uint32_t)(size - off < step ? size - off : step);
        gather(self, src, src_offset + off, m);
        self->params.in_buf = self->frame;
        self->params.out_buf = self->frame;
        self->params.frame_len = (int32_t)m;
        if (peq_ppp_frame(&self->desc, &self->params, &self->report) != PEQ_OK) return -EIO;
        scatter(self, dst, dst_offset + off, m);
    }
    return (snd_pcm_sframes_t)size;
}

/* A band at or above half the sampling rate has no design, and one close
 * to it rings (the host kit's rule). */
static int check_rate(const Peq *self) {
    char message[700];
    if (peq_host_record_check((int32_t)self->ext.rate, &self->opt.settings, message,
                              sizeof message) == PEQ_HOST_BAND_OK)
        return 0;
    SNDERR(
        "PCM %s: the config file's %s (or resample to a higher rate in front of the PCM: a plug "
        "PCM whose slave has a rate)",
        snd_pcm_name(self->ext.pcm), message);
    return -EINVAL;
}

static int hw_params(snd_pcm_extplug_t *ext, snd_pcm_hw_params_t *params) {
    (void)params;
    Peq *self = ext->private_data;
    self->ready = 0;
    return check_rate(self);
}

static int hw_free(snd_pcm_extplug_t *ext) {
    Peq *self = ext->private_data;
    self->ready = 0;
    return 0;
}

/* On prepare: a fresh instance for the format in force, primed. */
static int init(snd_pcm_extplug_t *ext) {
    Peq *self = ext->private_data;
    peq_frame_params *p = &self->params;
    *p = self->opt.settings;
    p->bits_per_sample = ext->format == SND_PCM_FORMAT_S16_LE ? 16 : 32;
    p->planar = 0;
    p->sample_rate = (int32_t)ext->rate;
    p->channel_count = (int32_t)ext->channels;
    /* Configured channels the stream lacks are left out. */
    p->channel_mask = (int32_t)((uint32_t)p->channel_mask & ((1u << ext->channels) - 1u));
    p->frame_len = self->opt.frame_len;
    self->ready = 0;
    if (peq_ppp_init(&self->desc) != PEQ_OK) return -EIO;
    const peq_host_priming r = peq_host_prime(&self->desc, p, self->silence, self->frame,
                                              &self->report, PEQ_HOST_PRIMING_LIMIT);
    if (!r.done) {
        SNDERR("PCM %s: the equalizer did not start: %s", snd_pcm_name(ext->pcm),
               r.status != PEQ_OK ? "the library refused the stream's first frame"
                                  : "the regeneration sweep did not end within the priming frames");
        return -EIO;
    }
    self->ready = 1;
    return 0;
}

static int close_pcm(snd_pcm_extplug_t *ext) {
    destroy(ext->private_data);
    return 0;
}

static void dump(snd_pcm_extplug_t *ext, snd_output_t *out) {
    const Peq *self = ext->private_data;
    const peq_frame_params *s = &self->opt.settings;
    snd_output_printf(out, "peq equalizer: ");
    if (s->scene_select >= 1)
        snd_output_printf(out, "scene %d", (int)s->scene_select);
    else
        snd_output_printf(out, "custom bands");
    snd_output_printf(out, ", master gain %.1f dB, max_updates %d, frame %d, channel mask 0x%x\n",
                      s->master_gain / 10.0, (int)s->max_updates, (int)self->opt.frame_len,
                      (unsigned)s->channel_mask);
    /* alsa-lib adds the slave. */
    if (self->ready) {
        snd_output_printf(out, "Its setup is:\n");
        snd_pcm_dump_setup(ext->pcm, out);
    }
}

static const snd_pcm_extplug_callback_t callbacks = {
    .transfer = transfer,
    .close = close_pcm,
    .hw_params = hw_params,
    .hw_free = hw_free,
    .dump = dump,
    .init = init,
};

/* The formats and channel counts the library takes, the same on both sides. */
static int set_constraints(snd_pcm_extplug_t *ext) {
    static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE};
    int err;
    if ((err = snd_pcm_extplug_set_param_list(ext, SND_PCM_EXTPLUG_HW_FORMAT, 2, formats)) < 0 ||
        (err = snd_pcm_extplug_set_slave_param_list(ext, SND_PCM_EXTPLUG_HW_FORMAT, 2, formats)) <
            0 ||
        (err = snd_pcm_extplug_set_param_minmax(ext, SND_PCM_EXTPLUG_HW_CHANNELS, 1,
                                                PEQ_MAX_CHANNELS)) < 0 ||
        (err = snd_pcm_extplug_set_slave_param_minmax(ext, SND_PCM_EXTPLUG_HW_CHANNELS, 1,
                                                      PEQ_MAX_CHANNELS)) < 0 ||
        (err = snd_pcm_extplug_set_param_link(ext, SND_PCM_EXTPLUG_HW_FORMAT, 1)) < 0 ||
        (err = snd_pcm_extplug_set_param_link(ext, SND_PCM_EXTPLUG_HW_CHANNELS, 1)) < 0)
        return err;
    return 0;
}

/* peq PCMs being opened on this thread, each inside the open of the one
 * before: its slave's open runs within its own. alsa-lib counts the
 * definition levels of its own plug-ins but starts again behind an external
 * one, so a slave chain that leads back to a peq PCM would open it without
 * end, until the stack overflows. No real chain has this many peq PCMs. */
#define PEQ_ALSA_MAX_LEVELS 32
static __thread int open_levels;

SND_PCM_PLUGIN_DEFINE_FUNC(peq) {
    if (open_levels >= PEQ_ALSA_MAX_LEVELS) {
        SNDERR(
            "PCM %s: Too many definition levels (looped?): more than %d peq PCMs open one inside "
            "the other; the slave chain of a peq PCM must not lead back to it",
            name, PEQ_ALSA_MAX_LEVELS);
        return -EINVAL;
    }
    Peq *self = calloc(1, sizeof *self);
    if (!self) return -ENOMEM;
    int err = peq_alsa_read_options(name, conf, &self->opt);
    if (err < 0) {
        destroy(self);
        return err;
    }
    const size_t frame_bytes = (size_t)self->opt.frame_len * PEQ_MAX_CHANNELS * sizeof(int32_t);
    peq_query_ppp_mem(&self->desc);
    self->block = calloc(1, (size_t)self->desc.block_size);
    self->frame = calloc(1, frame_bytes);
    self->silence = calloc(1, frame_bytes);
    if (!self->block || !self->frame || !self->silence) {
        destroy(self);
        return -ENOMEM;
    }
    self->desc.block_base = self->block;

    self->ext.version = SND_PCM_EXTPLUG_VERSION;
    self->ext.name = "peq parametric equalizer";
    self->ext.callback = &callbacks;
    self->ext.private_data = self;
    ++open_levels;
    err = snd_pcm_extplug_create(&self->ext, name, root, self->opt.slave, stream, mode);
    --open_levels;
    if (err < 0) {
        destroy(self);
        return err;
    }
    /* From here on the PCM owns `self`: closing it calls close_pcm. */
    if ((err = set_constraints(&self->ext)) < 0) {
        snd_pcm_extplug_delete(&self->ext);
        return err;
    }
    *pcmp = self->ext.pcm;
    return 0;
}

/* The versioned name alsa-lib looks for; the macro brings its own semicolon. */
SND_PCM_PLUGIN_SYMBOL(peq)
