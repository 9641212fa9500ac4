// Response plots drawn with cairo: magnitude (dB) and phase (degrees) over
// a log-frequency axis from 10 Hz to half the sampling rate, with axes,
// grid, legend and the master gain noted.
#pragma once

#include <string>

#include "response_math.hpp"

namespace peq_tool {

inline constexpr int plot_width = 1200;
inline constexpr int plot_height = 800;

enum class PlotFormat { svg, png };

// Writes the plot through a safe output; Failure when cairo cannot.
void write_plot(const ResponseSet &set, const std::string &path, PlotFormat format);
// By the file's extension (.svg, else PNG).
PlotFormat plot_format_for(const std::string &path);

// The same data as CSV (freq_hz, then per group designed/words/measured
// dB and degrees, and the source file's dB for imports); "-" writes to
// stdout.
void write_csv(const ResponseSet &set, const std::string &path);

}  // namespace peq_tool
