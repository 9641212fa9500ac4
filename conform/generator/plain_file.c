#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include "plain_file.h"

#include <errno.h>

#if defined(_WIN32)
FILE *conform_create_plain(const char *path) {
    return fopen(path, "wb");
}
#else

static int create_exclusive(const char *path) {
    return open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

FILE *conform_create_plain(const char *path) {
    struct stat st;
    FILE *f;
    int fd = create_exclusive(path);
    if (fd < 0 && errno == EEXIST && lstat(path, &st) == 0 && S_ISREG(st.st_mode) &&
        unlink(path) == 0)
        fd = create_exclusive(path);
    if (fd < 0) return NULL;
    f = fdopen(fd, "wb");
    if (f == NULL) close(fd);
    return f;
}
#endif
