/* The cases of a set, by subject; each writes its cases in a fixed order. */
#ifndef PEQ_CONFORM_CATALOGUE_H
#define PEQ_CONFORM_CATALOGUE_H

#include "case_writer.h"

void cases_scenes(case_writer *w);  /* every preset scene */
void cases_custom(case_writer *w);  /* custom groups, maps, saturation, degenerate bands */
void cases_layouts(case_writer *w); /* widths, layouts, 1..8 channels, in place, masks, volumes */
void cases_lengths(case_writer *w); /* real-time frame lengths, re-initialisation */
void cases_sweeps(case_writer *w);  /* regeneration sweeps, scene switches, band edits */
void cases_rates_gains(case_writer *w); /* sampling rates, master gains */
void cases_zero_phase(case_writer *w);  /* entry, exit, re-entry, lengths up to 1024 */
void cases_stimuli(case_writer *w);     /* impulses, squares, DC, silence, noise, extremes */
void cases_limits(case_writer *w);      /* frames the entry point refuses */
void cases_random(case_writer *w);      /* random changes from frame to frame; long streams */

/* All of them, in set order. */
void catalogue_write(case_writer *w);

#endif
