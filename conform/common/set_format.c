#include "set_format.h"

const char *conform_file_suffix(int kind) {
    static const char *const suffixes[CONFORM_FILE_KINDS] = {".params", ".host",   ".input",
                                                             ".status", ".output", ".report"};
    return kind >= 0 && kind < CONFORM_FILE_KINDS ? suffixes[kind] : "";
}

const char *conform_call_name(int call) {
    static const char *const names[CONFORM_CALL_KINDS] = {
        "separate buffers",    "in place",         "in_buf null",   "out_buf null",
        "no parameter record", "no report record", "no descriptor", "no instance"};
    return call >= 0 && call < CONFORM_CALL_KINDS ? names[call] : "unknown call";
}
