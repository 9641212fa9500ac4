// Zero-phase mode filters blocks of two frames backward and forward: a band
// whose impulse response outlasts a frame is cut off at the block edges, so
// what a listener gets differs from the designed curve and carries
// distortion (spurs around low sines). The advice names such bands and the
// frame length that holds their response.
#pragma once

#include <string>
#include <vector>

#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"
#include "peq_settings/settings.hpp"

namespace peq_tool {

// Samples a band's impulse response takes to decay by 60 dB: the tail falls
// as r^n for the largest pole radius r of the coefficient words at this
// rate. A band of 0 dB is the identity and does not ring.
long long ring_length(const peq_band &band, int rate);

// The warning for these settings at this rate and frame length, or "" when
// every band decays within a frame (or zero-phase mode is off). Scenes run
// at half their gains in zero-phase mode, as the library does.
std::string zero_phase_advice(const peq_settings::Settings &settings, int rate, int frame_len);

}  // namespace peq_tool
