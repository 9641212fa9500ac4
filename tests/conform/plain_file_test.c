/* The generator's file creation where the name is already taken: a symbolic
 * link (to a file, or dangling) is refused and left as it was, its target
 * untouched and never created; a plain file is replaced, and a second name
 * of it keeps the old content.
 *   conform_plain_file_test SCRATCH_DIR */
#define _POSIX_C_SOURCE 200809L
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "generator/plain_file.h"

static int failures;

static void expect(int ok, const char *what) {
    if (!ok) {
        printf("FAIL %s\n", what);
        ++failures;
    }
}

static void put(const char *path, const char *text) {
    FILE *f = fopen(path, "w");
    fputs(text, f);
    fclose(f);
}

static int holds(const char *path, const char *text) {
    char got[64] = {0};
    FILE *f = fopen(path, "r");
    if (f == NULL) return 0;
    if (fgets(got, sizeof got, f) == NULL) got[0] = '\0';
    fclose(f);
    return strcmp(got, text) == 0;
}

int main(int argc, char **argv) {
    char victim[4096], link_path[4096], dangling[4096], missing[4096], plain[4096], second[4096],
        target[4096];
    struct stat st;
    FILE *f;
    if (argc != 2) return 2;
    snprintf(victim, sizeof victim, "%s/victim", argv[1]);
    snprintf(link_path, sizeof link_path, "%s/case.params", argv[1]);
    snprintf(dangling, sizeof dangling, "%s/manifest.txt.tmp", argv[1]);
    snprintf(missing, sizeof missing, "%s/not-there", argv[1]);
    snprintf(plain, sizeof plain, "%s/case.host", argv[1]);
    snprintf(second, sizeof second, "%s/second-name", argv[1]);
    put(victim, "keep");
    if (symlink(victim, link_path) != 0 || symlink(missing, dangling) != 0) return 2;

    errno = 0;
    f = conform_create_plain(link_path);
    expect(f == NULL && errno == EEXIST, "a link to a file is refused with EEXIST");
    expect(holds(victim, "keep"), "the link's target keeps its content");
    expect(readlink(link_path, target, sizeof target) == (ssize_t)strlen(victim),
           "the link is left");
    f = conform_create_plain(dangling);
    expect(f == NULL && errno == EEXIST, "a dangling link is refused with EEXIST");
    expect(lstat(missing, &st) != 0, "the dangling link's target is not created");

    put(plain, "old");
    if (link(plain, second) != 0) return 2;
    f = conform_create_plain(plain);
    expect(f != NULL, "a plain file is replaced");
    if (f != NULL) {
        fputs("new", f);
        fclose(f);
    }
    expect(holds(plain, "new"), "the new file holds what was written");
    expect(holds(second, "old"), "the old file's second name keeps its content");
    if (failures == 0) printf("no link is written through\n");
    return failures == 0 ? 0 : 1;
}
