// CamillaDSP YAML parsed elsewhere and handed over as JSON (the WebAssembly
// build, where the page's script parses the YAML): strings are scalars,
// null is null, arrays are lists and objects are maps in the text's order;
// numbers and booleans are taken as the scalar text JSON writes for them.
#include <nlohmann/json.hpp>

#include "document.hpp"

namespace peq_settings {

namespace {

using detail::DocNode;
using Json = nlohmann::ordered_json;

// Checks the wrapper object handed over by the page's script, then copies its document into the
// DocNode tree that read_camilla_document takes. Builder walks the JSON recursively and charges
// each node to one DocBudget, so a Builder serves a single document. When the budget refuses a
// node, false travels up through every level, and the entry point reports the problem without a
// position.
struct Builder {
    detail::DocBudget budget;
    const char *problem = nullptr;

    bool build(const Json &j, DocNode &out, int depth) {
        if (!budget.take(depth, problem)) return false;
        if (j.is_null()) {
            out.kind = DocNode::Kind::null;
        } else if (j.is_array()) {
            out.kind = DocNode::Kind::list;
            // Sized before the recursion, so the reference handed to each child stays valid while
            // it is filled.
            out.items.resize(j.size());
            for (size_t i = 0; i < j.size(); ++i)
                if (!build(j[i], out.items[i], depth + 1)) return false;
        } else if (j.is_object()) {
            out.kind = DocNode::Kind::map;
            for (const auto &[key, value] : j.items()) {
                // A key becomes a node without passing through build, so it is charged here; its
                // value is charged in its own call.
                if (!budget.take(depth + 1, problem)) return false;
                out.keys.emplace_back().kind = DocNode::Kind::scalar;
                out.keys.back().text = key;
                out.values.emplace_back();
                if (!build(value, out.values.back(), depth + 1)) return false;
            }
        } else {
            out.kind = DocNode::Kind::scalar;
            // dump would put quotes around a string, so it serves only numbers and booleans.
            out.text = j.is_string() ? j.get<std::string>() : j.dump();
        }
        return true;
    }
};

int int_or_zero(const Json &j, const char *key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_number_integer() ? it->get<int>() : 0;
}

}  // namespace

Result read_camilladsp_json(std::string_view json, const std::string &file, int rate,
                            std::optional<double> max_error_db) {
    // With exceptions turned off, text that is not JSON gives a discarded value, which is no
    // object and so ends in the "not {"document": ...}" failure.
    const Json j = Json::parse(json, nullptr, false);
    if (j.is_object() && j.contains("error") && j["error"].is_object()) {
        const Json &e = j["error"];
        // Any limit other than "depth" is reported as a document that is too large.
        if (e.contains("limit"))
            return detail::camilla_parse_failure(
                file, 0, 0,
                e["limit"] == "depth" ? detail::too_deep_message : detail::too_large_message,
                max_error_db);
        const auto message = e.find("message");
        return detail::camilla_parse_failure(
            file, int_or_zero(e, "line"), int_or_zero(e, "column"),
            message != e.end() && message->is_string() ? message->get<std::string>() : "failed",
            max_error_db);
    }
    if (!j.is_object() || !j.contains("document"))
        return detail::camilla_parse_failure(
            file, 0, 0, "the parsed document is not {\"document\": ...} JSON", max_error_db);
    DocNode root;
    Builder builder;
    if (!builder.build(j["document"], root, 0))
        return detail::camilla_parse_failure(file, 0, 0, builder.problem, max_error_db);
    return detail::read_camilla_document(root, file, rate, max_error_db);
}

}  // namespace peq_settings
