#include "stimulus.h"

#define FULL32_MAX 2147483647L
#define FULL32_MIN (-2147483647L - 1)

stimulus stim(int kind, int32_t amp, int32_t period, uint32_t seed) {
    stimulus s;
    s.kind = kind;
    s.amp = amp;
    s.period = period > 1 ? period : 2;
    s.seed = seed;
    return s;
}

/* A well-mixed 32-bit hash of the position (MurmurHash3's finaliser). */
static uint32_t mix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

static int32_t from_unsigned(uint32_t u) {
    return u <= 0x7FFFFFFFu ? (int32_t)u : (int32_t)(u - 0x80000000u) + (int32_t)FULL32_MIN;
}

/* A value of the range -2^31 .. 2^31 scaled by amp / 32768, truncating;
 * at full scale +2^31 becomes the largest sample. */
static int32_t scaled(int64_t full, int32_t amp) {
    int64_t v;
    if (amp >= STIM_FULL) return full > FULL32_MAX ? (int32_t)FULL32_MAX : (int32_t)full;
    v = full * amp;
    v = v >= 0 ? v / 32768 : -((-v) / 32768);
    return (int32_t)v;
}

int32_t stimulus_sample32(const stimulus *s, int channel, uint32_t t) {
    const uint32_t period = (uint32_t)s->period + 2u * (uint32_t)channel;
    const uint32_t phase = t % period;
    switch (s->kind) {
        case STIM_IMPULSE:
            return phase == (uint32_t)channel % period ? scaled(1LL << 31, s->amp) : 0;
        case STIM_SQUARE:
            return scaled(phase < period / 2 ? (1LL << 31) : -(1LL << 31), s->amp);
        case STIM_DC:
            return scaled(channel % 2 == 0 ? (1LL << 31) : -(1LL << 31), s->amp);
        case STIM_NOISE:
            return scaled(from_unsigned(mix(s->seed ^ mix(t * 2654435761u + (uint32_t)channel))),
                          s->amp);
        case STIM_ALTERNATING:
            return scaled((t + (uint32_t)channel) % 2 == 0 ? (1LL << 31) : -(1LL << 31), s->amp);
        case STIM_RAMP:
            return scaled(-(1LL << 31) + (int64_t)(((uint64_t)phase << 32) / period), s->amp);
        case STIM_MIX: {
            const int32_t noise =
                from_unsigned(mix(s->seed ^ mix(t * 2654435761u + (uint32_t)channel)));
            const int64_t square = phase < period / 2 ? (1LL << 29) : -(1LL << 29);
            return scaled(square + noise / 4, s->amp);
        }
        default:
            return 0;
    }
}

/* Floor of v / 65536 without shifting a negative value. */
static int16_t to16(int32_t v) {
    const int64_t w = v;
    const int64_t q = w >= 0 ? w / 65536 : -((-w + 65535) / 65536);
    return (int16_t)q;
}

void stimulus_fill(const stimulus *s, void *buffer, int bytes, int32_t samples, int32_t frame_len,
                   int32_t channels, int planar, uint32_t t) {
    const int framed = channels >= 1 && frame_len >= 0 && (int64_t)frame_len * channels == samples;
    int32_t i;
    for (i = 0; i < samples; ++i) {
        int channel = 0;
        uint32_t k = (uint32_t)i;
        int32_t v;
        if (framed) {
            channel = planar ? (int)(i / frame_len) : (int)(i % channels);
            k = planar ? (uint32_t)(i % frame_len) : (uint32_t)(i / channels);
        }
        v = stimulus_sample32(s, channel, t + k);
        if (bytes == 2)
            ((int16_t *)buffer)[i] = to16(v);
        else
            ((int32_t *)buffer)[i] = v;
    }
}
