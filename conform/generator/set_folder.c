#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <sys/stat.h>
#endif
#include "set_folder.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "common/manifest.h"

#if defined(_WIN32)
int conform_prepare_folder(const char *dir, char *error, size_t error_size) {
    (void)dir;
    (void)error;
    (void)error_size;
    return CONFORM_FOLDER_READY; /* the folder must exist; nothing is checked */
}
#else

/* 1 when the folder has entries besides . and .., 0 when empty, -1 when it
 * cannot be read. The first symbolic link among them goes into link (empty
 * when there is none): a set is plain files, and a link planted among them
 * would have the generator write wherever it points. */
static int scan_entries(const char *dir, char *link, size_t link_size) {
    struct dirent *e;
    struct stat st;
    char path[4096];
    int found = 0;
    DIR *d = opendir(dir);
    if (d == NULL) return -1;
    link[0] = '\0';
    while ((e = readdir(d)) != NULL) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        found = 1;
        if (conform_join_path(path, sizeof path, dir, e->d_name) == 0 && lstat(path, &st) == 0 &&
            S_ISLNK(st.st_mode)) {
            snprintf(link, link_size, "%s", path);
            break;
        }
    }
    closedir(d);
    return found;
}

static int remove_old_set(const char *dir, char *error, size_t error_size) {
    conform_manifest old;
    char path[4096];
    int i, kind;
    if (conform_manifest_read(dir, &old, error, error_size) != 0) return -1;
    for (i = 0; i < old.case_count; ++i)
        for (kind = 0; kind < CONFORM_FILE_KINDS; ++kind)
            if (conform_join_path(path, sizeof path, dir, old.cases[i].files[kind].name) == 0)
                remove(path);
    conform_manifest_free(&old);
    if (conform_join_path(path, sizeof path, dir, CONFORM_SUMS) == 0) remove(path);
    return 0;
}

int conform_prepare_folder(const char *dir, char *error, size_t error_size) {
    char manifest[4096], link[4096];
    struct stat st;
    int entries;
    if (mkdir(dir, 0777) == 0) return CONFORM_FOLDER_READY;
    if (errno != EEXIST || stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
        snprintf(error, error_size, "cannot create the folder %s: %s", dir,
                 errno == EEXIST ? "a file of that name is in the way" : strerror(errno));
        return CONFORM_FOLDER_FAILED;
    }
    entries = scan_entries(dir, link, sizeof link);
    if (entries < 0) {
        snprintf(error, error_size, "cannot read the folder %s: %s", dir, strerror(errno));
        return CONFORM_FOLDER_FAILED;
    }
    if (entries == 0) return CONFORM_FOLDER_READY;
    if (link[0] != '\0') {
        snprintf(error, error_size,
                 "%s is a symbolic link; a set folder holds plain files only: remove the link or "
                 "choose another folder (nothing was written)",
                 link);
        return CONFORM_FOLDER_NOT_A_SET;
    }
    if (conform_join_path(manifest, sizeof manifest, dir, CONFORM_MANIFEST) != 0 ||
        stat(manifest, &st) != 0) {
        snprintf(error, error_size,
                 "%s holds files but no conformance set; choose an empty or a new folder (nothing "
                 "was written)",
                 dir);
        return CONFORM_FOLDER_NOT_A_SET;
    }
    if (remove_old_set(dir, error, error_size) != 0) {
        snprintf(error, error_size,
                 "%s holds a manifest.txt that is not a readable set; choose an empty or a new "
                 "folder (nothing was written)",
                 dir);
        return CONFORM_FOLDER_NOT_A_SET;
    }
    return CONFORM_FOLDER_READY;
}
#endif
