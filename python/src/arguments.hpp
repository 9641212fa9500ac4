// What the Python calls share: the settings argument and its overrides,
// warnings, and the arrays' checks.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "settings_arg.hpp"

namespace peq_python {

namespace py = pybind11;

// scene number, config dict, or a file's path or an import's text (str or
// os.PathLike), with the overrides of the tool's command line.
SettingsRequest settings_request(const py::object &settings, const py::object &master_gain,
                                 bool zero_phase, const py::object &max_updates,
                                 const py::object &filter_channels, const py::object &max_error,
                                 const std::string &kind);

// Each as a UserWarning at the caller's line.
void warn_all(const std::vector<std::string> &warnings);

// The keyword arguments of the settings, for the functions' signatures.
#define PEQ_SETTINGS_KWARGS                                                       \
    py::arg("master_gain") = py::none(), py::arg("zero_phase") = false,           \
    py::arg("max_updates") = py::none(), py::arg("filter_channels") = py::none(), \
    py::arg("max_error") = py::none(), py::arg("kind") = ""

inline constexpr const char *settings_doc = R"(
settings: a scene number (1 to 22); a config as a dict (the JSON config's
    keys); a path (str or os.PathLike) to a JSON config, an Equalizer APO /
    AutoEQ / REW text or a CamillaDSP YAML file; or such a file's text.
    Imports and cookbook configs are fitted at the stream's rate.
master_gain: the record's master gain in dB (the tool's --master-gain;
    for an import it replaces the file's preamp).
zero_phase: zero-phase block filtering (--zero-phase).
max_updates: band designs per frame during a sweep, -1 or 1 to 80.
filter_channels: the channels filtered, from 1: "1,2", "1-4", "all", or a
    list of numbers; the others get the master gain only (--channels).
max_error: the largest error in dB accepted where a shape is fitted
    (--max-error).
kind: "config" or "import" to read a file so whatever its name.
Problems raise ValueError with the tool's messages; warnings are issued
as UserWarning.)";

}  // namespace peq_python
