#include "arguments.hpp"

#include "stream.hpp"

namespace peq_python {

SettingsRequest settings_request(const py::object &settings, const py::object &master_gain,
                                 bool zero_phase, const py::object &max_updates,
                                 const py::object &filter_channels, const py::object &max_error,
                                 const std::string &kind) {
    SettingsRequest q;
    if (kind != "" && kind != "config" && kind != "import")
        throw BadValue(
            "kind '" + kind +
            "': give \"config\" or \"import\" (or nothing: by the file's name and content)");
    q.kind_hint = kind;
    if (settings.is_none()) {
        q.kind = SettingsRequest::Kind::none;
    } else if (py::isinstance<py::bool_>(settings)) {
        throw BadValue(
            "settings: give a scene number (1 to 22), a config dict, or a file's path or text, not "
            "a bool");
    } else if (py::isinstance<py::int_>(settings)) {
        q.kind = SettingsRequest::Kind::scene;
        const long long n = settings.cast<long long>();
        q.scene = n < 0 || n > 1000 ? -1 : static_cast<int>(n);
    } else if (py::isinstance<py::dict>(settings)) {
        q.kind = SettingsRequest::Kind::config_text;
        q.text = py::module_::import("json").attr("dumps")(settings).cast<std::string>();
    } else if (py::isinstance<py::str>(settings) || py::hasattr(settings, "__fspath__")) {
        q.kind = SettingsRequest::Kind::file_or_text;
        q.text = py::module_::import("os").attr("fsdecode")(settings).cast<std::string>();
    } else {
        throw BadValue(
            "settings: give a scene number (1 to 22), a config dict, or a file's path or text, "
            "not " +
            py::str(py::type::of(settings).attr("__name__")).cast<std::string>());
    }
    if (!master_gain.is_none()) q.master_gain_db = master_gain.cast<double>();
    if (!max_error.is_none()) q.max_error_db = max_error.cast<double>();
    q.zero_phase = zero_phase;
    if (!max_updates.is_none()) q.max_updates = max_updates.cast<long long>();
    if (!filter_channels.is_none()) {
        if (py::isinstance<py::str>(filter_channels)) {
            q.channels = filter_channels.cast<std::string>();
        } else {
            std::string list;
            for (const auto &c : filter_channels)
                list += (list.empty() ? "" : ",") + py::str(c).cast<std::string>();
            q.channels = list;
        }
    }
    return q;
}

void warn_all(const std::vector<std::string> &warnings) {
    if (warnings.empty()) return;
    const py::object warn = py::module_::import("warnings").attr("warn");
    for (const auto &w : warnings) warn(w, py::handle(PyExc_UserWarning), 2);
}

}  // namespace peq_python
