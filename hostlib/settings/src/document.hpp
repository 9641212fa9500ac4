// The parsed form of a CamillaDSP configuration the reader works on: scalar
// text, map entries in the file's order, list items, and each node's line
// and column where the parser gives them. yaml-cpp fills it on the host
// (camilla_yaml.cpp); in the WebAssembly build the page's script parses the
// YAML and hands over JSON (camilla_json.cpp). Scalars stay text, as YAML
// has them: the reader parses numbers itself, the same way on both paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "peq_settings/settings.hpp"

namespace peq_settings::detail {

struct DocNode {
    // missing: a key the map does not have (every question about it is "no").
    enum class Kind { missing, null, scalar, map, list } kind = Kind::missing;
    std::string text;                   // a scalar's
    std::vector<DocNode> keys, values;  // a map's entries, in order
    std::vector<DocNode> items;         // a list's
    int line = 0, column = 0;           // from 1; 0 where unknown

    bool defined() const { return kind != Kind::missing; }
    bool is_map() const { return kind == Kind::map; }
    bool is_list() const { return kind == Kind::list; }
    bool is_scalar() const { return kind == Kind::scalar; }
    // The value of the first entry whose key is the scalar `key`; a missing
    // node when there is none or this is no map.
    const DocNode &operator[](std::string_view key) const;
};

// The message after "invalid YAML: " when a document is beyond them.
inline constexpr const char *too_deep_message = "nested too deeply for a configuration";
inline constexpr const char *too_large_message =
    "more nodes than a configuration has (aliases expanded)";

// Counts the nodes a builder makes against max_camilla_document_nodes and
// max_camilla_document_depth (the tree is walked recursively).
struct DocBudget {
    size_t nodes = 0;
    // False (with the message) once the node at `depth` is one too many.
    bool take(int depth, const char *&problem) {
        if (depth > max_camilla_document_depth)
            problem = too_deep_message;
        else if (++nodes > max_camilla_document_nodes)
            problem = too_large_message;
        return problem == nullptr;
    }
};

// The node's line and column in `file`; none for a node without them.
Location doc_location(const DocNode &n, const std::string &file);
// A scalar's text; "" for anything else.
std::string doc_text(const DocNode &n);
// A scalar read whole as a finite decimal number ("3", "-2.5", ".5", "1e3";
// white space may follow, not lead), as yaml-cpp reads one on the host;
// nothing for anything else.
std::optional<double> doc_double(const DocNode &n);
// A scalar read whole as an int: decimal, 0x hexadecimal or 0 octal.
std::optional<int> doc_int(const DocNode &n);

// The configuration read from its document, fitted at `rate`.
Result read_camilla_document(const DocNode &root, const std::string &file, int rate,
                             std::optional<double> max_error_db);
// A text the parser refused: its message where it stopped (line 0: unknown).
Result camilla_parse_failure(const std::string &file, int line, int column,
                             const std::string &message, std::optional<double> max_error_db);

}  // namespace peq_settings::detail
