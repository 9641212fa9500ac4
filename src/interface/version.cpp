// The version text a host may read at any time.
#include "peq/peq.h"

namespace {
constexpr char kVersion[] = "PEQPPP_ARM11_01.08.01  build on Jul  7 2016 16:09:46";
static_assert(sizeof(kVersion) == 53, "the version text is 52 characters");
}  // namespace

extern "C" const char *PEQPPPVersionInfo(void) {
    return kVersion;
}
