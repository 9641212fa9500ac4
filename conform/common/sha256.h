/*
 * SHA-256 (FIPS 180-4), so that the conformance runner can check the files of
 * a set with nothing but the C library.
 */
#ifndef PEQ_CONFORM_SHA256_H
#define PEQ_CONFORM_SHA256_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONFORM_SHA256_BYTES 32
#define CONFORM_SHA256_HEX (2 * CONFORM_SHA256_BYTES + 1) /* with the NUL */

typedef struct conform_sha256 {
    uint32_t h[8];
    uint64_t length; /* bytes hashed so far */
    unsigned char block[64];
    size_t used; /* bytes waiting in block */
} conform_sha256;

void conform_sha256_init(conform_sha256 *s);
void conform_sha256_update(conform_sha256 *s, const void *data, size_t size);
void conform_sha256_final(conform_sha256 *s, unsigned char digest[CONFORM_SHA256_BYTES]);

/* The digest as 64 lower-case hex digits, as sha256sum prints it. */
void conform_sha256_hex(const unsigned char digest[CONFORM_SHA256_BYTES],
                        char hex[CONFORM_SHA256_HEX]);

#ifdef __cplusplus
}
#endif

#endif
