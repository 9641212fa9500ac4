// CamillaDSP YAML read with yaml-cpp (the host builds): the nodes yaml-cpp
// gives become the reader's document, with their lines and columns.
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/yaml.h>

#include <set>
#include <string>

#include "document.hpp"

namespace peq_settings {

namespace {

using detail::DocNode;

struct Builder {
    detail::DocBudget budget;
    const char *problem = nullptr;
    const DocNode *problem_at = nullptr;

    // False once the document is beyond the bounds (problem says how).
    bool build(const YAML::Node &n, DocNode &out, int depth) {
        if (!budget.take(depth, problem)) return false;
        const YAML::Mark m = n.Mark();
        if (!m.is_null()) {
            out.line = m.line + 1;
            out.column = m.column + 1;
        }
        switch (n.Type()) {
            case YAML::NodeType::Scalar:
                out.kind = DocNode::Kind::scalar;
                out.text = n.Scalar();
                return true;
            case YAML::NodeType::Sequence:
                out.kind = DocNode::Kind::list;
                out.items.resize(n.size());
                for (size_t i = 0; i < n.size(); ++i)
                    if (!build(n[i], out.items[i], depth + 1)) return false;
                return true;
            case YAML::NodeType::Map: {
                out.kind = DocNode::Kind::map;
                std::set<std::string> seen;
                for (const auto &kv : n) {
                    out.keys.emplace_back();
                    out.values.emplace_back();
                    if (!build(kv.first, out.keys.back(), depth + 1) ||
                        !build(kv.second, out.values.back(), depth + 1))
                        return false;
                    // yaml-cpp keeps both and finds the first; a reader must not
                    // pick one (a filter given twice ran twice). As js-yaml says it:
                    if (out.keys.back().is_scalar() && !seen.insert(out.keys.back().text).second) {
                        problem = "duplicated mapping key";
                        problem_at = &out.keys.back();
                        return false;
                    }
                }
                return true;
            }
            case YAML::NodeType::Null:
                out.kind = DocNode::Kind::null;
                return true;
            case YAML::NodeType::Undefined:
                break;
        }
        out = DocNode{};
        return true;
    }
};

}  // namespace

Result read_camilladsp(std::string_view text, const std::string &file, int rate,
                       std::optional<double> max_error_db) {
    DocNode root;
    Builder builder;
    try {
        const YAML::Node doc = YAML::Load(std::string(text));
        if (!builder.build(doc, root, 0)) {
            const DocNode none;
            const DocNode &at = builder.problem_at ? *builder.problem_at : none;
            return detail::camilla_parse_failure(file, at.line, at.column, builder.problem,
                                                 max_error_db);
        }
    } catch (const YAML::Exception &e) {
        // yaml-cpp stops nesting at a fixed depth with the message "bad file".
        const bool deep = dynamic_cast<const YAML::DeepRecursion *>(&e) != nullptr;
        return detail::camilla_parse_failure(file, e.mark.is_null() ? 0 : e.mark.line + 1,
                                             e.mark.is_null() ? 0 : e.mark.column + 1,
                                             deep ? detail::too_deep_message : e.msg, max_error_db);
    }
    return detail::read_camilla_document(root, file, rate, max_error_db);
}

}  // namespace peq_settings
