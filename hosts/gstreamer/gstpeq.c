/*
 * peq: the equalizer library as a GStreamer audio filter.
 *
 * The element drives one library instance through its entry points; it does
 * no signal processing of its own. Its work is framing: cutting buffers into
 * library frames, keeping constant frames through an adapter in zero-phase
 * mode, and placing the one-frame delay of the filtered channels on the
 * timeline so that output timestamps stay true.
 */

/**
 * SECTION:element-peq
 * @title: peq
 * @short_description: bit-exact fixed-point parametric equalizer
 *
 * Applies the peq equalizer: a master gain, then per channel a cascade of up
 * to ten peaking and shelving sections, either from one of 22 preset scenes
 * (#GstPeq:scene) or from the band groups of a JSON settings file
 * (#GstPeq:config, the schema of `peq process --config`). The arithmetic is
 * the library's, so the output is the same, sample for sample, as
 * `peq process --as-device` with the same frame size.
 *
 * The element takes 16-bit and 32-bit signed samples (S16LE, S32LE), one to
 * eight channels, interleaved or not, at any rate. Put `audioconvert` in
 * front of it for other formats.
 *
 * In real-time mode buffers are filtered in place, cut into library frames of
 * at most #GstPeq:frame-size samples per channel. The first frames of a
 * stream, and of every scene change, regenerate the filter coefficients and
 * pass the audio unfiltered (bypass frames), as the device does.
 *
 * In zero-phase mode (#GstPeq:zero-phase) the element buffers constant frames
 * of #GstPeq:frame-size samples; the filtered channels come one frame later,
 * so the element holds two frames and reports that as its latency. At the end
 * of the stream it flushes with silence, so the output is as long as the
 * input. The element's output is the device stream, so it hands the record
 * to the library as written: a scene's gains are halved on entering the mode,
 * but the bands of #GstPeq:config are reloaded at their full gain on every
 * custom frame and, running twice, act at twice their dB (a +6 dB band gives
 * +12 dB). `peq process` and the LV2 plug-in send custom gains halved
 * instead; halve them in the config for the configured response here.
 *
 * Properties can change while playing; a change takes effect with the next
 * buffer's first library frame.
 *
 * ## Example launch lines
 * |[
 * gst-launch-1.0 filesrc location=in.wav ! wavparse ! peq scene=5 ! wavenc ! filesink
 * location=out.wav
 * ]| Equalizes a WAV file with preset scene 5.
 * |[
 * gst-launch-1.0 pulsesrc ! audioconvert ! audio/x-raw,format=S16LE ! peq config=room.json
 * zero-phase=true ! audioconvert ! autoaudiosink
 * ]| Plays live audio through the bands of a settings file, in zero-phase mode.
 */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiofilter.h>
#include <gst/base/gstadapter.h>
#include <gst/gst.h>

#include "peq/peq.h"
#include "peq_host_settings.h"
#include "peq_host.h"

GST_DEBUG_CATEGORY_STATIC(peq_debug);
#define GST_CAT_DEFAULT peq_debug

#define GST_TYPE_PEQ (gst_peq_get_type())
G_DECLARE_FINAL_TYPE(GstPeq, gst_peq, GST, PEQ, GstAudioFilter)

#define ALL_CHANNELS ((1u << PEQ_MAX_CHANNELS) - 1u)
/* Zero-phase frames are limited by the library; the same limit holds in real
 * time so that the mode can change at any time. */
#define MAX_FRAME_SIZE PEQ_MAX_ZERO_PHASE_FRAME
/* The library clamps the record's master gain to this range, in dB. */
#define MASTER_GAIN_MIN (PEQ_MASTER_GAIN_MIN / 10.0)
#define MASTER_GAIN_MAX (PEQ_MASTER_GAIN_MAX / 10.0)
/* Largest frame in bytes: eight channels of 32-bit samples. */
#define FRAME_BYTES (MAX_FRAME_SIZE * PEQ_MAX_CHANNELS * 4)

enum {
    PROP_0,
    PROP_SCENE,
    PROP_CONFIG,
    PROP_MASTER_GAIN,
    PROP_ZERO_PHASE,
    PROP_MAX_UPDATES,
    PROP_FRAME_SIZE,
    PROP_CHANNEL_MASK,
};

/* Everything a frame record is built from. */
struct _GstPeq {
    GstAudioFilter parent;

    /* Under the object lock: the frame record the properties and the
     * settings file write (its settings words; the stream's are filled in
     * per buffer), and the element's frame size. */
    peq_frame_params props;
    guint frame_size;
    gchar *config;
    gchar *config_error;

    /* Streaming thread only. */
    peq_ppp_desc desc;
    gpointer block;
    gboolean need_init;
    peq_frame_params params; /* the record of the buffer being processed */
    guint cur_frame_size;
    peq_frame_info report;
    GstAudioInfo last_info;
    gboolean have_info;
    gboolean refusal_posted; /* one message per run for a refused format */
    gboolean rate_refused;   /* one message per run for a rate the bands cannot run at */
    /* Library frames, in the library's layout. Real time uses the first
     * for planar audio; zero-phase mode fills one while the aligner may
     * hold the other. */
    guint8 *frames[2];

    /* Zero-phase framing: input waiting for a whole frame (one adapter per
     * channel for non-interleaved audio), and the aligner holding the output
     * frame whose filtered channels come with the next library frame. */
    GstAdapter *adapter[PEQ_MAX_CHANNELS];
    guint zp_len; /* frame length of the zero-phase stream, 0 when none */
    peq_host_aligner aligner;
    guint held_valid; /* samples per channel of the held frame that carry audio */

    GQueue ready; /* output buffers to push */
    GstClockTime base_pts;
    guint64 out_pos; /* samples per channel put out since base_pts */
    gboolean have_base;
    gboolean discont;
};

G_DEFINE_TYPE(GstPeq, gst_peq, GST_TYPE_AUDIO_FILTER)

#define PEQ_CAPS                                           \
    "audio/x-raw, format = (string) { S16LE, S32LE }, "    \
    "rate = (int) [ 1, MAX ], channels = (int) [ 1, 8 ], " \
    "layout = (string) { interleaved, non-interleaved }"

/* ---- frame record ---------------------------------------------------- */

static guint sample_bytes(GstPeq *self) {
    return (guint)GST_AUDIO_INFO_BPS(&self->last_info);
}
static guint channels(GstPeq *self) {
    return (guint)GST_AUDIO_INFO_CHANNELS(&self->last_info);
}
static gboolean planar(GstPeq *self) {
    return GST_AUDIO_INFO_LAYOUT(&self->last_info) == GST_AUDIO_LAYOUT_NON_INTERLEAVED;
}

/* The record of the next frames: the settings words as the properties left
 * them, the stream's format, the channel mask cut to the stream's channels.
 * Volumes stay 0: the report shows bypass frames as lowered volumes. */
static void build_params(GstPeq *self, const peq_frame_params *settings) {
    peq_frame_params *p = &self->params;
    const guint nch = channels(self);
    *p = *settings;
    p->bits_per_sample = sample_bytes(self) == 2 ? 16 : 32;
    p->planar = planar(self) ? 1 : 0;
    p->sample_rate = GST_AUDIO_INFO_RATE(&self->last_info);
    p->channel_count = (gint32)nch;
    p->channel_mask = (gint32)((guint)p->channel_mask & ((1u << nch) - 1u));
}

static gboolean run_frame(GstPeq *self, guint8 *data, guint n) {
    self->params.in_buf = data;
    self->params.out_buf = data;
    self->params.frame_len = (gint32)n;
    const gint32 rc = peq_ppp_frame(&self->desc, &self->params, &self->report);
    if (rc != PEQ_OK) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("The equalizer rejected a frame."),
                          ("peq_ppp_frame returned %d (%u samples per channel, %u channels)", rc, n,
                           channels(self)));
        return FALSE;
    }
    return TRUE;
}

/* ---- real time: in place ---------------------------------------------- */

static GstFlowReturn process_in_place(GstPeq *self, GstBuffer *buf) {
    GstAudioBuffer ab;
    if (!gst_audio_buffer_map(&ab, &self->last_info, buf, GST_MAP_READWRITE)) {
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("Cannot map a buffer for writing."), (NULL));
        return GST_FLOW_ERROR;
    }
    const guint nch = channels(self), bps = sample_bytes(self);
    const guint n = (guint)ab.n_samples, step = self->cur_frame_size;
    gboolean ok = TRUE;
    for (guint off = 0; ok && off < n; off += step) {
        const guint m = MIN(step, n - off);
        if (!planar(self)) {
            ok = run_frame(self, (guint8 *)ab.planes[0] + (gsize)off * nch * bps, m);
            continue;
        }
        /* A library frame holds its channels one after the other. */
        guint8 *frame = self->frames[0];
        for (guint c = 0; c < nch; ++c)
            memcpy(frame + (gsize)c * m * bps, (guint8 *)ab.planes[c] + (gsize)off * bps,
                   (gsize)m * bps);
        ok = run_frame(self, frame, m);
        for (guint c = 0; c < nch; ++c)
            memcpy((guint8 *)ab.planes[c] + (gsize)off * bps, frame + (gsize)c * m * bps,
                   (gsize)m * bps);
    }
    gst_audio_buffer_unmap(&ab);
    return ok ? GST_FLOW_OK : GST_FLOW_ERROR;
}

/* ---- zero phase: constant frames ---------------------------------------- */

/* Sample k of channel c in a frame of n samples per channel. */
static gsize at(GstPeq *self, guint n, guint c, guint k) {
    return planar(self) ? ((gsize)c * n + k) * sample_bytes(self)
                        : ((gsize)k * channels(self) + c) * sample_bytes(self);
}

static guint adapter_samples(GstPeq *self) {
    const gsize per =
        planar(self) ? sample_bytes(self) : (gsize)sample_bytes(self) * channels(self);
    return (guint)(gst_adapter_available(self->adapter[0]) / per);
}

static void adapter_push(GstPeq *self, GstBuffer *buf) {
    if (!planar(self)) {
        gst_adapter_push(self->adapter[0], buf);
        return;
    }
    GstAudioBuffer ab;
    if (gst_audio_buffer_map(&ab, &self->last_info, buf, GST_MAP_READ)) {
        for (guint c = 0; c < channels(self); ++c)
            gst_adapter_push(
                self->adapter[c],
                gst_buffer_new_memdup(ab.planes[c], ab.n_samples * sample_bytes(self)));
        gst_audio_buffer_unmap(&ab);
    }
    gst_buffer_unref(buf);
}

/* The library frame to fill next: the one the aligner does not hold. */
static guint8 *free_frame(GstPeq *self) {
    return self->aligner.held == self->frames[0] ? self->frames[1] : self->frames[0];
}

/* Takes m samples per channel into a frame of n (m <= n; the rest is silence). */
static void adapter_take(GstPeq *self, guint8 *frame, guint m, guint n) {
    const guint nch = channels(self), bps = sample_bytes(self);
    memset(frame, 0, (gsize)n * nch * bps);
    if (!planar(self)) {
        gst_adapter_copy(self->adapter[0], frame, 0, (gsize)m * nch * bps);
        gst_adapter_flush(self->adapter[0], (gsize)m * nch * bps);
        return;
    }
    for (guint c = 0; c < nch; ++c) {
        gst_adapter_copy(self->adapter[c], frame + (gsize)c * n * bps, 0, (gsize)m * bps);
        gst_adapter_flush(self->adapter[c], (gsize)m * bps);
    }
}

static void queue_output(GstPeq *self, GstBuffer *buf, guint n) {
    const gint rate = GST_AUDIO_INFO_RATE(&self->last_info);
    if (GST_CLOCK_TIME_IS_VALID(self->base_pts)) {
        const GstClockTime start = gst_util_uint64_scale_int(self->out_pos, GST_SECOND, rate);
        const GstClockTime end = gst_util_uint64_scale_int(self->out_pos + n, GST_SECOND, rate);
        GST_BUFFER_PTS(buf) = self->base_pts + start;
        GST_BUFFER_DURATION(buf) = end - start;
    }
    if (self->discont) {
        GST_BUFFER_FLAG_SET(buf, GST_BUFFER_FLAG_DISCONT);
        self->discont = FALSE;
    }
    self->out_pos += n;
    g_queue_push_tail(&self->ready, buf);
}

/* The first v samples per channel of a whole frame as an output buffer. */
static void queue_frame(GstPeq *self, const guint8 *frame, guint v) {
    const guint nch = channels(self), bps = sample_bytes(self), n = self->zp_len;
    if (v == 0) return;
    GstBuffer *buf = gst_buffer_new_allocate(NULL, (gsize)v * nch * bps, NULL);
    GstMapInfo map;
    gst_buffer_map(buf, &map, GST_MAP_WRITE);
    if (planar(self)) {
        for (guint c = 0; c < nch; ++c)
            memcpy(map.data + (gsize)c * v * bps, frame + at(self, n, c, 0), (gsize)v * bps);
    } else {
        memcpy(map.data, frame, (gsize)v * nch * bps);
    }
    gst_buffer_unmap(buf, &map);
    if (planar(self)) gst_buffer_add_audio_meta(buf, &self->last_info, v, NULL);
    queue_output(self, buf, v);
}

/* One library frame of zp_len samples, `valid` of them audio. The channels
 * it filters come out one frame late: the aligner gives them to the frame
 * it held, which goes out whole (peq_host_align), and holds this one. */
static gboolean zero_phase_frame(GstPeq *self, guint8 *frame, guint valid) {
    if (!run_frame(self, frame, self->zp_len)) return FALSE;
    const guint8 *whole =
        peq_host_align(&self->aligner, frame, (uint32_t)self->params.channel_mask);
    if (whole) queue_frame(self, whole, self->held_valid);
    self->held_valid = valid;
    return TRUE;
}

/* Puts out everything the zero-phase framing holds: the partial frame in the
 * adapter, padded with silence, and the delayed channels of the last frame,
 * brought out by one frame of silence. Only audio samples are put out. */
static gboolean drain(GstPeq *self) {
    if (self->zp_len == 0) return TRUE;
    gboolean ok = TRUE;
    const guint rest = adapter_samples(self);
    if (rest > 0) {
        guint8 *frame = free_frame(self);
        adapter_take(self, frame, rest, self->zp_len);
        ok = zero_phase_frame(self, frame, rest);
    }
    if (ok && self->aligner.held) {
        guint8 *frame = free_frame(self);
        memset(frame, 0, (gsize)self->zp_len * channels(self) * sample_bytes(self));
        ok = zero_phase_frame(self, frame, 0);
    }
    for (guint c = 0; c < PEQ_MAX_CHANNELS; ++c) gst_adapter_clear(self->adapter[c]);
    peq_host_align_clear(&self->aligner);
    self->zp_len = 0;
    return ok;
}

static GstFlowReturn push_ready(GstPeq *self) {
    GstFlowReturn ret = GST_FLOW_OK;
    GstBuffer *buf;
    while ((buf = g_queue_pop_head(&self->ready)) != NULL) {
        if (ret == GST_FLOW_OK)
            ret = gst_pad_push(GST_BASE_TRANSFORM_SRC_PAD(self), buf);
        else
            gst_buffer_unref(buf);
    }
    return ret;
}

/* Drops everything held: a flush or the end of the element's run. */
static void discard(GstPeq *self) {
    for (guint c = 0; c < PEQ_MAX_CHANNELS; ++c)
        if (self->adapter[c]) gst_adapter_clear(self->adapter[c]);
    g_queue_clear_full(&self->ready, (GDestroyNotify)gst_buffer_unref);
    self->zp_len = 0;
    peq_host_align_clear(&self->aligner);
    self->have_base = FALSE;
}

/* ---- the stream ---------------------------------------------------------- */

static GstFlowReturn handle_input(GstPeq *self, GstBuffer *in) {
    if (!self->block || !self->have_info) {
        gst_buffer_unref(in);
        return GST_FLOW_NOT_NEGOTIATED;
    }
    const GstClockTime pts = GST_BUFFER_PTS(in);
    if (GST_CLOCK_TIME_IS_VALID(pts))
        gst_object_sync_values(
            GST_OBJECT(self),
            gst_segment_to_stream_time(&GST_BASE_TRANSFORM(self)->segment, GST_FORMAT_TIME, pts));
    if (self->need_init) {
        peq_ppp_init(&self->desc);
        self->need_init = FALSE;
    }
    if (!self->have_base) {
        self->base_pts = pts;
        self->out_pos = 0;
        self->have_base = TRUE;
        self->discont = TRUE;
    }

    GST_OBJECT_LOCK(self);
    const peq_frame_params settings = self->props;
    const guint frame_size = self->frame_size;
    GST_OBJECT_UNLOCK(self);

    /* Leaving zero-phase mode or changing its frame length: the frames held
     * go out first, under the settings they came with. */
    if (self->zp_len && (!settings.zero_phase || frame_size != self->zp_len) && !drain(self)) {
        gst_buffer_unref(in);
        return GST_FLOW_ERROR;
    }
    build_params(self, &settings);
    self->cur_frame_size = frame_size;

    if (!settings.zero_phase) {
        GstBuffer *buf = gst_buffer_make_writable(in);
        const GstFlowReturn ret = process_in_place(self, buf);
        if (ret != GST_FLOW_OK) {
            gst_buffer_unref(buf);
            return ret;
        }
        self->out_pos += gst_buffer_get_size(buf) / (gsize)GST_AUDIO_INFO_BPF(&self->last_info);
        self->discont = FALSE;
        g_queue_push_tail(&self->ready, buf);
        return GST_FLOW_OK;
    }

    if (self->zp_len == 0) {
        self->zp_len = frame_size;
        const peq_host_layout layout = {(int32_t)channels(self), (int32_t)frame_size,
                                        (int32_t)sample_bytes(self), planar(self) ? 1 : 0};
        peq_host_align_start(&self->aligner, &layout);
    }
    adapter_push(self, in);
    while (adapter_samples(self) >= self->zp_len) {
        guint8 *frame = free_frame(self);
        adapter_take(self, frame, self->zp_len, self->zp_len);
        if (!zero_phase_frame(self, frame, self->zp_len)) return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

static GstFlowReturn gst_peq_generate_output(GstBaseTransform *trans, GstBuffer **outbuf) {
    GstPeq *self = GST_PEQ(trans);
    GstFlowReturn ret = GST_FLOW_OK;
    GstBuffer *in = trans->queued_buf;
    *outbuf = NULL;
    if (in) {
        trans->queued_buf = NULL;
        ret = handle_input(self, in);
    }
    if (ret == GST_FLOW_OK) *outbuf = g_queue_pop_head(&self->ready);
    return ret;
}

static gboolean same_format(const GstAudioInfo *a, const GstAudioInfo *b) {
    return GST_AUDIO_INFO_FORMAT(a) == GST_AUDIO_INFO_FORMAT(b) &&
           GST_AUDIO_INFO_CHANNELS(a) == GST_AUDIO_INFO_CHANNELS(b) &&
           GST_AUDIO_INFO_LAYOUT(a) == GST_AUDIO_INFO_LAYOUT(b);
}

static gboolean gst_peq_sink_event(GstBaseTransform *trans, GstEvent *event) {
    GstPeq *self = GST_PEQ(trans);
    switch (GST_EVENT_TYPE(event)) {
        case GST_EVENT_EOS:
        case GST_EVENT_STREAM_START:
            drain(self);
            push_ready(self);
            if (GST_EVENT_TYPE(event) == GST_EVENT_STREAM_START) {
                self->need_init = TRUE;
                self->have_base = FALSE;
            }
            break;
        case GST_EVENT_CAPS: {
            /* Audio held in the old format goes out before the new caps. */
            GstCaps *caps;
            GstAudioInfo info;
            gst_event_parse_caps(event, &caps);
            if (self->have_info && gst_audio_info_from_caps(&info, caps) &&
                !(same_format(&info, &self->last_info) &&
                  GST_AUDIO_INFO_RATE(&info) == GST_AUDIO_INFO_RATE(&self->last_info))) {
                drain(self);
                push_ready(self);
            }
            break;
        }
        case GST_EVENT_FLUSH_STOP:
            discard(self);
            self->need_init = TRUE;
            break;
        default:
            break;
    }
    return GST_BASE_TRANSFORM_CLASS(gst_peq_parent_class)->sink_event(trans, event);
}

/* A rate change keeps the instance, which regenerates its coefficients for
 * the new rate; any other change of format starts a fresh instance. */
static gboolean gst_peq_setup(GstAudioFilter *filter, const GstAudioInfo *info) {
    GstPeq *self = GST_PEQ(filter);
    /* The bands the stream's rate cannot run (the host kit's rule, as the
     * peq tool and the ALSA plug-in apply it). */
    char problem[700];
    GST_OBJECT_LOCK(self);
    const int refused =
        peq_host_record_check(GST_AUDIO_INFO_RATE(info), &self->props, problem, sizeof problem);
    GST_OBJECT_UNLOCK(self);
    if (refused != PEQ_HOST_BAND_OK) {
        /* Negotiation retries the caps: one error says it. */
        if (!self->rate_refused)
            GST_ELEMENT_ERROR(
                self, STREAM, FORMAT,
                ("peq cannot run its settings at %d Hz: %s.", GST_AUDIO_INFO_RATE(info), problem),
                ("%s", problem));
        self->rate_refused = TRUE;
        return FALSE;
    }
    self->rate_refused = FALSE;
    if (!self->have_info || !same_format(info, &self->last_info)) self->need_init = TRUE;
    if (self->have_info && GST_AUDIO_INFO_RATE(info) != GST_AUDIO_INFO_RATE(&self->last_info))
        self->have_base = FALSE;
    self->last_info = *info;
    self->have_info = TRUE;
    GST_DEBUG_OBJECT(self, "%d channels of %d bits at %d Hz, %s", GST_AUDIO_INFO_CHANNELS(info),
                     GST_AUDIO_INFO_WIDTH(info), GST_AUDIO_INFO_RATE(info),
                     planar(self) ? "non-interleaved" : "interleaved");
    return TRUE;
}

/* Latency in nanoseconds: zero-phase mode holds one frame to fill it and
 * one more for the filtered channels' delay. */
static GstClockTime latency(GstPeq *self) {
    GST_OBJECT_LOCK(self);
    const gboolean zp = self->props.zero_phase != 0;
    const guint n = self->frame_size;
    GST_OBJECT_UNLOCK(self);
    const gint rate = GST_AUDIO_FILTER_RATE(self);
    if (!zp || rate <= 0) return 0;
    return gst_util_uint64_scale_int(2 * (guint64)n, GST_SECOND, rate);
}

static gboolean gst_peq_query(GstBaseTransform *trans, GstPadDirection direction, GstQuery *query) {
    GstPeq *self = GST_PEQ(trans);
    if (direction == GST_PAD_SRC && GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        if (!gst_pad_peer_query(GST_BASE_TRANSFORM_SINK_PAD(trans), query)) return FALSE;
        gboolean live;
        GstClockTime min, max;
        gst_query_parse_latency(query, &live, &min, &max);
        const GstClockTime ours = latency(self);
        GST_DEBUG_OBJECT(self, "latency %" GST_TIME_FORMAT, GST_TIME_ARGS(ours));
        gst_query_set_latency(query, live, min + ours,
                              GST_CLOCK_TIME_IS_VALID(max) ? max + ours : max);
        return TRUE;
    }
    if (direction == GST_PAD_SINK && GST_QUERY_TYPE(query) == GST_QUERY_DRAIN) {
        drain(self);
        push_ready(self);
    }
    return GST_BASE_TRANSFORM_CLASS(gst_peq_parent_class)->query(trans, direction, query);
}

/* A refused format would otherwise only show as "not-negotiated" upstream. */
static gboolean gst_peq_accept_caps(GstBaseTransform *trans, GstPadDirection direction,
                                    GstCaps *caps) {
    GstPeq *self = GST_PEQ(trans);
    const gboolean ok =
        GST_BASE_TRANSFORM_CLASS(gst_peq_parent_class)->accept_caps(trans, direction, caps);
    if (!ok && direction == GST_PAD_SINK && gst_caps_is_fixed(caps) && !self->refusal_posted) {
        GstAudioInfo info;
        self->refusal_posted = TRUE;
        if (gst_audio_info_from_caps(&info, caps) &&
            (GST_AUDIO_INFO_FORMAT(&info) != GST_AUDIO_FORMAT_S16LE &&
             GST_AUDIO_INFO_FORMAT(&info) != GST_AUDIO_FORMAT_S32LE)) {
            GST_ELEMENT_ERROR(trans, STREAM, FORMAT,
                              ("peq takes 16-bit or 32-bit signed integer samples (S16LE, S32LE), "
                               "not %s; put audioconvert in front of it.",
                               gst_audio_format_to_string(GST_AUDIO_INFO_FORMAT(&info))),
                              ("refused caps %" GST_PTR_FORMAT, (gpointer)caps));
        } else if (gst_audio_info_from_caps(&info, caps) &&
                   GST_AUDIO_INFO_CHANNELS(&info) > PEQ_MAX_CHANNELS) {
            GST_ELEMENT_ERROR(
                trans, STREAM, FORMAT,
                ("peq takes 1 to 8 channels, not %d.", GST_AUDIO_INFO_CHANNELS(&info)),
                ("refused caps %" GST_PTR_FORMAT, (gpointer)caps));
        }
    }
    return ok;
}

static gboolean gst_peq_start(GstBaseTransform *trans) {
    GstPeq *self = GST_PEQ(trans);
    GST_OBJECT_LOCK(self);
    gchar *error = g_strdup(self->config_error);
    gchar *path = g_strdup(self->config);
    GST_OBJECT_UNLOCK(self);
    if (error) {
        GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("Cannot use the settings file %s.", path),
                          ("%s", error));
        g_free(error);
        g_free(path);
        return FALSE;
    }
    g_free(path);
    memset(&self->desc, 0, sizeof self->desc);
    peq_query_ppp_mem(&self->desc);
    self->block = g_malloc0((gsize)self->desc.block_size);
    self->desc.block_base = self->block;
    self->need_init = TRUE;
    self->have_info = FALSE;
    self->refusal_posted = FALSE;
    self->rate_refused = FALSE;
    for (guint i = 0; i < 2; ++i) self->frames[i] = g_malloc0(FRAME_BYTES);
    for (guint c = 0; c < PEQ_MAX_CHANNELS; ++c) self->adapter[c] = gst_adapter_new();
    discard(self);
    return TRUE;
}

static gboolean gst_peq_stop(GstBaseTransform *trans) {
    GstPeq *self = GST_PEQ(trans);
    discard(self);
    for (guint c = 0; c < PEQ_MAX_CHANNELS; ++c) g_clear_object(&self->adapter[c]);
    g_clear_pointer(&self->block, g_free);
    for (guint i = 0; i < 2; ++i) g_clear_pointer(&self->frames[i], g_free);
    memset(&self->desc, 0, sizeof self->desc);
    self->have_info = FALSE;
    return TRUE;
}

/* ---- properties ------------------------------------------------------------ */

static void post_latency(GstPeq *self) {
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_latency(GST_OBJECT(self)));
}

static void set_config(GstPeq *self, const gchar *path) {
    peq_frame_params c;
    char *error = NULL, *warnings = NULL;
    const gboolean given = path && *path;
    if (given) error = peq_host_settings_read(path, &c, &warnings);
    if (warnings) GST_WARNING_OBJECT(self, "%s", warnings);

    GST_OBJECT_LOCK(self);
    const gboolean running = self->block != NULL;
    const gboolean zp_before = self->props.zero_phase != 0;
    if (!error && given && running && self->have_info) {
        /* A stream already runs at its rate: refused like a bad file. */
        char problem[700];
        if (peq_host_record_check(GST_AUDIO_INFO_RATE(&self->last_info), &c, problem,
                                  sizeof problem) != PEQ_HOST_BAND_OK &&
            (error = malloc(strlen(problem) + 1)) != NULL)
            memcpy(error, problem, strlen(problem) + 1);
    }
    if (error && running) {
        /* While playing, a broken file leaves the settings as they are. */
        GST_OBJECT_UNLOCK(self);
        GST_ELEMENT_WARNING(self, RESOURCE, SETTINGS,
                            ("Cannot use the settings file %s; settings unchanged.", path),
                            ("%s", error));
        free(error);
        free(warnings);
        return;
    }
    g_free(self->config);
    self->config = g_strdup(path);
    g_free(self->config_error);
    self->config_error = error ? g_strdup(error) : NULL;
    peq_frame_params *s = &self->props;
    if (!given || error) {
        /* No custom groups any more; the other settings stay. */
        s->group_map = 0;
        memset(s->band_count, 0, sizeof s->band_count);
        memset(s->bands, 0, sizeof s->bands);
    } else {
        *s = c; /* every settings word: what the file leaves out has its default */
    }
    const gboolean zp_after = s->zero_phase != 0;
    GST_OBJECT_UNLOCK(self);
    if (error) GST_WARNING_OBJECT(self, "%s: %s", path, error);
    free(error);
    free(warnings);
    if (zp_before != zp_after) post_latency(self);
}

static void gst_peq_set_property(GObject *object, guint prop_id, const GValue *value,
                                 GParamSpec *pspec) {
    GstPeq *self = GST_PEQ(object);
    if (prop_id == PROP_CONFIG) {
        set_config(self, g_value_get_string(value));
        return;
    }
    gboolean latency_changed = FALSE;
    char refused[256] = "";
    gint kept_max_updates = 0;
    GST_OBJECT_LOCK(self);
    peq_frame_params *s = &self->props;
    switch (prop_id) {
        case PROP_SCENE:
            s->scene_select = g_value_get_int(value);
            break;
        case PROP_MASTER_GAIN:
            s->master_gain = (gint32)lround(g_value_get_double(value) * 10.0);
            break;
        case PROP_ZERO_PHASE:
            latency_changed = (s->zero_phase != 0) != (g_value_get_boolean(value) != FALSE);
            s->zero_phase = g_value_get_boolean(value) ? 1 : 0;
            break;
        case PROP_MAX_UPDATES:
            if (peq_host_max_updates_problem("max-updates", g_value_get_int(value), refused,
                                             sizeof refused)) {
                kept_max_updates = s->max_updates;
                break;
            }
            s->max_updates = g_value_get_int(value);
            break;
        case PROP_FRAME_SIZE:
            latency_changed = s->zero_phase && self->frame_size != g_value_get_uint(value);
            self->frame_size = g_value_get_uint(value);
            break;
        case PROP_CHANNEL_MASK:
            s->channel_mask = (gint32)g_value_get_uint(value);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
    /* As GObject reports a value outside a property's range: the element
     * may not be in a pipeline yet, so there may be no bus to post to. */
    if (refused[0]) g_warning("peq: %s; kept %d", refused, kept_max_updates);
    if (latency_changed) post_latency(self);
}

static void gst_peq_get_property(GObject *object, guint prop_id, GValue *value, GParamSpec *pspec) {
    GstPeq *self = GST_PEQ(object);
    GST_OBJECT_LOCK(self);
    const peq_frame_params *s = &self->props;
    switch (prop_id) {
        case PROP_SCENE:
            g_value_set_int(value, s->scene_select);
            break;
        case PROP_CONFIG:
            g_value_set_string(value, self->config);
            break;
        case PROP_MASTER_GAIN:
            g_value_set_double(value, s->master_gain / 10.0);
            break; /* as the record holds it */
        case PROP_ZERO_PHASE:
            g_value_set_boolean(value, s->zero_phase != 0);
            break;
        case PROP_MAX_UPDATES:
            g_value_set_int(value, s->max_updates);
            break;
        case PROP_FRAME_SIZE:
            g_value_set_uint(value, self->frame_size);
            break;
        case PROP_CHANNEL_MASK:
            g_value_set_uint(value, (guint)s->channel_mask);
            break;
        default:
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, prop_id, pspec);
            break;
    }
    GST_OBJECT_UNLOCK(self);
}

static void gst_peq_finalize(GObject *object) {
    GstPeq *self = GST_PEQ(object);
    g_free(self->config);
    g_free(self->config_error);
    G_OBJECT_CLASS(gst_peq_parent_class)->finalize(object);
}

static void gst_peq_class_init(GstPeqClass *klass) {
    GObjectClass *gobject_class = G_OBJECT_CLASS(klass);
    GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
    GstBaseTransformClass *trans_class = GST_BASE_TRANSFORM_CLASS(klass);
    GstAudioFilterClass *filter_class = GST_AUDIO_FILTER_CLASS(klass);
    const GParamFlags flags = G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                              GST_PARAM_MUTABLE_PLAYING | GST_PARAM_CONTROLLABLE;

    gobject_class->set_property = gst_peq_set_property;
    gobject_class->get_property = gst_peq_get_property;
    gobject_class->finalize = gst_peq_finalize;

    g_object_class_install_property(
        gobject_class, PROP_SCENE,
        g_param_spec_int("scene", "Scene",
                         "Preset scene 1 to 22, or 0 for the custom groups of the settings file", 0,
                         PEQ_SCENE_COUNT, 0, flags));
    g_object_class_install_property(
        gobject_class, PROP_CONFIG,
        g_param_spec_string(
            "config", "Settings file",
            "JSON settings file, as for peq process --config; it sets the scene or custom groups, "
            "the channel map and the other properties it names (later properties override it)",
            NULL, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
    g_object_class_install_property(
        gobject_class, PROP_MASTER_GAIN,
        g_param_spec_double("master-gain", "Master gain",
                            "Master gain in dB as the frame record carries it; the library applies "
                            "it 6 dB lower, in 0.5 dB steps",
                            MASTER_GAIN_MIN, MASTER_GAIN_MAX, 0.0, flags));
    g_object_class_install_property(
        gobject_class, PROP_ZERO_PHASE,
        g_param_spec_boolean(
            "zero-phase", "Zero phase",
            "Zero-phase block filtering (latency of two frames; scene gains halved on entry, the "
            "custom bands of config act twice at their full gain, as on the device)",
            FALSE, flags));
    g_object_class_install_property(
        gobject_class, PROP_MAX_UPDATES,
        g_param_spec_int(
            "max-updates", "Maximum updates",
            "Band designs per frame while the coefficients regenerate (-1: all at once; 0 is "
            "refused, it would never finish and every frame would stay unfiltered)",
            PEQ_MAX_UPDATES_ALL, PEQ_MAX_UPDATES_MAX, PEQ_DEFAULT_MAX_UPDATES, flags));
    g_object_class_install_property(
        gobject_class, PROP_FRAME_SIZE,
        g_param_spec_uint("frame-size", "Frame size",
                          "Samples per channel of one library frame: the most in real time, "
                          "exactly this many in zero-phase mode",
                          PEQ_MIN_ZERO_PHASE_FRAME, MAX_FRAME_SIZE, PEQ_DEFAULT_FRAME_LEN,
                          G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING));
    g_object_class_install_property(
        gobject_class, PROP_CHANNEL_MASK,
        g_param_spec_uint(
            "channel-mask", "Channel mask",
            "Channels to filter, bit c for channel c; the others get the master gain only", 0,
            ALL_CHANNELS, ALL_CHANNELS, flags));

    gst_element_class_set_static_metadata(element_class, "Parametric equalizer",
                                          "Filter/Effect/Audio",
                                          "Bit-exact fixed-point parametric equalizer: preset "
                                          "scenes or custom band groups, real-time or zero-phase",
                                          "peq developers");

    GstCaps *caps = gst_caps_from_string(PEQ_CAPS);
    gst_audio_filter_class_add_pad_templates(filter_class, caps);
    gst_caps_unref(caps);

    trans_class->passthrough_on_same_caps = FALSE;
    trans_class->start = GST_DEBUG_FUNCPTR(gst_peq_start);
    trans_class->stop = GST_DEBUG_FUNCPTR(gst_peq_stop);
    trans_class->sink_event = GST_DEBUG_FUNCPTR(gst_peq_sink_event);
    trans_class->query = GST_DEBUG_FUNCPTR(gst_peq_query);
    trans_class->accept_caps = GST_DEBUG_FUNCPTR(gst_peq_accept_caps);
    trans_class->generate_output = GST_DEBUG_FUNCPTR(gst_peq_generate_output);
    filter_class->setup = GST_DEBUG_FUNCPTR(gst_peq_setup);
}

static void gst_peq_init(GstPeq *self) {
    peq_frame_params *s = &self->props;
    memset(s, 0, sizeof *s); /* scene 0, master gain 0, real time */
    s->max_updates = PEQ_DEFAULT_MAX_UPDATES;
    s->channel_mask = (gint32)ALL_CHANNELS;
    self->frame_size = PEQ_DEFAULT_FRAME_LEN;
    g_queue_init(&self->ready);
}

static gboolean plugin_init(GstPlugin *plugin) {
    GST_DEBUG_CATEGORY_INIT(peq_debug, "peq", 0, "peq parametric equalizer");
    return gst_element_register(plugin, "peq", GST_RANK_NONE, GST_TYPE_PEQ);
}

#define PACKAGE "peq"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, peq,
                  "Bit-exact fixed-point parametric equalizer (the peq library as an audio filter)",
                  plugin_init, PEQ_VERSION, "Proprietary", "peq", "peq")
