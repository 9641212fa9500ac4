/*
 * A minimal host of the library: it asks for the instance memory, allocates
 * it, initialises an instance and runs a stereo 16-bit stream through it one
 * frame at a time with a preset scene, the way a media framework would. For
 * each centre frequency of the scene it plays a sine and prints the level the
 * equalizer gave it, next to the band's setting.
 *
 *   peq_example_host [scene]      scene 1..22, default 5
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peq/peq.h"

enum { RATE = 48000, FRAME = 256, CHANNELS = 2, SECONDS = 1 };

static const double kTwoPi = 6.283185307179586;

/* Plays a sine at freq_hz through a fresh instance; returns the output level
 * relative to the input in dB, measured after the first quarter second, and
 * counts the bypass frames the library reported. */
static double play_tone(peq_ppp_desc *desc, int scene_no, double freq_hz, int *bypass_frames) {
    int16_t in[FRAME * CHANNELS], out[FRAME * CHANNELS];
    peq_frame_params params;
    peq_frame_info info;
    double sum_in = 0.0, sum_out = 0.0;
    long n = 0;
    int frame, k, c;
    const int frames = RATE * SECONDS / FRAME;

    if (peq_ppp_init(desc) != PEQ_OK) return NAN;
    memset(&params, 0, sizeof params);
    params.in_buf = in;
    params.out_buf = out;
    params.frame_len = FRAME;
    params.bits_per_sample = 16;
    params.sample_rate = RATE;
    params.channel_count = CHANNELS;
    params.channel_mask = (1 << CHANNELS) - 1;
    params.scene_select = scene_no;
    params.max_updates = PEQ_DEFAULT_MAX_UPDATES;
    params.master_gain = 0; /* the library adds 6 dB of headroom */
    for (c = 0; c < CHANNELS; ++c) params.channel_volume[c] = 100;

    *bypass_frames = 0;
    for (frame = 0; frame < frames; ++frame) {
        for (k = 0; k < FRAME; ++k) {
            const double t = (double)(frame * FRAME + k) / RATE;
            const int16_t s = (int16_t)lrint(8000.0 * sin(kTwoPi * freq_hz * t));
            for (c = 0; c < CHANNELS; ++c) in[k * CHANNELS + c] = s;
        }
        if (peq_ppp_frame(desc, &params, &info) != PEQ_OK) return NAN;
        if (info.channel_volume[0] != params.channel_volume[0]) ++*bypass_frames;
        if (frame < frames / 4) continue;
        for (k = 0; k < FRAME * CHANNELS; ++k) {
            sum_in += (double)in[k] * in[k];
            sum_out += (double)out[k] * out[k];
            ++n;
        }
    }
    return 10.0 * log10(sum_out / sum_in);
}

int main(int argc, char **argv) {
    const int scene_no = argc > 1 ? atoi(argv[1]) : 5;
    const int32_t *rec;
    peq_ppp_desc desc;
    void *block;
    int j, bypass = 0;

    if (scene_no < 1 || scene_no > PEQ_SCENE_COUNT) {
        fprintf(stderr, "usage: %s [scene 1..%d]\n", argv[0], PEQ_SCENE_COUNT);
        return 2;
    }
    memset(&desc, 0, sizeof desc);
    if (peq_query_ppp_mem(&desc) != PEQ_OK) return 1;
    block = malloc((size_t)desc.block_size);
    if (block == NULL) {
        fprintf(stderr, "cannot allocate %d bytes\n", (int)desc.block_size);
        return 1;
    }
    desc.block_base = block;

    rec = scene[scene_no - 1];
    printf("%s\n", PEQPPPVersionInfo());
    printf("instance block: %d bytes\n", (int)desc.block_size);
    printf("scene %d: %d bands; %d Hz, %d channels of 16-bit samples, frames of %d\n", scene_no,
           (int)rec[0], RATE, CHANNELS, FRAME);
    printf("\n  band  type        freq Hz   set dB   measured dB (incl. -6 dB headroom)\n");
    for (j = 0; j < rec[0]; ++j) {
        const int32_t *b = rec + 1 + 4 * j;
        static const char *const names[] = {"peak", "low shelf", "high shelf"};
        const double freq = b[0] / 10.0;
        const double level = play_tone(&desc, scene_no, freq, &bypass);
        printf("  %4d  %-10s %8.0f  %+7.1f   %+7.2f\n", j, names[b[3] % 3], freq, b[1] / 10.0,
               level);
    }
    printf(
        "\neach tone ran %d frames; the first %d were bypass frames while the\n"
        "coefficients were designed, the rest were filtered.\n",
        RATE * SECONDS / FRAME, bypass);
    free(block);
    return 0;
}
