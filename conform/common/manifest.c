#include "manifest.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#define LINE_MAX_BYTES 1024
#define CASES_MAX 100000

typedef struct reader {
    FILE *f;
    long line_number;
    char line[LINE_MAX_BYTES];
    char *error;
    size_t error_size;
} reader;

static int fail(reader *r, const char *what) {
    snprintf(r->error, r->error_size, "manifest line %ld: %s", r->line_number, what);
    return -1;
}

/* The next line without its end-of-line characters; -1 at the end. */
static int next_line(reader *r) {
    size_t n;
    if (fgets(r->line, sizeof r->line, r->f) == NULL) return -1;
    ++r->line_number;
    n = strlen(r->line);
    while (n > 0 && (r->line[n - 1] == '\n' || r->line[n - 1] == '\r')) r->line[--n] = '\0';
    return 0;
}

/* "KEY rest": the rest after one blank, copied into out; -1 when the line
 * has another key. */
static int keyed_rest(reader *r, const char *key, char *out, size_t size) {
    const size_t k = strlen(key);
    if (strncmp(r->line, key, k) != 0 || r->line[k] != ' ') return -1;
    if (strlen(r->line + k + 1) >= size) return -1;
    strcpy(out, r->line + k + 1);
    return 0;
}

int conform_valid_case_name(const char *name) {
    size_t i, n = strlen(name);
    if (n == 0 || n >= CONFORM_NAME_MAX) return 0;
    for (i = 0; i < n; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return 0;
    }
    return 1;
}

static int valid_hex(const char *s) {
    int i;
    for (i = 0; i < 2 * CONFORM_SHA256_BYTES; ++i)
        if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return 0;
    return s[i] == '\0';
}

/* A count in decimal digits, nothing else; a value above `most` is read as
 * `most`, so that the case's checks report it against their limits. */
static int parse_count(const char *text, unsigned long most, unsigned long *value) {
    unsigned long v = 0;
    const char *p = text;
    if (*p == '\0') return -1;
    for (; *p != '\0'; ++p) {
        unsigned long digit;
        if (*p < '0' || *p > '9') return -1;
        digit = (unsigned long)(*p - '0');
        v = v > (most - digit) / 10 ? most : 10 * v + digit;
    }
    *value = v;
    return 0;
}

static int read_file_line(reader *r, conform_case_entry *c, int kind) {
    conform_file_entry *e = &c->files[kind];
    char name[CONFORM_NAME_MAX + 16], size[80], sha[80], expected[CONFORM_NAME_MAX + 16];
    unsigned long bytes;
    if (next_line(r) != 0) return fail(r, "the set ends inside a case");
    if (sscanf(r->line, "file %79s %79s %79s", name, size, sha) != 3 ||
        parse_count(size, ULONG_MAX, &bytes) != 0)
        return fail(r, "expected 'file NAME BYTES SHA256'");
    sprintf(expected, "%s%s", c->name, conform_file_suffix(kind));
    if (strcmp(name, expected) != 0) return fail(r, "file name does not follow the case name");
    if (!valid_hex(sha)) return fail(r, "not a SHA-256 in lower-case hex");
    strcpy(e->name, name);
    e->bytes = bytes;
    strcpy(e->sha256, sha);
    return 0;
}

static int read_case(reader *r, conform_case_entry *c) {
    char name[CONFORM_NAME_MAX + 16], count[80];
    unsigned long frames;
    int kind;
    if (next_line(r) != 0) return fail(r, "the set ends before all its cases");
    if (sscanf(r->line, "case %79s %79s", name, count) != 2 ||
        parse_count(count, LONG_MAX, &frames) != 0 || frames < 1)
        return fail(r, "expected 'case NAME FRAMES'");
    if (!conform_valid_case_name(name)) return fail(r, "case names are a-z, 0-9 and _");
    strcpy(c->name, name);
    c->frames = (long)frames;
    if (next_line(r) != 0 || keyed_rest(r, "about", c->about, sizeof c->about) != 0)
        return fail(r, "expected 'about TEXT'");
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind)
        if (read_file_line(r, c, kind) != 0) return -1;
    return 0;
}

static int read_head(reader *r, conform_manifest *m) {
    char text[80];
    unsigned long count, format;
    if (next_line(r) != 0 || sscanf(r->line, CONFORM_MAGIC " %79s", text) != 1 ||
        parse_count(text, INT_MAX, &format) != 0)
        return fail(r, "not a conformance set (no '" CONFORM_MAGIC "' line)");
    m->format = (int)format;
    if (m->format != CONFORM_FORMAT_VERSION)
        return fail(r, "a set of another format version; make it again with this kit");
    if (next_line(r) != 0 || keyed_rest(r, "set", m->set, sizeof m->set) != 0)
        return fail(r, "expected 'set NAME'");
    if (next_line(r) != 0 ||
        keyed_rest(r, "version-text", m->version_text, sizeof m->version_text) != 0)
        return fail(r, "expected 'version-text TEXT'");
    if (next_line(r) != 0 || sscanf(r->line, "cases %79s", text) != 1 ||
        parse_count(text, CASES_MAX + 1, &count) != 0 || count < 1 || count > CASES_MAX)
        return fail(r, "expected 'cases N' with N from 1 to 100000");
    m->case_count = (int)count;
    return 0;
}

int conform_join_path(char *out, size_t size, const char *dir, const char *name) {
    const int n = snprintf(out, size, "%s/%s", dir, name);
    return n < 0 || (size_t)n >= size ? -1 : 0;
}

int conform_manifest_read(const char *dir, conform_manifest *m, char *error, size_t error_size) {
    reader r;
    char path[4096];
    int i, capacity = 0, status = 0;
    memset(m, 0, sizeof *m);
    r.line_number = 0;
    r.error = error;
    r.error_size = error_size;
    if (conform_join_path(path, sizeof path, dir, CONFORM_MANIFEST) != 0) {
        snprintf(error, error_size, "the folder name is too long");
        return -1;
    }
    r.f = fopen(path, "r");
    if (r.f == NULL) {
        snprintf(error, error_size, "cannot open %s: is this the folder `peq vectors` wrote?",
                 path);
        return -1;
    }
    if (read_head(&r, m) != 0) status = -1;
    /* Grown as cases are read: the count on the head line is not yet proof. */
    for (i = 0; status == 0 && i < m->case_count; ++i) {
        if (i == capacity) {
            conform_case_entry *grown;
            capacity = capacity == 0 ? 64 : 2 * capacity;
            grown = (conform_case_entry *)realloc(m->cases, (size_t)capacity * sizeof *m->cases);
            if (grown == NULL) {
                status = fail(&r, "out of memory");
                break;
            }
            m->cases = grown;
        }
        memset(&m->cases[i], 0, sizeof m->cases[i]);
        status = read_case(&r, &m->cases[i]);
    }
    if (status == 0 && (next_line(&r) != 0 || strcmp(r.line, "end") != 0))
        status = fail(&r, "expected 'end': the manifest is cut short or has extra cases");
    fclose(r.f);
    if (status != 0) conform_manifest_free(m);
    return status;
}

void conform_manifest_free(conform_manifest *m) {
    free(m->cases);
    m->cases = NULL;
    m->case_count = 0;
}

int conform_manifest_write_head(FILE *f, const char *set, const char *version_text,
                                int case_count) {
    return fprintf(f, "%s %d\nset %s\nversion-text %s\ncases %d\n", CONFORM_MAGIC,
                   CONFORM_FORMAT_VERSION, set, version_text, case_count) < 0
               ? -1
               : 0;
}

int conform_manifest_write_case(FILE *f, const conform_case_entry *c) {
    int kind;
    if (fprintf(f, "case %s %ld\nabout %s\n", c->name, c->frames, c->about) < 0) return -1;
    for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind)
        if (fprintf(f, "file %s %lu %s\n", c->files[kind].name, c->files[kind].bytes,
                    c->files[kind].sha256) < 0)
            return -1;
    return 0;
}

int conform_manifest_write_end(FILE *f) {
    return fprintf(f, "end\n") < 0 ? -1 : 0;
}
