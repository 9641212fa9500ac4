/*
 * manifest.txt, the index of a set: plain lines a C program reads with fgets
 * and sscanf.
 *
 *   peq-conformance-set 1
 *   set full                          (or quick)
 *   version-text TEXT                 the rest of the line, as PEQPPPVersionInfo returns it
 *   cases N
 *   then N times:
 *   case NAME FRAMES
 *   about TEXT                        what the case exercises, the rest of the line
 *   file NAME.params BYTES SHA256     six lines, in the order of enum conform_file_kind
 *   ...
 *   end
 */
#ifndef PEQ_CONFORM_MANIFEST_H
#define PEQ_CONFORM_MANIFEST_H

#include <stddef.h>
#include <stdio.h>

#include "set_format.h"
#include "sha256.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CONFORM_NAME_MAX 64 /* case names, with the NUL */
#define CONFORM_ABOUT_MAX 256
#define CONFORM_TEXT_MAX 128

typedef struct conform_file_entry {
    char name[CONFORM_NAME_MAX + 8];
    unsigned long bytes;
    char sha256[CONFORM_SHA256_HEX];
} conform_file_entry;

typedef struct conform_case_entry {
    char name[CONFORM_NAME_MAX];
    long frames;
    char about[CONFORM_ABOUT_MAX];
    conform_file_entry files[CONFORM_FILE_KINDS];
} conform_case_entry;

typedef struct conform_manifest {
    int format;
    char set[16];
    char version_text[CONFORM_TEXT_MAX];
    int case_count;
    conform_case_entry *cases; /* malloc'ed; conform_manifest_free releases it */
} conform_manifest;

/* Reads DIR/manifest.txt. Returns 0, or -1 with a message in error. */
int conform_manifest_read(const char *dir, conform_manifest *m, char *error, size_t error_size);
void conform_manifest_free(conform_manifest *m);

/* The writer's side, line by line; each returns 0 or -1 on a write error. */
int conform_manifest_write_head(FILE *f, const char *set, const char *version_text, int case_count);
int conform_manifest_write_case(FILE *f, const conform_case_entry *c);
int conform_manifest_write_end(FILE *f);

/* A case name is 1..63 characters of a-z, 0-9 and '_'. */
int conform_valid_case_name(const char *name);

/* DIR/NAME, or -1 when it does not fit. */
int conform_join_path(char *out, size_t size, const char *dir, const char *name);

#ifdef __cplusplus
}
#endif

#endif
