/* Prints the kit's SHA-256 of each file named, in sha256sum's format, so a
 * test can compare the two programs. */
#include <stdio.h>

#include "common/sha256.h"

int main(int argc, char **argv) {
    int i, status = 0;
    for (i = 1; i < argc; ++i) {
        unsigned char chunk[1000], digest[CONFORM_SHA256_BYTES];
        char hex[CONFORM_SHA256_HEX];
        conform_sha256 s;
        size_t n;
        FILE *f = fopen(argv[i], "rb");
        if (f == NULL) {
            fprintf(stderr, "cannot open %s\n", argv[i]);
            status = 1;
            continue;
        }
        conform_sha256_init(&s);
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) conform_sha256_update(&s, chunk, n);
        fclose(f);
        conform_sha256_final(&s, digest);
        conform_sha256_hex(digest, hex);
        printf("%s  %s\n", hex, argv[i]);
    }
    return status;
}
