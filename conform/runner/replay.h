/* Replays one case frame by frame through the library's entry points, as
 * its host records say, and stops at the first difference in status,
 * output, report or (for a refused frame) instance. */
#ifndef PEQ_CONFORM_REPLAY_H
#define PEQ_CONFORM_REPLAY_H

#include "common/manifest.h"
#include "common/case_files.h"
#include "difference.h"

/* 0 when every frame matches, 1 with the first difference in d, -1 when
 * memory ran out. */
int replay_case(const conform_case_entry *c, const case_files *files, difference *d);

#endif
