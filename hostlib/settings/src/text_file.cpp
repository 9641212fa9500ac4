// Reading settings files: small regular files only, so that /dev/zero, a
// FIFO or a directory given by mistake is named as such instead of being
// read without end or reported as bad JSON; and JSON parsing whose number
// overflows and duplicate keys carry a line and column like its syntax
// errors.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include "peq_settings/settings.hpp"

namespace peq_settings {

namespace {

const char *kind_of(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

Diagnostic about(const std::string &path, const std::string &what) {
    return {Location{}, path + " " + what};
}

// Line and column (from 1) of a byte offset.
void position(std::string_view text, size_t byte, int &line, int &column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// Where a string or a comment that starts at t[i] ends (one past it); i
// itself when none starts there.
size_t skip_string_or_comment(std::string_view t, size_t i) {
    if (t[i] == '"') {
        for (++i; i < t.size() && t[i] != '"'; ++i)
            if (t[i] == '\\') ++i;
        return std::min(i + 1, t.size());
    }
    if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '/') {
        while (i < t.size() && t[i] != '\n') ++i;
        return i;
    }
    if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
        const size_t end = t.find("*/", i + 2);
        return end == std::string_view::npos ? t.size() : end + 2;
    }
    return i;
}

// The first number token outside strings and comments whose value is not
// a finite double, as a byte offset; npos when there is none.
size_t overflowing_number(std::string_view t) {
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (const size_t past = skip_string_or_comment(t, i); past != i) {
            i = past;
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            const size_t start = i;
            while (i < t.size() && (std::strchr("+-.eE", t[i]) || (t[i] >= '0' && t[i] <= '9')))
                ++i;
            const std::string token(t.substr(start, i - start));
            if (!std::isfinite(std::strtod(token.c_str(), nullptr))) return start;
        } else {
            ++i;
        }
    }
    return std::string_view::npos;
}

// A key in quotes for a message; the serializer would throw on bytes that
// are no UTF-8, which get U+FFFD instead.
std::string quoted(const std::string &key) {
    return nlohmann::json(key).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A key given twice in one object, with the byte offsets of both.
struct DuplicateKey {
    std::string key;
    size_t first, second;
};

// The first duplicate key of a text that parsed as JSON. Keys compare as
// the parser decodes them ("a" and "\u0061" are one key).
std::optional<DuplicateKey> duplicate_key(std::string_view t) {
    struct Level {
        bool object, key_next;
        std::map<std::string, size_t> keys;
    };
    std::vector<Level> open;
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '"') {
            const size_t start = i;
            i = skip_string_or_comment(t, i);
            if (open.empty() || !open.back().object || !open.back().key_next) continue;
            open.back().key_next = false;
            const std::string_view token = t.substr(start, i - start);
            std::string key(token.substr(1, token.size() >= 2 ? token.size() - 2 : 0));
            if (key.find('\\') != std::string::npos) {
                try {
                    key = nlohmann::json::parse(token).get<std::string>();
                } catch (const nlohmann::json::exception &) {
                    // keep the key as written
                }
            }
            const auto [it, fresh] = open.back().keys.emplace(key, start);
            if (!fresh) return DuplicateKey{key, it->second, start};
        } else if (const size_t past = skip_string_or_comment(t, i); past != i) {
            i = past;
        } else {
            if (c == '{' || c == '[')
                open.push_back({c == '{', c == '{', {}});
            else if ((c == '}' || c == ']') && !open.empty())
                open.pop_back();
            else if (c == ',' && !open.empty() && open.back().object)
                open.back().key_next = true;
            ++i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Diagnostic> read_settings_text(const std::string &path, std::string &text) {
    text.clear();
    // O_NONBLOCK: opening a FIFO without a writer must not hang; it is
    // refused below anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return about(path, std::string("cannot be opened for reading: ") + std::strerror(errno));
    struct stat st {};
    std::optional<Diagnostic> problem;
    if (::fstat(fd, &st) != 0) {
        problem = about(path, std::string("cannot be read: ") + std::strerror(errno));
    } else if (S_ISDIR(st.st_mode)) {
        problem = about(path, "is a directory");
    } else if (!S_ISREG(st.st_mode)) {
        problem = about(path, std::string("is ") + kind_of(st.st_mode) + ", not a settings file");
    } else if (static_cast<unsigned long long>(st.st_size) > max_settings_file_bytes) {
        problem = about(path, "is larger than 1 MiB: not a settings file");
    } else {
        // The file may grow while it is read: never take more than the limit.
        text.resize(max_settings_file_bytes + 1);
        size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                problem = about(path, std::string("cannot be read: ") + std::strerror(errno));
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        text.resize(got);
        if (!problem && got > max_settings_file_bytes)
            problem = about(path, "is larger than 1 MiB: not a settings file");
    }
    ::close(fd);
    if (problem) text.clear();
    return problem;
}

std::optional<Diagnostic> parse_json_text(std::string_view text, const std::string &file,
                                          nlohmann::json &out) {
    Location where{file, 0, 0, {}};
    // The parser takes a NUL byte for the end of the text and would drop
    // everything after it without a word.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        position(text, nul, where.line, where.column);
        return Diagnostic{where, "invalid JSON: a NUL byte; a settings file is text"};
    }
    try {
        out = nlohmann::json::parse(text.begin(), text.end(), nullptr, true,
                                    /*ignore_comments=*/true);
        // The parser keeps the last of two equal keys: a value silently lost.
        const auto twice = duplicate_key(text);
        if (!twice) return std::nullopt;
        int line = 0, column = 0;
        position(text, twice->first, line, column);
        position(text, twice->second, where.line, where.column);
        out = nlohmann::json();
        return Diagnostic{where, "duplicate key " + quoted(twice->key) + ": given before at line " +
                                     std::to_string(line) + ", column " + std::to_string(column) +
                                     " of the same object; give each key once"};
    } catch (const nlohmann::json::parse_error &e) {
        // nlohmann reports the byte after the offending one.
        position(text, e.byte > 0 ? e.byte - 1 : 0, where.line, where.column);
        const size_t at = e.byte > 0 ? e.byte - 1 : 0;
        std::string msg = e.what();
        if (auto p = msg.find("syntax error"); p != std::string::npos) msg = msg.substr(p);
        // NaN and infinities are not JSON numbers; say so plainly.
        for (const char *word : {"NaN", "nan", "Infinity", "-Infinity", "inf", "-inf"}) {
            const size_t len = std::strlen(word);
            for (size_t s = at >= len ? at - len + 1 : 0; s <= at && s < text.size(); ++s)
                if (text.substr(s, len) == word) {
                    position(text, s, where.line, where.column);
                    return Diagnostic{where, "invalid JSON: " + std::string(word) +
                                                 " is not a number; give a finite value"};
                }
        }
        return Diagnostic{where, "invalid JSON: " + msg};
    } catch (const nlohmann::json::out_of_range &) {
        const size_t at = overflowing_number(text);
        if (at != std::string_view::npos) position(text, at, where.line, where.column);
        size_t end = at == std::string_view::npos ? 0 : at;
        while (end < text.size() && std::strchr("+-.eE0123456789", text[end])) ++end;
        const std::string token =
            at == std::string_view::npos ? std::string() : std::string(text.substr(at, end - at));
        return Diagnostic{where,
                          "invalid JSON: the number " + token +
                              " is out of range (beyond about 1.8e308); give a finite value"};
    }
}

std::string printable_utf8(std::string_view t) {
    static const char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(t.size());
    for (size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        if (c < 0x80) {
            out += c < 0x20 || c == 0x7F ? replacement : std::string(1, static_cast<char>(c));
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte
        // (no overlong forms, no surrogates, nothing beyond U+10FFFF).
        size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF)
            n = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            n = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        else if (c >= 0xF0 && c <= 0xF4)
            n = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        bool ok = n > 0 && i + n <= t.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto b = static_cast<unsigned char>(t[i + k]);
            ok = k == 1 ? b >= lo && b <= hi : b >= 0x80 && b <= 0xBF;
        }
        if (ok) {
            out.append(t.substr(i, n));
            i += n;
        } else {
            out += replacement;
            ++i;
        }
    }
    return out;
}

}  // namespace peq_settings
