#include "le_words.h"

void conform_put32(unsigned char *bytes, const int32_t *words, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        const uint32_t u = (uint32_t)words[i];
        bytes[4 * i] = (unsigned char)u;
        bytes[4 * i + 1] = (unsigned char)(u >> 8);
        bytes[4 * i + 2] = (unsigned char)(u >> 16);
        bytes[4 * i + 3] = (unsigned char)(u >> 24);
    }
}

/* Two's complement from the unsigned value, without an implementation-defined
 * conversion of a value above INT32_MAX. */
static int32_t signed32(uint32_t u) {
    return u <= 0x7FFFFFFFu ? (int32_t)u : (int32_t)(u - 0x80000000u) - 0x7FFFFFFF - 1;
}

static int16_t signed16(unsigned u) {
    return u <= 0x7FFFu ? (int16_t)u : (int16_t)((int)u - 0x10000);
}

void conform_get32(int32_t *words, const unsigned char *bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i)
        words[i] =
            signed32((uint32_t)bytes[4 * i] | ((uint32_t)bytes[4 * i + 1] << 8) |
                     ((uint32_t)bytes[4 * i + 2] << 16) | ((uint32_t)bytes[4 * i + 3] << 24));
}

void conform_put16(unsigned char *bytes, const int16_t *samples, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        const unsigned u = (unsigned)(uint16_t)samples[i];
        bytes[2 * i] = (unsigned char)u;
        bytes[2 * i + 1] = (unsigned char)(u >> 8);
    }
}

void conform_get16(int16_t *samples, const unsigned char *bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i)
        samples[i] = signed16((unsigned)bytes[2 * i] | ((unsigned)bytes[2 * i + 1] << 8));
}
