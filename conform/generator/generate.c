#include "generate.h"

#include <stdio.h>
#include <string.h>

#include "common/manifest.h"
#include "case_writer.h"
#include "catalogue.h"
#include "plain_file.h"

static int hash_file(const char *path, char hex[CONFORM_SHA256_HEX]) {
    unsigned char chunk[65536], digest[CONFORM_SHA256_BYTES];
    conform_sha256 s;
    size_t n;
    FILE *f = fopen(path, "rb");
    if (f == NULL) return -1;
    conform_sha256_init(&s);
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) conform_sha256_update(&s, chunk, n);
    if (ferror(f)) {
        fclose(f);
        return -1;
    }
    fclose(f);
    conform_sha256_final(&s, digest);
    conform_sha256_hex(digest, hex);
    return 0;
}

/* Written beside its final name and renamed, so the index is whole or absent. */
static int write_manifest(const case_writer *w, const char *dir, const char *tmp,
                          const char *path) {
    int i, status;
    FILE *f = conform_create_plain(tmp);
    if (f == NULL) return -1;
    status = conform_manifest_write_head(f, w->quick ? "quick" : "full", PEQPPPVersionInfo(),
                                         w->case_count);
    for (i = 0; status == 0 && i < w->case_count; ++i)
        status = conform_manifest_write_case(f, &w->cases[i]);
    if (status == 0) status = conform_manifest_write_end(f);
    if (fclose(f) != 0) status = -1;
    (void)dir;
    return status == 0 && rename(tmp, path) == 0 ? 0 : -1;
}

/* The same digests in sha256sum's format ("HEX  NAME"), manifest included,
 * so `sha256sum -c SHA256SUMS` checks a set without this kit. */
static int write_sums(const case_writer *w, const char *manifest_path, const char *tmp,
                      const char *path) {
    char hex[CONFORM_SHA256_HEX];
    int i, kind, status = 0;
    FILE *f;
    if (hash_file(manifest_path, hex) != 0) return -1;
    f = conform_create_plain(tmp);
    if (f == NULL) return -1;
    if (fprintf(f, "%s  %s\n", hex, CONFORM_MANIFEST) < 0) status = -1;
    for (i = 0; status == 0 && i < w->case_count; ++i)
        for (kind = 0; status == 0 && kind < CONFORM_FILE_KINDS; ++kind)
            if (fprintf(f, "%s  %s\n", w->cases[i].files[kind].sha256,
                        w->cases[i].files[kind].name) < 0)
                status = -1;
    if (fclose(f) != 0) status = -1;
    return status == 0 && rename(tmp, path) == 0 ? 0 : -1;
}

int conform_generate_set(const char *dir, int quick, conform_set_summary *summary, char *error,
                         size_t error_size) {
    char manifest[4096], manifest_tmp[4096], sums[4096], sums_tmp[4096];
    case_writer w;
    int status = 0;
    if (conform_join_path(manifest, sizeof manifest, dir, CONFORM_MANIFEST) != 0 ||
        conform_join_path(manifest_tmp, sizeof manifest_tmp, dir, CONFORM_MANIFEST ".tmp") != 0 ||
        conform_join_path(sums, sizeof sums, dir, CONFORM_SUMS) != 0 ||
        conform_join_path(sums_tmp, sizeof sums_tmp, dir, CONFORM_SUMS ".tmp") != 0) {
        snprintf(error, error_size, "the folder name is too long");
        return -1;
    }
    remove(manifest);
    remove(sums);
    if (case_writer_open(&w, dir, quick) == 0) catalogue_write(&w);
    if (!w.failed && write_manifest(&w, dir, manifest_tmp, manifest) != 0)
        case_writer_fail(&w, "cannot write %s", manifest);
    if (!w.failed && write_sums(&w, manifest, sums_tmp, sums) != 0)
        case_writer_fail(&w, "cannot write %s", sums);
    if (w.failed) {
        snprintf(error, error_size, "%s", w.error);
        remove(manifest_tmp);
        remove(sums_tmp);
        status = -1;
    }
    if (summary != NULL) {
        summary->cases = w.case_count;
        summary->frames = w.total_frames;
        summary->bytes = w.total_bytes;
    }
    case_writer_close(&w);
    return status;
}
