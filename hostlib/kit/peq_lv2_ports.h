/*
 * The ports of the peq LV2 plug-in, shared by the plug-in, the program
 * that writes its Turtle description and the settings library's PipeWire
 * export, so that they cannot disagree. Here in the host kit because a
 * program and a library below the programs both need it.
 *
 * Both variants (mono, stereo) have the audio inputs first, then the audio
 * outputs, then the controls below in this order.
 */
#ifndef PEQ_LV2_PORTS_H
#define PEQ_LV2_PORTS_H

#include <stdio.h>

#include "peq/peq_limits.h"

#define PEQ_LV2_URI_MONO "urn:peq:equalizer:mono"
#define PEQ_LV2_URI_STEREO "urn:peq:equalizer:stereo"

/* Samples per channel of one library frame. */
#define PEQ_LV2_FRAME PEQ_DEFAULT_FRAME_LEN
#define PEQ_LV2_BANDS 10
/* Zero-phase mode holds one frame to fill it and one for the delay of the
 * filtered channels. */
#define PEQ_LV2_ZERO_PHASE_LATENCY (2 * PEQ_LV2_FRAME)

enum peq_lv2_control {
    PEQ_LV2_SCENE,
    PEQ_LV2_MASTER_GAIN,
    PEQ_LV2_ZERO_PHASE,
    PEQ_LV2_BAND_FIRST, /* four controls per band, in the order below */
    PEQ_LV2_LATENCY = PEQ_LV2_BAND_FIRST + 4 * PEQ_LV2_BANDS, /* the one output */
    PEQ_LV2_CONTROLS
};

enum peq_lv2_band_control {
    PEQ_LV2_BAND_TYPE,
    PEQ_LV2_BAND_FREQ,
    PEQ_LV2_BAND_GAIN,
    PEQ_LV2_BAND_Q
};

/* Values of a band's type control: off, then the library's three types. */
enum peq_lv2_band_type { PEQ_LV2_OFF, PEQ_LV2_PEAK, PEQ_LV2_LOW_SHELF, PEQ_LV2_HIGH_SHELF };

enum peq_lv2_kind {
    PEQ_LV2_KIND_FLOAT,
    PEQ_LV2_KIND_ENUM,
    PEQ_LV2_KIND_TOGGLE,
    PEQ_LV2_KIND_LATENCY
};

typedef struct peq_lv2_control_desc {
    char symbol[24];
    char name[32];
    float min, max, def;
    enum peq_lv2_kind kind;
    const char
        *unit; /* a units: name, or NULL; the name shows it too, for hosts that show no units */
    int logarithmic;
} peq_lv2_control_desc;

/* A description with its fields in order (valid C and C++). */
static inline peq_lv2_control_desc peq_lv2_control_of(const char *symbol, const char *name,
                                                      float min, float max, float def,
                                                      enum peq_lv2_kind kind, const char *unit) {
    peq_lv2_control_desc d;
    snprintf(d.symbol, sizeof d.symbol, "%s", symbol);
    snprintf(d.name, sizeof d.name, "%s", name);
    d.min = min;
    d.max = max;
    d.def = def;
    d.kind = kind;
    d.unit = unit;
    d.logarithmic = 0;
    return d;
}

/* The description of control i (0 .. PEQ_LV2_CONTROLS - 1). */
static inline peq_lv2_control_desc peq_lv2_control(int i) {
    /* ISO octave centres for the bands' default frequencies. */
    static const float centre[PEQ_LV2_BANDS] = {31.5f,   63.0f,   125.0f,  250.0f,  500.0f,
                                                1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f};
    peq_lv2_control_desc d = peq_lv2_control_of("", "", 0.0f, 1.0f, 0.0f, PEQ_LV2_KIND_FLOAT, NULL);
    if (i == PEQ_LV2_SCENE) {
        d = peq_lv2_control_of("scene", "Scene", 0.0f, (float)PEQ_SCENE_COUNT, 0.0f,
                               PEQ_LV2_KIND_ENUM, NULL);
    } else if (i == PEQ_LV2_MASTER_GAIN) {
        /* The library's clamp range; it applies the gain the headroom lower. */
        d = peq_lv2_control_of("master_gain", "Master gain (dB)", PEQ_MASTER_GAIN_MIN / 10.0f,
                               PEQ_MASTER_GAIN_MAX / 10.0f, 0.0f, PEQ_LV2_KIND_FLOAT, "db");
    } else if (i == PEQ_LV2_ZERO_PHASE) {
        d = peq_lv2_control_of("zero_phase", "Zero phase", 0.0f, 1.0f, 0.0f, PEQ_LV2_KIND_TOGGLE,
                               NULL);
    } else if (i == PEQ_LV2_LATENCY) {
        d = peq_lv2_control_of("latency", "Latency (samples)", 0.0f,
                               (float)PEQ_LV2_ZERO_PHASE_LATENCY, 0.0f, PEQ_LV2_KIND_LATENCY,
                               "frame");
    } else if (i > PEQ_LV2_ZERO_PHASE && i < PEQ_LV2_LATENCY) {
        const int band = (i - PEQ_LV2_BAND_FIRST) / 4, what = (i - PEQ_LV2_BAND_FIRST) % 4;
        static const char *const part[4] = {"type", "freq", "gain", "q"};
        static const char *const label[4] = {"type", "frequency (Hz)", "gain (dB)", "Q"};
        snprintf(d.symbol, sizeof d.symbol, "band%d_%s", band + 1, part[what]);
        snprintf(d.name, sizeof d.name, "Band %d %s", band + 1, label[what]);
        switch (what) {
            case PEQ_LV2_BAND_TYPE:
                d.max = 3.0f;
                d.kind = PEQ_LV2_KIND_ENUM;
                break;
            case PEQ_LV2_BAND_FREQ:
                d.min = 20.0f;
                d.max = 20000.0f;
                d.def = centre[band];
                d.unit = "hz";
                d.logarithmic = 1;
                break;
            case PEQ_LV2_BAND_GAIN:
                /* One control for every type: boosts up to the shelf's limit (a
                 * peak's stops at its own lower limit, above which a peaking
                 * coefficient word would saturate); cuts to the plug-in's own
                 * -24 dB. */
                d.min = -24.0f;
                d.max = PEQ_MAX_SHELF_GAIN / 10.0f;
                d.unit = "db";
                break;
            default:
                d.min = 0.1f;
                d.max = 10.0f;
                d.def = 1.0f;
                d.logarithmic = 1;
                break;
        }
    }
    return d;
}

#endif /* PEQ_LV2_PORTS_H */
