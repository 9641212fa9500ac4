/*
 * peq host kit: the bands a rate cannot run (peq_host.h), judged on the
 * library's own coefficient words for the band.
 */
#include <stdio.h>
#include <string.h>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_host.h"

/* The band's recursion as its words realise it. */
typedef struct margins {
    /* Converts words to coefficients: a word w stands for w x scale / 2^31, so at scale 4 the word
       536870912 is 1.0. */
    double scale;
    double at_half_rate; /* d-: the denominator at z = -1 */
    double at_dc;        /* d+: the denominator at z = +1 */
    double pole_gap;     /* 1 - a2: the poles' gap to the unit circle */
} margins;

/* The words hold the feedback coefficients negated, so with a1 = -neg_a1 x scale / 2^31, and a2
   likewise, the three margins are 1 - a1 + a2, 1 + a1 + a2 and 1 - a2. They are taken from the
   stored integers, so the rounding of the words is already in them. */
static margins margins_of(int32_t sample_rate, const peq_band *band) {
    peq_coef c;
    margins m;
    memset(&c, 0, sizeof c);
    generate_coef(sample_rate, band, &c);
    m.scale = c.scale == 32 ? 32.0 : 4.0; /* the kernels' rule: 32, else 4 */
    m.at_half_rate = 1.0 - m.scale * ((double)c.neg_a2 - (double)c.neg_a1) / 2147483648.0;
    m.at_dc = 1.0 - m.scale * ((double)c.neg_a1 + (double)c.neg_a2) / 2147483648.0;
    m.pole_gap = 1.0 + m.scale * (double)c.neg_a2 / 2147483648.0;
    return m;
}

/* The margin needed at z = -1 grows with the scale: a band at scale 32 needs eight times the d- of
   one at scale 4. */
static int rings(const margins *m) {
    return !(m->at_half_rate * PEQ_HOST_RING_RATIO >= m->scale);
}

/* The low side's problem, or PEQ_HOST_BAND_OK. */
static int low_problem(const margins *m, const peq_band *band) {
    /* One step of a word moves the denominator by scale / 2^31, so this asks for at least
       PEQ_HOST_DC_STEPS word steps left at z = +1. At scale 4 that is 536870912 - (neg_a1 +
       neg_a2). It is tested first, so a peak with both problems is reported as latching. */
    if (!(m->at_dc * 2147483648.0 >= PEQ_HOST_DC_STEPS * m->scale)) return PEQ_HOST_BAND_LATCHES;
    /* A shelf's poles are damped (Q 0.71): it leaves a constant, not a tone. */
    if (band->type == PEQ_BAND_PEAK && !(m->pole_gap * PEQ_HOST_RESONANCE_RATIO >= 1.0))
        return PEQ_HOST_BAND_RESONATES;
    return PEQ_HOST_BAND_OK;
}

static int known_type(const peq_band *band) {
    return band->type == PEQ_BAND_PEAK || band->type == PEQ_BAND_LOW_SHELF ||
           band->type == PEQ_BAND_HIGH_SHELF;
}

/* The last fc of lo..hi (0.1 Hz) where `fails` is false, searching from
 * the end where it holds: the margins change monotonically with fc on
 * either side. up: fails above the answer; else below it. */
static int32_t bisect(int32_t sample_rate, peq_band b, int32_t lo, int32_t hi, int up) {
    margins m;
    /* One end passes and the other fails throughout: lo passes when up is set, hi when it is not.
       The callers test both ends first; without that the result means nothing. With up set, lo 10
       and hi 13, a failing 11 becomes hi and the answer is 10, or 1.0 Hz. */
    while (hi - lo > 1) {
        int bad;
        b.fc = lo + (hi - lo) / 2;
        m = margins_of(sample_rate, &b);
        bad = up ? rings(&m) : low_problem(&m, &b) != PEQ_HOST_BAND_OK;
        /* A failing middle replaces the failing end and a passing middle the passing end; which of
           the two is hi depends on up. */
        if (bad == (up != 0))
            hi = b.fc;
        else
            lo = b.fc;
    }
    return up ? lo : hi;
}

/* Ignores the band's own fc and judges its type, gain and Q. Returns 0 when no frequency passes
   the ringing test; low-side problems are left to peq_host_band_fc_floor. */
int32_t peq_host_band_fc_limit(int32_t sample_rate, const peq_band *band) {
    peq_band b = *band;
    margins m;
    /* The highest fc strictly below half the rate, in 0.1 Hz: 239999 at 48000 Hz. The product is
       formed in 64 bits, before the rate is checked. */
    const int32_t lo = 10, hi = (int32_t)((int64_t)sample_rate * 5 - 1);
    if (sample_rate <= 0 || !known_type(band) || hi < lo) return 0;
    b.fc = hi;
    m = margins_of(sample_rate, &b);
    if (!rings(&m)) return hi;
    b.fc = lo;
    m = margins_of(sample_rate, &b);
    if (rings(&m)) return 0;
    return bisect(sample_rate, b, lo, hi, 1);
}

int32_t peq_host_band_fc_floor(int32_t sample_rate, const peq_band *band) {
    peq_band b = *band;
    margins m;
    const int32_t lo = 10, hi = peq_host_band_fc_limit(sample_rate, band);
    /* A limit of 0 lands here too, which covers a bad rate, an unknown type and a band that rings
       everywhere. */
    if (hi < lo) return 0;
    b.fc = lo;
    m = margins_of(sample_rate, &b);
    if (low_problem(&m, &b) == PEQ_HOST_BAND_OK) return lo;
    /* If even the highest usable frequency has a low-side problem, no frequency is left and there
       is nothing to bisect. */
    b.fc = hi;
    m = margins_of(sample_rate, &b);
    if (low_problem(&m, &b) != PEQ_HOST_BAND_OK) return 0;
    return bisect(sample_rate, b, lo, hi, 0);
}

static void describe(const peq_band *band, char *what, size_t size) {
    /* Indexed by band type, so the order must follow the PEQ_BAND_ values and the caller must have
       passed known_type. */
    static const char *const names[] = {"peak", "lowshelf", "highshelf"};
    if (band->type == PEQ_BAND_PEAK)
        snprintf(what, size, "peak of %+.1f dB and Q %.1f", band->gain / 10.0, band->q / 10.0);
    else
        snprintf(what, size, "%s of %+.1f dB", names[band->type], band->gain / 10.0);
}

int peq_host_band_check(int32_t sample_rate, const peq_band *band, char *message, size_t size) {
    char what[96], range[128];
    margins m;
    int problem;
    const double fc = band->fc / 10.0, half = sample_rate / 2.0;
    const int rate = (int)sample_rate;
    /* A rate or type that cannot be judged counts as no problem here; callers must reject those
       themselves. */
    if (sample_rate <= 0 || !known_type(band)) return PEQ_HOST_BAND_OK;
    m = margins_of(sample_rate, band);
    /* Both sides are in 0.1 Hz, doubled to stay in integers: at 48000 Hz, fc 240000 is refused and
       239999 goes on to the margins. */
    if ((int64_t)band->fc * 2 >= (int64_t)sample_rate * 10)
        problem = PEQ_HOST_BAND_HALF_RATE;
    else if (rings(&m))
        problem = PEQ_HOST_BAND_RINGS;
    else
        problem = low_problem(&m, band);
    /* The code does not depend on the message, so a caller that wants none skips the two searches
       below. */
    if (problem == PEQ_HOST_BAND_OK || !message || size == 0) return problem;
    describe(band, what, sizeof what);
    {
        const int32_t floor = peq_host_band_fc_floor(sample_rate, band),
                      limit = peq_host_band_fc_limit(sample_rate, band);
        /* Either search returns 0 when nothing passes, hence the separate wording. */
        if (floor > 0 && limit >= floor)
            snprintf(range, sizeof range, "from %.1f Hz up to %.1f Hz (%.4f of the rate)",
                     floor / 10.0, limit / 10.0, limit / 10.0 / sample_rate);
        else
            snprintf(range, sizeof range, "at no frequency");
    }
    switch (problem) {
        case PEQ_HOST_BAND_HALF_RATE:
            snprintf(
                message, size,
                "frequency %.1f Hz is at or above half the sampling rate (%.1f Hz at %d Hz): a %s "
                "is accepted %s at this rate (closer to half the rate the library's rounding "
                "sustains a tone); move the band below, or run the stream at a higher rate",
                fc, half, rate, what, range);
            break;
        case PEQ_HOST_BAND_RINGS:
            snprintf(message, size,
                     "frequency %.1f Hz is too close to half the sampling rate (%.1f Hz at %d Hz) "
                     "for a %s: its poles sit next to z = -1 and the library's rounding would keep "
                     "a tone near %.1f Hz going after the audio stops; this band is accepted %s at "
                     "this rate; move it below, or run the stream at a higher rate",
                     fc, half, rate, what, half, range);
            break;
        case PEQ_HOST_BAND_RESONATES:
            snprintf(message, size,
                     "frequency %.1f Hz is too low at %d Hz for a %s: its poles sit so close to "
                     "the unit circle that the library's rounding would keep a tone near %.1f Hz "
                     "going after the audio stops; this band is accepted %s at this rate; give it "
                     "a lower Q or a higher frequency, or run the stream at a lower rate",
                     fc, rate, what, fc, range);
            break;
        default:
            snprintf(message, size,
                     "frequency %.1f Hz is too low at %d Hz for a %s: its coefficient words leave "
                     "its pole no room before z = +1, and after loud audio the library's output "
                     "would stay at a constant, up to full scale; this band is accepted %s at this "
                     "rate; move it up, or run the stream at a lower rate",
                     fc, rate, what, range);
            break;
    }
    return problem;
}

int peq_host_record_check(int32_t sample_rate, const peq_frame_params *record, char *message,
                          size_t size) {
    int32_t g, b;
    /* A preset scene is accepted without looking at the record's custom bands. */
    if (record->scene_select >= 1 && record->scene_select <= PEQ_SCENE_COUNT)
        return PEQ_HOST_BAND_OK;
    for (g = 0; g < PEQ_MAX_GROUPS; ++g)
        for (b = 0; b < record->band_count[g] && b < PEQ_MAX_BANDS; ++b) {
            char text[640];
            const int problem =
                peq_host_band_check(sample_rate, &record->bands[g][b], text, sizeof text);
            /* The first problem in group, then band order ends the check; message is left
               untouched when there is none. */
            if (problem == PEQ_HOST_BAND_OK) continue;
            if (message && size)
                snprintf(message, size, "group %d band %d: %s", (int)g + 1, (int)b + 1, text);
            return problem;
        }
    return PEQ_HOST_BAND_OK;
}
