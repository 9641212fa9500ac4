#include "host_call.h"

#include <stddef.h>

#include "set_format.h"

int32_t conform_call_frame(peq_ppp_desc *desc, peq_frame_params *p, peq_frame_info *info, int call,
                           void *in, void *out) {
    peq_ppp_desc no_instance;
    p->in_buf = call == CONFORM_CALL_NO_IN_BUF ? NULL : in;
    p->out_buf = call == CONFORM_CALL_NO_OUT_BUF ? NULL : call == CONFORM_CALL_IN_PLACE ? in : out;
    switch (call) {
        case CONFORM_CALL_NO_PARAMS:
            return peq_ppp_frame(desc, NULL, info);
        case CONFORM_CALL_NO_REPORT:
            return peq_ppp_frame(desc, p, NULL);
        case CONFORM_CALL_NO_DESC:
            return peq_ppp_frame(NULL, p, info);
        case CONFORM_CALL_NO_INSTANCE:
            no_instance = *desc;
            no_instance.instance = NULL;
            return peq_ppp_frame(&no_instance, p, info);
        default:
            return peq_ppp_frame(desc, p, info);
    }
}

const void *conform_output_buffer(int call, const void *in, const void *out) {
    return call == CONFORM_CALL_IN_PLACE ? in : out;
}
