/* The kit's SHA-256 against the published answers of FIPS 180-2 (appendix
 * B), whole and fed in pieces of every size from 1 to 130 bytes, on every
 * target. */
#include <stdio.h>
#include <string.h>

#include "common/sha256.h"

static int failures;

static void check(const char *what, const unsigned char *data, size_t size, size_t piece,
                  const char *expected) {
    conform_sha256 s;
    unsigned char digest[CONFORM_SHA256_BYTES];
    char hex[CONFORM_SHA256_HEX];
    size_t at = 0;
    conform_sha256_init(&s);
    if (piece == 0) {
        conform_sha256_update(&s, data, size);
    } else {
        for (; at < size; at += piece)
            conform_sha256_update(&s, data + at, size - at < piece ? size - at : piece);
    }
    conform_sha256_final(&s, digest);
    conform_sha256_hex(digest, hex);
    if (strcmp(hex, expected) != 0) {
        printf("FAIL %s (pieces of %lu): %s, expected %s\n", what, (unsigned long)piece, hex,
               expected);
        ++failures;
    }
}

static unsigned char million[1000000];

int main(void) {
    static const char two_blocks[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    size_t piece;
    memset(million, 'a', sizeof million);
    check("empty", (const unsigned char *)"", 0, 0,
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    for (piece = 0; piece <= 130; ++piece) {
        check("abc", (const unsigned char *)"abc", 3, piece,
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        check("448-bit message", (const unsigned char *)two_blocks, strlen(two_blocks), piece,
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    }
    check("a million 'a'", million, sizeof million, 0,
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    check("a million 'a'", million, sizeof million, 4093,
          "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    if (failures == 0) printf("sha256: every known answer matches\n");
    return failures == 0 ? 0 : 1;
}
