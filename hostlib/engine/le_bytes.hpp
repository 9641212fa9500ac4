// Little-endian header fields appended to a byte string: the WAV headers
// the tool writes for streams, and those of the tuning page's facade.
#pragma once

#include <cstdint>
#include <string>

namespace peq_tool {

inline void put16(std::string &s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

}  // namespace peq_tool
