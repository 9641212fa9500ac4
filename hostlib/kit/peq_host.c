/*
 * peq host kit: bypass frames, priming, zero-phase alignment, zero-phase
 * custom gains, max_updates, channel lists (peq_host.h); the bands a rate
 * cannot run are in peq_host_bands.c.
 */
#include "peq_host.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Helps a host run the library's frames: it primes an instance with silence, realigns zero-phase
   output and checks or converts user settings. Priming repeats frames until the bypass test, which
   compares the first enabled channel's reported volume with the one sent, finds a filtered frame.
   The aligner keeps only a pointer and a channel mask between calls, so it patches the host's own
   buffers in place. The other functions keep no state. */
int peq_host_is_bypass(const peq_frame_params *params, const peq_frame_info *info) {
    int32_t c;
    for (c = 0; c < params->channel_count && c < PEQ_MAX_CHANNELS; ++c)
        if ((params->channel_mask >> c) & 1)
            return info->channel_volume[c] != params->channel_volume[c];
    return 0;
}

peq_host_priming peq_host_prime(peq_ppp_desc *desc, const peq_frame_params *params,
                                const void *silence, void *scratch, peq_frame_info *info,
                                int32_t limit) {
    peq_host_priming r = {0, PEQ_OK, 0};
    /* Works on a copy, so the caller's record keeps its own buffer pointers. */
    peq_frame_params p = *params;
    p.in_buf = silence;
    p.out_buf = scratch;
    while (r.frames < limit) {
        r.status = peq_ppp_frame(desc, &p, info);
        /* A rejected frame is not counted in frames, and done stays 0. */
        if (r.status != PEQ_OK) return r;
        ++r.frames;
        if (!peq_host_is_bypass(&p, info)) {
            r.done = 1;
            return r;
        }
    }
    return r;
}

peq_host_layout peq_host_layout_of(const peq_frame_params *params) {
    peq_host_layout l;
    l.channel_count = params->channel_count;
    l.frame_len = params->frame_len;
    l.sample_bytes =
        params->bits_per_sample == 16 ? 2 : 4; /* the library's rule: 16, else 32 bits */
    l.planar = params->planar != 0;
    return l;
}

uint32_t peq_host_frame_bytes(const peq_host_layout *l) {
    return (uint32_t)l->channel_count * (uint32_t)l->frame_len * (uint32_t)l->sample_bytes;
}

void peq_host_align_start(peq_host_aligner *a, const peq_host_layout *layout) {
    a->layout = *layout;
    a->held = NULL;
    a->waiting = 0;
}

void peq_host_align_clear(peq_host_aligner *a) {
    a->held = NULL;
    a->waiting = 0;
}

/* Channel c of `from` into `to` (or silence when from is NULL). */
static void copy_channel(const peq_host_layout *l, unsigned char *to, const unsigned char *from,
                         int32_t c) {
    const size_t bytes = (size_t)l->sample_bytes;
    const size_t n = (size_t)l->frame_len;
    size_t k;
    /* With two channels of four 16-bit samples, channel 1 is the run from byte 8 when planar, but
       the samples at bytes 2, 6, 10 and 14 when interleaved. */
    if (l->planar) {
        unsigned char *dst = to + (size_t)c * n * bytes;
        if (from)
            memcpy(dst, from + (size_t)c * n * bytes, n * bytes);
        else
            memset(dst, 0, n * bytes);
        return;
    }
    for (k = 0; k < n; ++k) {
        const size_t at = (k * (size_t)l->channel_count + (size_t)c) * bytes;
        if (from)
            memcpy(to + at, from + at, bytes);
        else
            memset(to + at, 0, bytes);
    }
}

void *peq_host_align(peq_host_aligner *a, void *frame, uint32_t filtered) {
    const peq_host_layout *l = &a->layout;
    /* Shifting a 32-bit value by 32 is undefined in C, hence the separate case. */
    const uint32_t all = l->channel_count >= 32 ? 0xFFFFFFFFu : (1u << l->channel_count) - 1u;
    void *whole = a->held;
    filtered &= all;
    if (whole) {
        /* If the held frame waits for channels 0 and 1 (mask 3) and the new frame filters only
           channel 0 (mask 1), from_next is 1 and silent is 2: channel 0 is copied and channel 1
           zeroed. */
        const uint32_t from_next = a->waiting & filtered;
        const uint32_t silent = a->waiting & ~filtered;
        if (from_next == all) {
            memcpy(whole, frame, peq_host_frame_bytes(l));
        } else {
            /* Channels in neither mask were already right in the held frame and are left alone. */
            int32_t c;
            for (c = 0; c < l->channel_count; ++c) {
                if ((from_next >> c) & 1u)
                    copy_channel(l, whole, frame, c);
                else if ((silent >> c) & 1u)
                    copy_channel(l, whole, NULL, c);
            }
        }
    }
    /* The new frame replaces the held one only after the patching above, which needs the previous
       mask. */
    a->held = frame;
    a->waiting = filtered;
    return whole;
}

int32_t peq_host_zero_phase_gain(int32_t record_gain) {
    /* Half of it, exact in 64 bits, the halves away from zero. */
    const int64_t g = record_gain;
    /* Division truncates towards zero, so stepping one away from zero first rounds the halves
       outwards: 5 gives 3, -5 gives -3, and 4 still gives 2. The 64-bit sum keeps the extreme
       32-bit gains from overflowing. */
    return (int32_t)((g + (g >= 0 ? 1 : -1)) / 2);
}

void peq_host_max_updates_accepted(char *text, size_t size) {
    snprintf(text, size, "%d (the whole sweep at once) or %d to %d", PEQ_MAX_UPDATES_ALL,
             PEQ_MAX_UPDATES_MIN, PEQ_MAX_UPDATES_MAX);
}

int peq_host_max_updates_problem(const char *key, long long value, char *message, size_t size) {
    char accepted[64];
    if (value == PEQ_MAX_UPDATES_ALL ||
        (value >= PEQ_MAX_UPDATES_MIN && value <= PEQ_MAX_UPDATES_MAX))
        return 0;
    /* The verdict does not depend on having room for a message. */
    if (message == NULL || size == 0) return 1;
    peq_host_max_updates_accepted(accepted, sizeof accepted);
    if (value == 0)
        snprintf(message, size,
                 "%s 0 never completes the regeneration sweep: every frame after a change of rate "
                 "or scene stays unfiltered; accepted %s",
                 key, accepted);
    else
        snprintf(message, size, "%s %lld is out of range; accepted %s", key, value, accepted);
    return 1;
}

/* One channel number, 1 to PEQ_MAX_CHANNELS, digits only; *end after it. */
static int channel_number(const char *p, const char **end) {
    int n = 0;
    if (*p < '0' || *p > '9') return -1;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        /* Stopping at the first value past the limit also keeps a long run of digits from
           overflowing n. */
        if (n > PEQ_MAX_CHANNELS) return -1;
    }
    *end = p;
    return n >= 1 ? n : -1;
}

int peq_host_channel_mask(const char *text, uint32_t *mask) {
    /* Bits gather in a local, so a list that fails halfway leaves the caller's mask untouched. */
    uint32_t m = 0;
    const char *p = text;
    if (strcmp(text, "all") == 0) {
        *mask = (1u << PEQ_MAX_CHANNELS) - 1u;
        return 0;
    }
    for (;;) {
        int a, b, c;
        /* A single number is a range of one. "1-4,6" sets bits 0 to 3, then bit 5, giving 47. */
        a = b = channel_number(p, &p);
        if (a < 0) return -1;
        if (*p == '-') {
            b = channel_number(p + 1, &p);
            /* Catches a reversed range and also a missing or invalid end, since -1 is below any
               valid start. */
            if (b < a) return -1;
        }
        for (c = a; c <= b; ++c) m |= 1u << (c - 1);
        if (*p == '\0') break;
        /* After a comma another number must follow, so a trailing comma fails on the next pass. */
        if (*p++ != ',') return -1;
    }
    *mask = m;
    return 0;
}
