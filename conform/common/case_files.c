#include "case_files.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "case_check.h"

static int load_one(const char *dir, const conform_file_entry *e, unsigned char **data,
                    size_t *size, char *error, size_t error_size) {
    char path[4096], hex[CONFORM_SHA256_HEX];
    unsigned char digest[CONFORM_SHA256_BYTES];
    conform_sha256 s;
    FILE *f;
    size_t got;
    long end;
    *data = NULL;
    *size = 0;
    if (conform_join_path(path, sizeof path, dir, e->name) != 0) {
        snprintf(error, error_size, "the folder name is too long");
        return -1;
    }
    if (e->bytes > CONFORM_MAX_FILE_BYTES) {
        snprintf(error, error_size,
                 "the manifest gives %s %lu bytes, above the limit of %ld bytes for a case file",
                 e->name, e->bytes, CONFORM_MAX_FILE_BYTES);
        return -1;
    }
    f = fopen(path, "rb");
    if (f == NULL) {
        snprintf(error, error_size, "%s is missing", path);
        return -1;
    }
    /* The file's own size first, so a manifest cannot make it allocate what
     * the file does not hold. */
    if (fseek(f, 0, SEEK_END) == 0 && (end = ftell(f)) >= 0 && fseek(f, 0, SEEK_SET) == 0 &&
        (unsigned long)end != e->bytes) {
        fclose(f);
        snprintf(error, error_size, "%s has %s bytes, the manifest says %lu", path,
                 (unsigned long)end > e->bytes ? "more" : "fewer", e->bytes);
        return -1;
    }
    *data = (unsigned char *)malloc(e->bytes + 1);
    if (*data == NULL) {
        fclose(f);
        snprintf(error, error_size, "out of memory for %s", path);
        return -1;
    }
    got = fread(*data, 1, e->bytes + 1, f);
    fclose(f);
    if (got != e->bytes) {
        snprintf(error, error_size, "%s has %s bytes, the manifest says %lu", path,
                 got > e->bytes ? "more" : "fewer", e->bytes);
        return -1;
    }
    *size = got;
    conform_sha256_init(&s);
    conform_sha256_update(&s, *data, got);
    conform_sha256_final(&s, digest);
    conform_sha256_hex(digest, hex);
    if (strcmp(hex, e->sha256) != 0) {
        snprintf(error, error_size, "%s is damaged: its SHA-256 is not the manifest's", path);
        return -1;
    }
    return 0;
}

int case_files_load(const char *dir, const conform_case_entry *c, case_files *files, char *error,
                    size_t error_size) {
    int kind;
    memset(files, 0, sizeof *files);
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind)
        if (load_one(dir, &c->files[kind], &files->data[kind], &files->size[kind], error,
                     error_size) != 0) {
            case_files_free(files);
            return -1;
        }
    if (case_check_records(c, files, error, error_size) != 0) {
        case_files_free(files);
        return -1;
    }
    return 0;
}

void case_files_free(case_files *files) {
    int kind;
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind) {
        free(files->data[kind]);
        files->data[kind] = NULL;
    }
}
