/*
 * peq_conform [--quiet] DIR [CASE ...]: replays a conformance set (written
 * by `peq vectors DIR` or peq_vectors) through the library this program is
 * linked with, and prints PASS or FAIL per case, with the first difference
 * of a failing case in plain words. Exit status 0 only when every case
 * passes; 1 when one fails or the set is damaged; 2 for a usage error or a
 * folder that holds no set.
 */
#include <stdio.h>
#include <string.h>

#include "common/manifest.h"
#include "common/case_files.h"
#include "crash_watch.h"
#include "replay.h"

static int usage(FILE *to) {
    fprintf(to,
            "usage: peq_conform [--quiet] DIR [CASE ...]\n"
            "  replays the conformance set in DIR (from `peq vectors DIR`) through this build of\n"
            "  the library; CASE names run only those cases; --quiet prints failures only\n");
    return to == stdout ? 0 : 2;
}

static int selected(const char *name, char **names, int count) {
    int i;
    if (count == 0) return 1;
    for (i = 0; i < count; ++i)
        if (strcmp(names[i], name) == 0) return 1;
    return 0;
}

/* Every name asked for must be in the set. */
static int check_names(const conform_manifest *m, char **names, int count) {
    int i, j, found;
    for (i = 0; i < count; ++i) {
        for (found = 0, j = 0; j < m->case_count && !found; ++j)
            found = strcmp(m->cases[j].name, names[i]) == 0;
        if (!found) {
            fprintf(stderr, "peq_conform: the set has no case '%s'\n", names[i]);
            return -1;
        }
    }
    return 0;
}

static int run_case(const char *dir, const conform_case_entry *c, int quiet) {
    case_files files;
    difference d;
    char error[600];
    int result;
    if (case_files_load(dir, c, &files, error, sizeof error) != 0) {
        printf("FAIL %s: the set is damaged: %s (make it again with `peq vectors`)\n", c->name,
               error);
        return 1;
    }
    crash_watch_case(c->name);
    result = replay_case(c, &files, &d);
    crash_watch_case(NULL);
    case_files_free(&files);
    if (result < 0) {
        printf("FAIL %s: out of memory\n", c->name);
        return 1;
    }
    if (result > 0) {
        difference_print(stdout, c->name, c->about, &d);
        return 1;
    }
    if (!quiet) printf("PASS %s\n", c->name);
    return 0;
}

int main(int argc, char **argv) {
    conform_manifest m;
    const char *dir = NULL;
    char **names = NULL, error[600];
    int quiet = 0, name_count = 0, i, run = 0, failed = 0, version_failed = 0;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quiet") == 0) {
            quiet = 1;
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            return usage(stdout);
        } else if (argv[i][0] == '-') {
            return usage(stderr);
        } else if (dir == NULL) {
            dir = argv[i];
            names = argv + i + 1;
            name_count = argc - i - 1;
            break;
        }
    }
    if (dir == NULL) return usage(stderr);
    crash_watch_install();
    if (conform_manifest_read(dir, &m, error, sizeof error) != 0) {
        fprintf(stderr, "peq_conform: %s\n", error);
        return 2;
    }
    if (check_names(&m, names, name_count) != 0) {
        conform_manifest_free(&m);
        return 2;
    }
    if (strcmp(PEQPPPVersionInfo(), m.version_text) != 0) {
        printf("FAIL version-text: expected \"%s\", got \"%s\"\n", m.version_text,
               PEQPPPVersionInfo());
        version_failed = 1;
    }
    for (i = 0; i < m.case_count; ++i) {
        if (!selected(m.cases[i].name, names, name_count)) continue;
        ++run;
        failed += run_case(dir, &m.cases[i], quiet);
        fflush(stdout);
    }
    printf("peq_conform: %d of %d cases passed (%s set in %s)%s\n", run - failed, run, m.set, dir,
           failed || version_failed ? "" : "; the library conforms");
    conform_manifest_free(&m);
    return failed || version_failed ? 1 : 0;
}
