/* Links against an installed peq and runs one frame. */
#include <stdio.h>
#include <stdlib.h>

#include <peq/peq.h>

int main(void) {
    peq_ppp_desc desc = {0};
    peq_frame_params p = {0};
    peq_frame_info info;
    int16_t samples[16] = {0};
    if (peq_query_ppp_mem(&desc) != PEQ_OK) return 1;
    desc.block_base = malloc((size_t)desc.block_size);
    if (desc.block_base == NULL || peq_ppp_init(&desc) != PEQ_OK) return 1;
    p.in_buf = samples;
    p.out_buf = samples;
    p.frame_len = 8;
    p.bits_per_sample = 16;
    p.sample_rate = 48000;
    p.channel_count = 2;
    p.scene_select = 1;
    if (peq_ppp_frame(&desc, &p, &info) != PEQ_OK || info.info_tag != PEQ_INFO_TAG) return 1;
    free(desc.block_base);
    puts(PEQPPPVersionInfo());
    return 0;
}
