#include "case_kit.h"

#include <string.h>

gen_frame frame_base(int32_t bits, int planar, int32_t channels, int32_t frame_len) {
    gen_frame f;
    int c;
    memset(&f, 0, sizeof f);
    f.p.frame_len = frame_len;
    f.p.reserved3 = 0x31313131;
    f.p.bits_per_sample = bits;
    f.p.planar = planar;
    f.p.sample_rate = 48000;
    for (c = 0; c < PEQ_MAX_CHANNELS; ++c) f.p.channel_volume[c] = 1000 + 111 * c;
    f.p.reserved17 = -17;
    f.p.channel_count = channels;
    f.p.channel_mask = mask_all(channels);
    f.p.group_map = 0;
    f.p.scene_select = 0;
    f.p.max_updates = 4;
    f.p.reserved31[0] = 0x7FFFFFFF;
    f.p.reserved31[1] = -31;
    f.p.master_gain = 0;
    f.p.zero_phase = 0;
    f.call = CONFORM_CALL_SEPARATE;
    f.reinit = 0;
    f.samples = -1;
    f.input = stim(STIM_NOISE, 16384, 64, 0x1234u);
    return f;
}

peq_band band_mixed(int variant, int b) {
    /* Corners an octave apart from 20 Hz, shifted per variant. */
    static const int32_t corners[10] = {200,  400,   800,   1600,  3150,
                                        6300, 12500, 25000, 50000, 100000};
    static const int32_t gains[10] = {60, -45, 33, -120, 7, -5, 120, -1, 95, -77};
    static const int32_t qs[10] = {7, 14, 3, 10, 25, 42, 5, 18, 9, 30};
    peq_band band;
    const int k = (b + 3 * variant) % 10;
    band.fc = corners[b] + 37 * variant + (b == 9 ? 60000 : 0);
    band.gain = gains[k];
    band.q = qs[(b + variant) % 10];
    if (b == 0 || (b != 9 && (b + variant) % 5 == 0))
        band.type = PEQ_BAND_LOW_SHELF;
    else if (b == 9 || (b + variant) % 7 == 0)
        band.type = PEQ_BAND_HIGH_SHELF;
    else
        band.type = PEQ_BAND_PEAK;
    return band;
}

void set_mixed_group(gen_frame *f, int g, int32_t count, int variant) {
    int b;
    f->p.band_count[g] = count;
    for (b = 0; b < PEQ_MAX_BANDS; ++b) f->p.bands[g][b] = band_mixed(variant, b);
}

void set_band(gen_frame *f, int g, int b, int32_t fc, int32_t gain, int32_t q, int32_t type) {
    f->p.bands[g][b].fc = fc;
    f->p.bands[g][b].gain = gain;
    f->p.bands[g][b].q = q;
    f->p.bands[g][b].type = type;
}

int32_t group_map_of(const int *groups, int channels) {
    uint32_t map = 0;
    int c;
    for (c = 0; c < channels; ++c) map |= (uint32_t)(groups[c] & 7) << (3 * c);
    return (int32_t)map;
}

int32_t mask_all(int32_t channels) {
    return channels >= 1 && channels <= PEQ_MAX_CHANNELS ? (int32_t)((1u << channels) - 1u) : 0xFF;
}

int frames_of(const case_writer *w, int full, int quick) {
    return w->quick ? quick : full;
}

int32_t length_of(const case_writer *w, int32_t full, int32_t quick) {
    return w->quick ? quick : full;
}

void case_frames(case_writer *w, const gen_frame *f, int count) {
    int i;
    for (i = 0; i < count; ++i) case_frame(w, f);
}

static void apply_edit(gen_frame *f, const frame_edit *e) {
    switch (e->word) {
        case EDIT_NONE:
            break;
        case EDIT_CHANNEL_COUNT:
            f->p.channel_count = e->value;
            break;
        case EDIT_FRAME_LEN:
            f->p.frame_len = e->value;
            break;
        case EDIT_ZERO_PHASE:
            f->p.zero_phase = e->value;
            break;
        case EDIT_SCENE:
            f->p.scene_select = e->value;
            break;
        case EDIT_BAND_COUNT:
            f->p.band_count[e->index] = e->value;
            break;
        case EDIT_BAND_TYPE:
            f->p.bands[0][e->index].type = e->value;
            break;
        case EDIT_CALL:
            f->call = (int)e->value;
            break;
    }
}

void case_variants_between(case_writer *w, const gen_frame *good, const frame_variant *variants,
                           size_t count) {
    size_t k, e;
    for (k = 0; k < count; ++k) {
        gen_frame odd = *good;
        for (e = 0; e < sizeof variants[k].edits / sizeof variants[k].edits[0]; ++e)
            apply_edit(&odd, &variants[k].edits[e]);
        case_frame(w, &odd);
        case_frame(w, good);
    }
}

const char *layout_name(int planar) {
    return planar ? "planar" : "interleaved";
}
