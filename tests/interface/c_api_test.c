/* Compiled as C99: the public headers are valid C, and every entry point can
 * be called from C through the shared library. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "peq/peq.h"
#define PEQ_INTERNAL_API
#include "peq/peq_internal.h"

#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return 1;                                                                \
        }                                                                            \
    } while (0)

int main(void) {
    peq_ppp_desc desc;
    peq_frame_params params;
    peq_frame_info info;
    int16_t samples[2 * 64];
    void *block;
    int i;

    CHECK(strlen(PEQPPPVersionInfo()) == 52);
    CHECK(peq_query_ppp_mem(NULL) == PEQ_ERR_BAD_MEM);
    memset(&desc, 0, sizeof desc);
    CHECK(peq_query_ppp_mem(&desc) == PEQ_OK);
    CHECK(desc.block_count == 1);
    CHECK(desc.block_size == (int32_t)sizeof(peq_instance));

    block = malloc((size_t)desc.block_size);
    CHECK(block != NULL);
    desc.block_base = block;
    CHECK(peq_ppp_init(&desc) == PEQ_OK);
    CHECK(desc.instance == block);
    CHECK(PEQ_BLOCK_ALIGN == (sizeof(void *) == 8 ? 8 : 4));
    desc.block_base = (char *)block + 2; /* misaligned: refused, nothing written */
    CHECK(peq_ppp_init(&desc) == PEQ_ERR_BAD_MEM);
    CHECK(desc.instance == block);
    desc.block_base = block;

    memset(&params, 0, sizeof params);
    for (i = 0; i < 2 * 64; ++i) samples[i] = (int16_t)(i * 100);
    params.in_buf = samples;
    params.out_buf = samples;
    params.frame_len = 64;
    params.bits_per_sample = 16;
    params.sample_rate = 48000;
    params.channel_count = 2;
    params.channel_mask = 3;
    params.scene_select = 5;
    params.max_updates = 4;
    CHECK(peq_ppp_frame(&desc, NULL, &info) == PEQ_ERR_BAD_FRAME);
    CHECK(peq_ppp_frame(&desc, &params, &info) == PEQ_OK);
    CHECK(info.info_tag == PEQ_INFO_TAG);
    CHECK(info.total_samples == 128);
    CHECK(scene[4][0] == 10);
    CHECK(CONVERTDB2DCTABLE[40] == 2048);

    free(block);
    printf("c_api_test: every entry point called from C\n");
    return 0;
}
