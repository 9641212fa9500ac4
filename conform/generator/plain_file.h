/* A file of a set created where a name in the set folder may be taken: never
 * through a symbolic link or into another file, whoever planted it there. */
#ifndef PEQ_CONFORM_PLAIN_FILE_H
#define PEQ_CONFORM_PLAIN_FILE_H

#include <stdio.h>

/* PATH created anew and opened for writing, as fopen(PATH, "wb") would. A
 * plain file already there (left by an earlier run) is unlinked first, so a
 * second name of it elsewhere keeps its content; anything else there (a
 * symbolic link, a folder) fails with EEXIST and is left as it is. */
FILE *conform_create_plain(const char *path);

#endif
