/*
 * peq host kit: what every host of the library needs beside the entry
 * points, written once for the peq tool, the GStreamer element, the LV2
 * plug-in and the ALSA plug-in.
 *
 * - telling a bypass frame from a filtered one,
 * - priming an instance with silent frames until its first regeneration
 *   sweep is over, so that the host's audio starts filtered,
 * - the zero-phase alignment: the channels the library filters in
 *   zero-phase mode come one frame late, and the aligner gives each frame
 *   its own filtered channels back from the next frame's output,
 * - the gain a host sends for a custom band in zero-phase mode,
 * - the bands a stream's rate cannot run: at or above half the rate, or so
 *   close to it that the library's rounding sustains a tone.
 *
 * Plain C99 over the library's records. Nothing here allocates, blocks or
 * keeps global state: every buffer is the host's, so a real-time host can
 * call it from its audio thread. A static library of its own beside libpeq;
 * libpeq does not export it.
 */
#ifndef PEQ_HOST_H
#define PEQ_HOST_H

#include <stddef.h>
#include <stdint.h>

#include "peq/peq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A bypass frame shows only in the report: the volume of the first enabled
 * channel comes back lowered. Hosts therefore pass fixed volumes (0 will do)
 * and compare. 1 for a bypass frame, 0 for a filtered one (and when no
 * channel is enabled). */
int peq_host_is_bypass(const peq_frame_params *params, const peq_frame_info *info);

/* The silent frames priming may take. A sweep of all 80 bands at one band
 * a frame is over in 80 frames; a sweep still running after this many never
 * ends (max_updates 0). */
#define PEQ_HOST_PRIMING_LIMIT 200

typedef struct peq_host_priming {
    int32_t frames; /* silent frames run, the filtered one included */
    int32_t status; /* PEQ_OK, or the status of the frame the library rejected */
    int32_t done; /* 1 once a frame came out filtered; 0 when the limit or a rejection came first */
} peq_host_priming;

/* Runs silent frames, laid out as `params` says (its buffers are not used),
 * through the instance until one comes out filtered, at most `limit` frames.
 * `silence` holds one frame of zeros and is only read; `scratch` takes each
 * frame's output; both frame_len x channel_count samples of the record's
 * width. The report of the last frame is left in `info`. */
peq_host_priming peq_host_prime(peq_ppp_desc *desc, const peq_frame_params *params,
                                const void *silence, void *scratch, peq_frame_info *info,
                                int32_t limit);

/* Where the samples of a frame lie. */
typedef struct peq_host_layout {
    int32_t channel_count;
    int32_t frame_len;    /* samples per channel */
    int32_t sample_bytes; /* 2 for 16-bit samples, 4 for 32-bit ones */
    int32_t planar;       /* 0 interleaved, 1 channel after channel */
} peq_host_layout;

/* The layout of the frames a record describes. */
peq_host_layout peq_host_layout_of(const peq_frame_params *params);
/* Bytes of one frame. */
uint32_t peq_host_frame_bytes(const peq_host_layout *layout);

/* The zero-phase alignment. In zero-phase mode the library's output frame t
 * carries, on the channels it filtered, the filtered audio of frame t - 1;
 * its other channels are frame t's own. The aligner holds each output frame
 * until the next one has run, then copies the next one's filtered channels
 * into it: the held frame is whole and goes out, one frame later than the
 * library's output but with every channel in place. A channel the held
 * frame waits for that the next frame no longer filters comes out silent
 * for that frame. The frames stay in the host's memory: a frame passed in
 * must keep its samples until the next call, and the host fills the next
 * library frame elsewhere. */
typedef struct peq_host_aligner {
    peq_host_layout layout;
    void *held;       /* the output frame waiting for its filtered channels, or NULL */
    uint32_t waiting; /* the channels it waits for */
} peq_host_aligner;

/* Starts with nothing held, for frames of `layout`. */
void peq_host_align_start(peq_host_aligner *aligner, const peq_host_layout *layout);

/* Takes the output frame the library just wrote and the channel mask of its
 * record. Returns the frame held before, now whole, or NULL when nothing was
 * held: the filtered channels of the first frame belong before the stream.
 * Then holds `frame`. To bring out the last frame, run one frame of silence
 * and pass its output. */
void *peq_host_align(peq_host_aligner *aligner, void *frame, uint32_t filtered);

/* Forgets the held frame (a flush, or the end of zero-phase mode). */
void peq_host_align_clear(peq_host_aligner *aligner);

/* The gain to send for a custom band in zero-phase mode. The library halves
 * the gains only on entering the mode and a custom frame reloads them, so
 * each band would act at twice its dB (both passes at full gain): a host
 * that wants the gain set sends half of it, to the record's 0.1 dB, halves
 * rounded away from zero. */
int32_t peq_host_zero_phase_gain(int32_t record_gain);

/* Bands the rate cannot run. The kernels' rounding (each product to an
 * integer, the sum times the scale) keeps a band's output going after the
 * audio stops where its recursion's poles sit next to the unit circle;
 * measured on the library's output after a noise burst (16- and 32-bit
 * paths, 8 to 384 kHz, every type, gains of -60 to +24 dB, Q 0.1 to 100),
 * three places matter, each judged on the band's own coefficient words:
 *
 * - Next to z = -1 (a band near half the rate): the words' denominator at
 *   half the rate, d- = 1 - scale (neg_a2 - neg_a1) / 2^31 (a peak's is
 *   4 / a0, a0 = K^2 + 1 + K/Q, K = tan(pi fc / fs)), shrinks towards 0 and
 *   a tone near fs/2 of about scale / d- rounding steps stays. It stays
 *   below -110 dBFS RMS while scale / d- <= PEQ_HOST_RING_RATIO and grows by
 *   20 dB a decade beyond (-96 dBFS near 16000; unstable, louder than
 *   -30 dBFS, when d- reaches 0, within 0.001 % of fs/2). A peak of Q 0.7
 *   runs up to 0.4897 fs, shelves of +-6 dB to about 0.47 fs, deep broad
 *   cuts lower: the limit is a share of the rate for each type, gain and Q.
 * - A narrow peak at a low frequency: its poles' gap to the unit circle,
 *   1 - a2 (a2 = -scale neg_a2 / 2^31, about 2 pi fc / (Q fs)), leaves a tone
 *   at fc; at most -96 dBFS RMS (-99 on the 32-bit path) while
 *   1 / (1 - a2) <= PEQ_HOST_RESONANCE_RATIO (Q fs / fc up to about 31000),
 *   then 20 dB a decade louder.
 * - Next to z = +1 (a band at a low frequency): the words' denominator at
 *   0 Hz, d+ = 1 - scale (neg_a1 + neg_a2) / 2^31, leaves a constant, a DC
 *   offset of about scale / d+ rounding steps (-80 to -96 dBFS for shelves
 *   at 20 Hz at 48 kHz, at most -67 dBFS within the limit), not a tone; at
 *   d+ <= 0 the output latches at full scale. Refused when d+ is less than
 *   PEQ_HOST_DC_STEPS steps of the scaled words (scale / 2^31). */
#define PEQ_HOST_RING_RATIO 1000
#define PEQ_HOST_RESONANCE_RATIO 5000
#define PEQ_HOST_DC_STEPS 16

#define PEQ_HOST_BAND_OK 0
#define PEQ_HOST_BAND_HALF_RATE 1 /* fc at or above half the rate: no design */
#define PEQ_HOST_BAND_RINGS 2     /* below it, but a tone near half the rate stays */
#define PEQ_HOST_BAND_RESONATES 3 /* a peak too narrow for its frequency: a tone at fc stays */
#define PEQ_HOST_BAND_LATCHES 4   /* too low: the output would stay at a constant up to full scale \
                                   */

/* What the rate makes of one band of a custom group: PEQ_HOST_BAND_OK, or
 * one of the problems above, with a message naming the band, the frequency
 * range this band (its type, gain and Q) takes at the rate and what to do,
 * into message[size] (none when message is NULL). A rate of 0 or less and a
 * type outside the three band types are not this check's: OK. */
int peq_host_band_check(int32_t sample_rate, const peq_band *band, char *message, size_t size);

/* The highest and the lowest fc (0.1 Hz) at which this band, with its type,
 * gain and Q, runs at the rate: what a live control clamps to. 0 when no
 * frequency does. */
int32_t peq_host_band_fc_limit(int32_t sample_rate, const peq_band *band);
int32_t peq_host_band_fc_floor(int32_t sample_rate, const peq_band *band);

/* The same over a record's custom groups (none for a scene): the first band
 * with a problem, its message prefixed with "group G band B: " (counted
 * from 1). PEQ_HOST_BAND_OK when every band runs at the rate. */
int peq_host_record_check(int32_t sample_rate, const peq_frame_params *record, char *message,
                          size_t size);

/* max_updates as every host takes it: PEQ_MAX_UPDATES_ALL (the whole sweep
 * in one frame) or PEQ_MAX_UPDATES_MIN to PEQ_MAX_UPDATES_MAX. The library
 * takes 0 too, but then designs nothing: the sweep never ends and every
 * frame after a change of rate or scene stays unfiltered. 0 when `value` is
 * taken; otherwise 1, with a message that names the key as `key` (the
 * host's spelling: "max_updates", "max-updates"), says what is wrong and
 * what is accepted, into message[size] (none when message is NULL). */
int peq_host_max_updates_problem(const char *key, long long value, char *message, size_t size);
/* What max_updates accepts, as the message says it: "-1 (the whole sweep at
 * once) or 1 to 80", into text[size]. */
void peq_host_max_updates_accepted(char *text, size_t size);

/* A list of channels as users write it: "all", one channel number, or
 * numbers and ranges counted from 1 and joined by commas ("1,2", "1-4,6").
 * Sets *mask (bit c for channel c + 1) and returns 0, or returns -1 and
 * leaves *mask as it was when `text` is not such a list. The forms, as
 * messages say them: */
#define PEQ_HOST_TEXT_OF(x) #x
#define PEQ_HOST_TEXT(x) PEQ_HOST_TEXT_OF(x)
#define PEQ_HOST_CHANNEL_LIST_FORMS \
    "channel numbers from 1 to " PEQ_HOST_TEXT(PEQ_MAX_CHANNELS) ", e.g. 1,2 or 1-4 or all"
int peq_host_channel_mask(const char *text, uint32_t *mask);

#ifdef __cplusplus
}
#endif

#endif /* PEQ_HOST_H */
