/* The records of a loaded case checked against each other before any sample
 * is read: the frame count against every record file, each host record
 * against the limits of this kit, each parameter record against the buffers
 * its host record gives, and the sample files against the host records. A
 * set whose SHA-256 sums were made again after a change is trusted by its
 * sums; these checks keep such a set from sending a reader or the library
 * outside the buffers. */
#ifndef PEQ_CONFORM_CASE_CHECK_H
#define PEQ_CONFORM_CASE_CHECK_H

#include <stddef.h>

#include "case_files.h"
#include "manifest.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0, or -1 with the frame, the file and the field in error. */
int case_check_records(const conform_case_entry *c, const case_files *files, char *error,
                       size_t error_size);

#ifdef __cplusplus
}
#endif

#endif
