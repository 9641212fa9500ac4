/*
 * The folder a set is written into: created when missing; written into when
 * it is empty or holds an earlier set, whose files are removed first; never
 * when it holds anything else, or a symbolic link.
 */
#ifndef PEQ_CONFORM_SET_FOLDER_H
#define PEQ_CONFORM_SET_FOLDER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define CONFORM_FOLDER_READY 0
#define CONFORM_FOLDER_FAILED -1    /* cannot be created or cleared */
#define CONFORM_FOLDER_NOT_A_SET -2 /* holds other files: nothing was written */

int conform_prepare_folder(const char *dir, char *error, size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
