// Questions about the nodes of a parsed configuration (document.hpp).
#include "document.hpp"

#include <cmath>
#include <ios>
#include <sstream>

namespace peq_settings::detail {

const DocNode &DocNode::operator[](std::string_view key) const {
    static const DocNode missing;
    if (!is_map()) return missing;
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i].is_scalar() && keys[i].text == key) return values[i];
    return missing;
}

Location doc_location(const DocNode &n, const std::string &file) {
    return n.line > 0 ? Location{file, n.line, n.column, {}} : Location{file, 0, 0, {}};
}

std::string doc_text(const DocNode &n) {
    return n.is_scalar() ? n.text : std::string();
}

namespace {

// The whole text as a T, read by a stream that takes the base from the
// prefix; trailing white space allowed, leading not.
template <typename T>
std::optional<T> stream_read(const DocNode &n) {
    if (!n.is_scalar()) return std::nullopt;
    std::istringstream in(n.text);
    in.unsetf(std::ios::dec);
    T value{};
    if ((in >> std::noskipws >> value) && (in >> std::ws).eof()) return value;
    return std::nullopt;
}

}  // namespace

std::optional<double> doc_double(const DocNode &n) {
    const auto v = stream_read<double>(n);
    if (v && std::isfinite(*v)) return v;
    return std::nullopt;
}

std::optional<int> doc_int(const DocNode &n) {
    return stream_read<int>(n);
}

}  // namespace peq_settings::detail
