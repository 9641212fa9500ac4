// The tool's two kinds of error, by exit status: 2 for a command line the
// tool cannot take, 1 for a failure while doing the work.
#pragma once

#include <stdexcept>
#include <string>

namespace peq_tool {

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

}  // namespace peq_tool
