#include "warnings.hpp"

#include <atomic>
#include <iostream>

namespace peq_tool {

namespace {
std::atomic<bool> silenced{false};
}

void silence_warnings() {
    silenced = true;
}
bool warnings_silenced() {
    return silenced;
}

void warn(const std::string &text) {
    if (!silenced) std::cerr << "warning: " << text << "\n";
}

void note(const std::string &text) {
    if (!silenced) std::cerr << "note: " << text << "\n";
}

}  // namespace peq_tool
