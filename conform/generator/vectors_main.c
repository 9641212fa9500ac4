/*
 * peq_vectors DIR [--quick]: writes the conformance set of this build of the
 * library into DIR, a new or empty folder or one holding an earlier set.
 * `peq vectors` is the same generator behind the tool's command line.
 * Exit status 0 when written, 1 on a failure, 2 for a usage error or a
 * folder that holds other files.
 */
#include <stdio.h>
#include <string.h>

#include "generate.h"
#include "set_folder.h"

static int usage(FILE *to) {
    fprintf(to,
            "usage: peq_vectors DIR [--quick]\n"
            "  writes the conformance set (manifest.txt, SHA256SUMS and the case files) into DIR;\n"
            "  --quick writes the small set (under 5 MB) instead of the full one (under 50 MB)\n");
    return to == stdout ? 0 : 2;
}

int main(int argc, char **argv) {
    const char *dir = NULL;
    int quick = 0, i;
    char error[600];
    conform_set_summary summary;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--quick") == 0)
            quick = 1;
        else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
            return usage(stdout);
        else if (argv[i][0] == '-' || dir != NULL)
            return usage(stderr);
        else
            dir = argv[i];
    }
    if (dir == NULL) return usage(stderr);
    switch (conform_prepare_folder(dir, error, sizeof error)) {
        case CONFORM_FOLDER_READY:
            break;
        case CONFORM_FOLDER_NOT_A_SET:
            fprintf(stderr, "peq_vectors: %s\n", error);
            return 2;
        default:
            fprintf(stderr, "peq_vectors: %s\n", error);
            return 1;
    }
    if (conform_generate_set(dir, quick, &summary, error, sizeof error) != 0) {
        fprintf(stderr, "peq_vectors: %s\n", error);
        return 1;
    }
    printf("%s set: %d cases, %ld frames, %.1f MB in %s\n", quick ? "quick" : "full", summary.cases,
           summary.frames, (double)summary.bytes / 1e6, dir);
    return 0;
}
