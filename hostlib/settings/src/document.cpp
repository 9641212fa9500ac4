// Questions about the nodes of a parsed configuration (document.hpp).
#include "document.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale>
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

// The grammar of C++ streams (libstdc++'s, checked by the tests) written
// out, so that every standard library reads a file's numbers alike:
// libc++ (the WebAssembly build) would take hexadecimal floats too.
bool digit(char c, int base) {
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    return c >= '0' && c < static_cast<char>('0' + base);
}

size_t digits(std::string_view s, size_t at, int base) {
    size_t n = 0;
    while (at + n < s.size() && digit(s[at + n], base)) ++n;
    return n;
}

// Only white space from `at` on: the text after a number may have it.
bool blank_from(std::string_view s, size_t at) {
    for (; at < s.size(); ++at)
        if (!std::isspace(static_cast<unsigned char>(s[at]))) return false;
    return true;
}

size_t sign(std::string_view s) {
    return !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
}

}  // namespace

std::optional<double> doc_double(const DocNode &n) {
    if (!n.is_scalar()) return std::nullopt;
    const std::string_view s = n.text;
    size_t at = sign(s);
    const size_t whole = digits(s, at, 10);
    at += whole;
    size_t fraction = 0;
    if (at < s.size() && s[at] == '.') {
        fraction = digits(s, at + 1, 10);
        at += 1 + fraction;
    }
    if (whole + fraction == 0) return std::nullopt;
    if (at < s.size() && (s[at] == 'e' || s[at] == 'E')) {
        const size_t e = at + 1 + sign(s.substr(at + 1));
        const size_t exponent = digits(s, e, 10);
        if (exponent == 0) return std::nullopt;
        at = e + exponent;
    }
    if (!blank_from(s, at)) return std::nullopt;
    // The text checked, the conversion is the standard library's, correctly
    // rounded and in no locale's style; beyond the range of a double it fails.
    std::istringstream in{std::string(s.substr(0, at))};
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v) || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int> doc_int(const DocNode &n) {
    if (!n.is_scalar()) return std::nullopt;
    const std::string_view s = n.text;
    size_t at = sign(s);
    int base = 10;
    if (s.substr(at, 2) == "0x" || s.substr(at, 2) == "0X") {
        base = 16;
        at += 2;
    } else if (s.substr(at, 1) == "0") {
        base = 8;  // the leading 0 is one of its digits
    }
    const size_t count = digits(s, at, base);
    if (count == 0 && base != 8) return std::nullopt;
    at += count;
    if (!blank_from(s, at)) return std::nullopt;
    errno = 0;
    const long long v = std::strtoll(std::string(s.substr(0, at)).c_str(), nullptr, 0);
    if (errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace peq_settings::detail
