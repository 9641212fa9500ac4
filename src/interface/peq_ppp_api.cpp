// The host's entry points: memory request, instance set-up, one frame.
#include <cstdint>
#include <cstring>

#include "interface/frame_driver.hpp"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

extern "C" int32_t peq_query_ppp_mem(peq_ppp_desc *desc) {
    if (desc == nullptr) return PEQ_ERR_BAD_MEM;
    desc->block_count = 1;
    desc->block_size = static_cast<int32_t>(sizeof(peq_instance));
    desc->block_kind = 1;
    desc->block_flags = 0;
    desc->block_base = nullptr;
    return PEQ_OK;
}

// The instance holds pointers and 32-bit words; the kernels' multiple-word
// loads and stores (LDM/STM on ARM) fault on a misaligned address.
static_assert(alignof(void *) == sizeof(void *), "PEQ_BLOCK_ALIGN is written with sizeof");
static_assert(alignof(peq_instance) <= PEQ_BLOCK_ALIGN && PEQ_BLOCK_ALIGN >= 4);

extern "C" int32_t peq_ppp_init(peq_ppp_desc *desc) {
    if (desc == nullptr || desc->block_base == nullptr) return PEQ_ERR_BAD_MEM;
    // A block smaller than the instance would be written past its end.
    if (desc->block_size < static_cast<int32_t>(sizeof(peq_instance))) return PEQ_ERR_BAD_MEM;
    if (reinterpret_cast<std::uintptr_t>(desc->block_base) % PEQ_BLOCK_ALIGN != 0)
        return PEQ_ERR_BAD_MEM;
    // Clear whole 32-bit words only: bytes past the last whole word stay.
    const auto words = static_cast<size_t>(desc->block_size / 4);
    std::memset(desc->block_base, 0, words * 4);
    auto *inst = static_cast<peq_instance *>(desc->block_base);
    desc->instance = inst;
    inst->ctrl.desc = desc;
    return PEQ_OK;
}

extern "C" int32_t peq_ppp_frame(peq_ppp_desc *desc, const peq_frame_params *params,
                                 peq_frame_info *info) {
    return peq::interface::checked_frame<peq::interface::ChosenPaths>(desc, params, info);
}
