/*
 * peq as an LV2 plug-in, mono and stereo.
 *
 * The plug-in drives one library instance through its entry points and does
 * no signal processing of its own: it converts LV2's float samples to the
 * library's 32-bit samples and back (scale by 2^31, round, saturate), cuts
 * the host's blocks into library frames, and in zero-phase mode keeps
 * constant frames with a fixed latency. Everything is allocated in
 * instantiate; run allocates nothing.
 */
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <lv2/core/lv2.h>

#include "peq/peq.h"
#include "peq_host.h"
#include "peq_lv2_ports.h"

#define MAX_CHANNELS 2

typedef struct {
    uint32_t channels;
    int32_t rate;
    const float *in[MAX_CHANNELS];
    float *out[MAX_CHANNELS];
    const float *control[PEQ_LV2_LATENCY];
    float *latency;
    float low[PEQ_LV2_LATENCY], high[PEQ_LV2_LATENCY], def[PEQ_LV2_LATENCY]; /* the ports' ranges */

    peq_ppp_desc desc;
    void *block;
    peq_frame_params params;
    peq_frame_info report;
    int primed;

    /* Library frames, interleaved. In zero-phase mode `fill` is filling
     * while `done` is being played, and the aligner holds the frame that
     * waits for its filtered channels. */
    int32_t frames[3][PEQ_LV2_FRAME * MAX_CHANNELS];
    int32_t *fill, *done;
    uint32_t filled;
    peq_host_aligner aligner;
    int zero_phase; /* the framing in force */
} Peq;

/* ---- sample conversion --------------------------------------------------- */

static int32_t to_fixed(float x) {
    const double v = (double)x * 2147483648.0;
    if (v != v) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return (int32_t)(v < 0.0 ? -floor(0.5 - v) : floor(v + 0.5));
}

static float to_float(int32_t s) {
    return (float)((double)s * (1.0 / 2147483648.0));
}

/* ---- controls to the frame record --------------------------------------- */

static float control(const Peq *self, int i) {
    const float v = self->control[i] ? *self->control[i] : self->def[i];
    if (v != v) return self->def[i];
    return v < self->low[i] ? self->low[i] : v > self->high[i] ? self->high[i] : v;
}

static int32_t tenths(double v) {
    return (int32_t)lround(v * 10.0);
}

static void read_controls(Peq *self) {
    peq_frame_params *p = &self->params;
    const int32_t preset = (int32_t)lroundf(control(self, PEQ_LV2_SCENE));
    p->master_gain = tenths(control(self, PEQ_LV2_MASTER_GAIN));
    p->zero_phase = control(self, PEQ_LV2_ZERO_PHASE) > 0.5f ? 1 : 0;
    p->scene_select = preset;
    p->group_map = 0;
    memset(p->band_count, 0, sizeof p->band_count);
    memset(p->bands, 0, sizeof p->bands);
    if (preset >= 1) return;
    /* Custom: the bands that are not off, in order, as group 0. */
    int32_t n = 0;
    for (int b = 0; b < PEQ_LV2_BANDS; ++b) {
        const int at = PEQ_LV2_BAND_FIRST + 4 * b;
        const int type = (int)lroundf(control(self, at + PEQ_LV2_BAND_TYPE));
        if (type == PEQ_LV2_OFF) continue;
        peq_band *band = &p->bands[0][n++];
        band->fc = tenths(control(self, at + PEQ_LV2_BAND_FREQ));
        band->gain = tenths(control(self, at + PEQ_LV2_BAND_GAIN));
        if (type == PEQ_LV2_PEAK && band->gain > PEQ_MAX_PEAK_GAIN) band->gain = PEQ_MAX_PEAK_GAIN;
        /* Sent halved, as the peq tool sends them, so that the two passes
         * give the gain set. */
        if (p->zero_phase) band->gain = peq_host_zero_phase_gain(band->gain);
        band->type = type - 1;
        /* Shelves have a fixed Q; the record still carries a sensible value. */
        band->q = type == PEQ_LV2_PEAK ? tenths(control(self, at + PEQ_LV2_BAND_Q)) : 7;
        /* Live controls cannot be refused: a band the rate cannot run (at or
         * above half the rate, or where the rounding would sustain a tone or
         * hold a constant) runs at the nearest frequency it can, within the
         * host kit's limits for its type, gain and Q. */
        if (peq_host_band_check(self->rate, band, NULL, 0) != PEQ_HOST_BAND_OK) {
            const int32_t limit = peq_host_band_fc_limit(self->rate, band);
            const int32_t floor = peq_host_band_fc_floor(self->rate, band);
            if (limit > 0 && band->fc > limit) band->fc = limit;
            if (floor > 0 && band->fc < floor) band->fc = floor;
        }
    }
    p->band_count[0] = n;
}

static void run_frame(Peq *self, int32_t *frame, uint32_t n) {
    self->params.in_buf = frame;
    self->params.out_buf = frame;
    self->params.frame_len = (int32_t)n;
    peq_ppp_frame(&self->desc, &self->params, &self->report);
}

/* Silent frames until the first regeneration sweep is over, so that the
 * host's audio does not start with unfiltered bypass frames. */
static void prime(Peq *self) {
    peq_frame_params p = self->params;
    p.frame_len = PEQ_LV2_FRAME;
    memset(self->frames[0], 0, sizeof self->frames[0]);
    peq_host_prime(&self->desc, &p, self->frames[0], self->frames[1], &self->report,
                   PEQ_HOST_PRIMING_LIMIT);
    self->primed = 1;
}

static void reset_framing(Peq *self, int zero_phase) {
    const peq_host_layout layout = {(int32_t)self->channels, PEQ_LV2_FRAME, 4, 0};
    memset(self->frames, 0, sizeof self->frames);
    self->fill = self->frames[0];
    self->done = self->frames[1];
    self->filled = 0;
    self->zero_phase = zero_phase;
    peq_host_align_start(&self->aligner, &layout);
}

/* The frame neither played nor held by the aligner. */
static int32_t *spare_frame(Peq *self) {
    for (int i = 0;; ++i)
        if (self->frames[i] != self->done && (void *)self->frames[i] != self->aligner.held)
            return self->frames[i];
}

/* ---- LV2 ----------------------------------------------------------------- */

static LV2_Handle instantiate(const LV2_Descriptor *descriptor, double rate,
                              const char *bundle_path, const LV2_Feature *const *features) {
    (void)bundle_path;
    (void)features;
    Peq *self = calloc(1, sizeof *self);
    if (!self) return NULL;
    self->channels = strcmp(descriptor->URI, PEQ_LV2_URI_STEREO) == 0 ? 2 : 1;
    for (int i = 0; i < PEQ_LV2_LATENCY; ++i) {
        const peq_lv2_control_desc d = peq_lv2_control(i);
        self->low[i] = d.min;
        self->high[i] = d.max;
        self->def[i] = d.def;
    }
    self->rate = (int32_t)lround(rate);
    peq_query_ppp_mem(&self->desc);
    self->block = calloc(1, (size_t)self->desc.block_size);
    if (!self->block) {
        free(self);
        return NULL;
    }
    self->desc.block_base = self->block;
    peq_ppp_init(&self->desc);
    peq_frame_params *p = &self->params;
    p->bits_per_sample = 32;
    p->sample_rate = self->rate;
    p->channel_count = (int32_t)self->channels;
    p->channel_mask = (1 << self->channels) - 1;
    p->max_updates = PEQ_DEFAULT_MAX_UPDATES;
    reset_framing(self, 0);
    return self;
}

static void connect_port(LV2_Handle instance, uint32_t port, void *data) {
    Peq *self = instance;
    const uint32_t c = self->channels;
    if (port < c)
        self->in[port] = data;
    else if (port < 2 * c)
        self->out[port - c] = data;
    else if (port - 2 * c < PEQ_LV2_LATENCY)
        self->control[port - 2 * c] = data;
    else if (port - 2 * c == PEQ_LV2_LATENCY)
        self->latency = data;
}

static void activate(LV2_Handle instance) {
    Peq *self = instance;
    peq_ppp_init(&self->desc);
    self->primed = 0;
    reset_framing(self, 0);
}

static void run_real_time(Peq *self, uint32_t n) {
    const uint32_t nch = self->channels;
    for (uint32_t off = 0; off < n; off += PEQ_LV2_FRAME) {
        const uint32_t m = n - off < PEQ_LV2_FRAME ? n - off : PEQ_LV2_FRAME;
        int32_t *frame = self->frames[0];
        for (uint32_t k = 0; k < m; ++k)
            for (uint32_t c = 0; c < nch; ++c) frame[k * nch + c] = to_fixed(self->in[c][off + k]);
        run_frame(self, frame, m);
        for (uint32_t k = 0; k < m; ++k)
            for (uint32_t c = 0; c < nch; ++c) self->out[c][off + k] = to_float(frame[k * nch + c]);
    }
}

/* Each sample goes into the frame being filled while the sample at the same
 * place of the frame before comes out: one frame of latency here, one more
 * for the aligner, which waits for the next frame's output to give a frame
 * its filtered channels. */
static void run_zero_phase(Peq *self, uint32_t n) {
    const uint32_t nch = self->channels;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t at = self->filled * nch;
        for (uint32_t c = 0; c < nch; ++c) {
            /* Read before writing: the host may pass one buffer as input and output. */
            const int32_t x = to_fixed(self->in[c][k]);
            self->out[c][k] = to_float(self->done[at + c]);
            self->fill[at + c] = x;
        }
        if (++self->filled == PEQ_LV2_FRAME) {
            run_frame(self, self->fill, PEQ_LV2_FRAME);
            /* Nothing is whole after the first frame: its filtered channels
             * lie before the stream, and silence goes on playing. */
            int32_t *whole =
                peq_host_align(&self->aligner, self->fill, (uint32_t)self->params.channel_mask);
            if (whole) self->done = whole;
            self->fill = spare_frame(self);
            self->filled = 0;
        }
    }
}

static void run(LV2_Handle instance, uint32_t n) {
    Peq *self = instance;
    read_controls(self);
    if (!self->primed) {
        prime(self);
        reset_framing(self, self->params.zero_phase);
    }
    if (self->params.zero_phase != self->zero_phase) reset_framing(self, self->params.zero_phase);
    if (self->latency) *self->latency = self->zero_phase ? (float)PEQ_LV2_ZERO_PHASE_LATENCY : 0.0f;
    for (uint32_t c = 0; c < self->channels; ++c)
        if (!self->in[c] || !self->out[c]) return;
    if (self->zero_phase)
        run_zero_phase(self, n);
    else
        run_real_time(self, n);
}

static void cleanup(LV2_Handle instance) {
    Peq *self = instance;
    free(self->block);
    free(self);
}

static const LV2_Descriptor descriptors[] = {
    {PEQ_LV2_URI_MONO, instantiate, connect_port, activate, run, NULL, cleanup, NULL},
    {PEQ_LV2_URI_STEREO, instantiate, connect_port, activate, run, NULL, cleanup, NULL},
};

LV2_SYMBOL_EXPORT const LV2_Descriptor *lv2_descriptor(uint32_t index) {
    return index < sizeof descriptors / sizeof descriptors[0] ? &descriptors[index] : NULL;
}
