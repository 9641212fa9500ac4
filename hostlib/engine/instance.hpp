// One library instance in a block owned by the tool, driven through the
// public entry points only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "peq/peq.h"
#include "peq_host.h"

namespace peq_tool {

class Instance {
  public:
    Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // peq_ppp_init again on the same block: a fresh stream.
    void restart();
    // Runs one frame; a rejected frame (status 52) is a Failure.
    void frame(const peq_frame_params &params, peq_frame_info &info);
    // Silent frames of the record's layout until one comes out filtered
    // (peq_host_prime, at most PEQ_HOST_PRIMING_LIMIT); a rejected frame is
    // a Failure.
    peq_host_priming prime(const peq_frame_params &params, const void *silence, void *scratch,
                           peq_frame_info &info);

  private:
    peq_ppp_desc desc_{};
    std::unique_ptr<std::max_align_t[]> block_;
};

// The Q11 factor and the level in dB of the gain stage for a record's
// master gain (clamped, 6 dB lower, 0.5 dB table steps).
int32_t master_gain_factor(int32_t record_master_gain);
double master_gain_applied_db(int32_t record_master_gain);

}  // namespace peq_tool
