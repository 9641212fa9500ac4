// Walking settings text: its lines, or the points of a GraphicEQ line.
#pragma once

#include <string_view>

namespace peq_settings::detail {

// The text without a UTF-8 byte order mark (Windows editors write one).
inline std::string_view without_bom(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return text;
}

// Calls fn(piece, number) for each piece of `text` between `separator`s,
// numbered from 1, while fn returns true; a text ending in a separator has
// an empty last piece.
template <typename Fn>
void for_each_piece(std::string_view text, char separator, Fn fn) {
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (!fn(text.substr(start, end - start), ++number)) return;
        start = end + 1;
    }
}

}  // namespace peq_settings::detail
