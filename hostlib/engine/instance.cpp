/*
 * Holds the memory block of one library instance and turns a status other than PEQ_OK into a
 * Failure. The constructor sizes and allocates the block, then restart() initialises it; prime()
 * and frame() run on that block through the shared desc_.
 */
#include "instance.hpp"

#include <cmath>
#include <string>

#include "errors.hpp"
#include "peq_settings/settings.hpp"

namespace peq_tool {

Instance::Instance() {
    // A negative size must stop here, as the cast to size_t below would make it huge.
    if (peq_query_ppp_mem(&desc_) != PEQ_OK || desc_.block_size <= 0)
        throw Failure("the library refused the memory query");
    // Rounds up to whole units: with 16-byte units, 100 bytes give 115 / 16 = 7 units, or 112
    // bytes.
    const size_t words = (static_cast<size_t>(desc_.block_size) + sizeof(std::max_align_t) - 1) /
                         sizeof(std::max_align_t);
    block_.reset(new std::max_align_t[words]);
    // Set before restart(), which hands the library nothing but desc_.
    desc_.block_base = block_.get();
    restart();
}

void Instance::restart() {
    if (peq_ppp_init(&desc_) != PEQ_OK)
        throw Failure("the library refused to initialise its instance");
}

namespace {

[[noreturn]] void rejected(int32_t rc, const peq_frame_params &params) {
    throw Failure("the library rejected a frame (status " + std::to_string(rc) + ": " +
                  std::to_string(params.channel_count) + " channels, frame length " +
                  std::to_string(params.frame_len) + (params.zero_phase ? ", zero-phase" : "") +
                  ")");
}

}  // namespace

void Instance::frame(const peq_frame_params &params, peq_frame_info &info) {
    const int32_t rc = peq_ppp_frame(&desc_, &params, &info);
    if (rc != PEQ_OK) rejected(rc, params);
}

peq_host_priming Instance::prime(const peq_frame_params &params, const void *silence, void *scratch,
                                 peq_frame_info &info) {
    const peq_host_priming r =
        peq_host_prime(&desc_, &params, silence, scratch, &info, PEQ_HOST_PRIMING_LIMIT);
    // The status travels inside the result, so a caller that gets one back knows priming
    // succeeded.
    if (r.status != PEQ_OK) rejected(r.status, params);
    return r;
}

int32_t master_gain_factor(int32_t record_master_gain) {
    return CONVERTDB2DCTABLE[peq_settings::master_gain_table_index(record_master_gain)];
}

double master_gain_applied_db(int32_t record_master_gain) {
    return peq_settings::master_gain_applied_db(record_master_gain);
}

}  // namespace peq_tool
