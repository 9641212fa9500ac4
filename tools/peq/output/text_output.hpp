// Writing a text result to a file given by the user ('-' for stdout), so
// that it appears only when complete.
#pragma once

#include <string>

namespace peq_tool {

void write_text_output(const std::string &path, const std::string &text);

}  // namespace peq_tool
