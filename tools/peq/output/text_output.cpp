#include "text_output.hpp"

#include <iostream>
#include <unistd.h>

#include "errors.hpp"
#include "safe_output.hpp"

namespace peq_tool {

void write_text_output(const std::string &path, const std::string &text) {
    if (path == "-") {
        std::cout << text << std::flush;
        if (!std::cout) throw Failure("cannot write to stdout");
        return;
    }
    SafeOutput out(path);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(out.fd(), text.data() + done, text.size() - done);
        if (n <= 0) throw Failure(path + ": write error");
        done += static_cast<size_t>(n);
    }
    out.commit();
}

}  // namespace peq_tool
