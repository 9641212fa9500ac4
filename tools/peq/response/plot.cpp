#include "plot.hpp"

#include <algorithm>
#include <cairo-svg.h>
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <iostream>
#include <numbers>
#include <unistd.h>

#include "errors.hpp"
#include "peq_settings/settings.hpp"
#include "safe_output.hpp"

namespace peq_tool {

namespace {

struct Rect {
    double x, y, w, h;
};

struct Rgb {
    double r, g, b;
};

const Rgb palette[] = {{0.12, 0.39, 0.75}, {0.85, 0.33, 0.10}, {0.18, 0.60, 0.25},
                       {0.58, 0.25, 0.68}, {0.80, 0.60, 0.05}, {0.10, 0.62, 0.65},
                       {0.75, 0.20, 0.45}, {0.40, 0.40, 0.40}};

std::string fmt(const char *f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

std::string freq_label(double f) {
    if (f >= 1000) return fmt("%gk", f / 1000);
    return fmt("%g", f);
}

class Axes {
  public:
    Axes(Rect r, double f0, double f1, double y0, double y1)
        : r_(r), lf0_(std::log10(f0)), lf1_(std::log10(f1)), y0_(y0), y1_(y1) {}
    double x(double f) const { return r_.x + (std::log10(f) - lf0_) / (lf1_ - lf0_) * r_.w; }
    double y(double v) const { return r_.y + r_.h - (v - y0_) / (y1_ - y0_) * r_.h; }
    const Rect &rect() const { return r_; }
    double lo() const { return y0_; }
    double hi() const { return y1_; }

  private:
    Rect r_;
    double lf0_, lf1_, y0_, y1_;
};

// Cairo takes UTF-8 only; a label may carry a file name's bytes.
void text(cairo_t *cr, double x, double y, const std::string &raw, double size, double align_x = 0,
          double align_y = 0.5, bool bold = false) {
    const std::string s = peq_settings::printable_utf8(raw);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_move_to(cr, x - e.width * align_x - e.x_bearing,
                  y + e.height * align_y - (e.height + e.y_bearing));
    cairo_show_text(cr, s.c_str());
}

void frame_axes(cairo_t *cr, const Axes &ax, double f0, double f1, double step,
                const std::string &ylabel, bool xlabels) {
    const Rect &r = ax.rect();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1);
    // Grid: decades strong, 2 and 5 lighter; value lines every step.
    for (double dec = 1; dec <= f1 * 10; dec *= 10)
        for (double m : {1.0, 2.0, 5.0}) {
            const double f = dec * m;
            if (f < f0 || f > f1) continue;
            const double gx = ax.x(f);
            cairo_set_source_rgb(cr, m == 1.0 ? 0.78 : 0.88, m == 1.0 ? 0.78 : 0.88,
                                 m == 1.0 ? 0.78 : 0.88);
            cairo_move_to(cr, gx, r.y);
            cairo_line_to(cr, gx, r.y + r.h);
            cairo_stroke(cr);
            if (xlabels) {
                cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
                text(cr, gx, r.y + r.h + 14, freq_label(f), 12, 0.5);
            }
        }
    for (double v = std::ceil(ax.lo() / step) * step; v <= ax.hi() + 1e-9; v += step) {
        const double gy = ax.y(v);
        cairo_set_source_rgb(cr, std::fabs(v) < 1e-9 ? 0.6 : 0.88, std::fabs(v) < 1e-9 ? 0.6 : 0.88,
                             std::fabs(v) < 1e-9 ? 0.6 : 0.88);
        cairo_move_to(cr, r.x, gy);
        cairo_line_to(cr, r.x + r.w, gy);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, r.x - 8, gy, fmt("%g", v), 12, 1.0);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, r.x - 52, r.y + r.h / 2);
    cairo_rotate(cr, -std::numbers::pi / 2);
    text(cr, 0, 0, ylabel, 13, 0.5);
    cairo_restore(cr);
}

enum class Line { designed, words, measured, source };

void style(cairo_t *cr, Rgb c, Line l) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    switch (l) {
        case Line::source:
            // A wide pale band under the library's curves.
            cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.3);
            cairo_set_line_width(cr, 7.0);
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
        case Line::designed:
            cairo_set_line_width(cr, 2.4);
            cairo_set_dash(cr, nullptr, 0, 0);
            break;
        case Line::words: {
            const double d[] = {9, 5};
            cairo_set_line_width(cr, 1.6);
            cairo_set_dash(cr, d, 2, 0);
            break;
        }
        case Line::measured: {
            const double d[] = {2, 3};
            cairo_set_line_width(cr, 1.6);
            cairo_set_dash(cr, d, 2, 0);
            break;
        }
    }
}

void curve(cairo_t *cr, const Axes &ax, const std::vector<double> &f, const std::vector<double> &v,
           bool wrap) {
    const Rect &r = ax.rect();
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_clip(cr);
    for (size_t i = 0; i < f.size() && i < v.size(); ++i) {
        if (std::isnan(v[i])) continue;  // not measured there
        const double vx = ax.x(f[i]), vy = ax.y(v[i]);
        // Phase jumps of a full turn are not drawn as lines across the panel.
        if (i == 0 || std::isnan(v[i - 1]) || (wrap && std::fabs(v[i] - v[i - 1]) > 180))
            cairo_move_to(cr, vx, vy);
        else
            cairo_line_to(cr, vx, vy);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

void draw(cairo_t *cr, const ResponseSet &set) {
    const double W = plot_width, H = plot_height;
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_paint(cr);

    const double nyq = set.rate / 2.0, f0 = 10.0, f1 = nyq;
    double lo = 1e9, hi = -1e9;
    for (const auto &g : set.groups)
        for (const auto *v : {&g.designed_db, &g.words_db, &g.measured_db, &g.source_db})
            for (double d : *v)
                if (!std::isnan(d)) lo = std::min(lo, d), hi = std::max(hi, d);
    if (lo > hi) lo = hi = 0;
    lo = std::max(lo, -60.0);
    hi = std::min(hi, 60.0);
    double ylo = std::floor((lo - 1) / 3) * 3, yhi = std::ceil((hi + 1) / 3) * 3;
    if (yhi - ylo < 12) {
        const double mid = std::round((ylo + yhi) / 2 / 3) * 3;
        ylo = mid - 6, yhi = mid + 6;
    }
    const double ystep = (yhi - ylo) > 36 ? 6 : 3;

    const double left = 90, right = 30, top = 78;
    const Axes mag({left, top, W - left - right, H * 0.56}, f0, f1, ylo, yhi);
    const Axes ph({left, top + H * 0.56 + 36, W - left - right, H - (top + H * 0.56 + 36) - 56}, f0,
                  f1, set.zero_phase ? -90 : -180, set.zero_phase ? 90 : 180);

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    text(cr, left, 24, "peq frequency response: " + set.source, 17, 0, 0.5, true);
    std::string sub = std::to_string(set.rate) + " Hz";
    sub += set.zero_phase ? ", zero-phase (bands run backward and forward)" : ", real time";
    sub += ".  Master gain " + fmt("%+.1f dB", set.master_gain_record / 10.0) + " requested, " +
           fmt("%+.1f dB", set.master_gain_applied_db) +
           " applied by the gain stage (not in the curves)";
    text(cr, left, 48, sub, 12.5);

    frame_axes(cr, mag, f0, f1, ystep, "magnitude (dB)", false);
    frame_axes(cr, ph, f0, f1, set.zero_phase ? 45 : 90, "phase (degrees)", true);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, left + (W - left - right) / 2, H - 18, "frequency (Hz)", 13, 0.5);

    for (size_t i = 0; i < set.groups.size(); ++i) {
        const auto &g = set.groups[i];
        const Rgb c = palette[i % 8];
        if (!g.source_db.empty()) {
            style(cr, c, Line::source);
            curve(cr, mag, set.freqs, g.source_db, false);
        }
        style(cr, c, Line::designed);
        curve(cr, mag, set.freqs, g.designed_db, false);
        style(cr, c, Line::words);
        curve(cr, mag, set.freqs, g.words_db, false);
        style(cr, c, Line::designed);
        cairo_set_line_width(cr, 1.8);
        curve(cr, ph, set.freqs, g.designed_deg, true);
        if (set.measured) {
            style(cr, c, Line::measured);
            curve(cr, mag, set.freqs, g.measured_db, false);
            style(cr, c, Line::measured);
            curve(cr, ph, set.freqs, g.measured_deg, true);
        }
    }

    // Legend: one row per group and curve kind.
    std::vector<std::pair<std::string, std::pair<Rgb, Line>>> rows;
    for (size_t i = 0; i < set.groups.size(); ++i) {
        const Rgb c = palette[i % 8];
        const auto &label = set.groups[i].label;
        if (!set.groups[i].source_db.empty())
            rows.push_back(
                {label + ": as the file defines it (audio EQ cookbook)", {c, Line::source}});
        rows.push_back({label + ": designed (double)", {c, Line::designed}});
        rows.push_back({label + ": coefficient words", {c, Line::words}});
        if (set.measured) rows.push_back({label + ": measured (frame path)", {c, Line::measured}});
    }
    if (rows.empty()) rows.push_back({"no active band: flat", {palette[7], Line::designed}});
    double lw = 0;
    cairo_set_font_size(cr, 12);
    for (const auto &row : rows) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, row.first.c_str(), &e);
        lw = std::max(lw, e.x_advance);
    }
    const double bw = lw + 60, bh = 18.0 * static_cast<double>(rows.size()) + 10;
    const double bx = mag.rect().x + mag.rect().w - bw - 10, by = mag.rect().y + 10;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
    cairo_rectangle(cr, bx, by, bw, bh);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (size_t i = 0; i < rows.size(); ++i) {
        const double ry = by + 14 + 18.0 * static_cast<double>(i);
        style(cr, rows[i].second.first, rows[i].second.second);
        cairo_move_to(cr, bx + 8, ry);
        cairo_line_to(cr, bx + 42, ry);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, bx + 50, ry, rows[i].first, 12);
    }
}

cairo_status_t write_fd(void *closure, const unsigned char *data, unsigned int length) {
    const int fd = *static_cast<int *>(closure);
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n <= 0) return CAIRO_STATUS_WRITE_ERROR;
        data += n;
        length -= static_cast<unsigned int>(n);
    }
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PlotFormat plot_format_for(const std::string &path) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".svg") == 0 ? PlotFormat::svg
                                                                             : PlotFormat::png;
}

void write_plot(const ResponseSet &set, const std::string &path, PlotFormat format) {
    SafeOutput out(path);
    int fd = out.fd();
    cairo_surface_t *surface =
        format == PlotFormat::svg
            ? cairo_svg_surface_create_for_stream(write_fd, &fd, plot_width, plot_height)
            : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, plot_width, plot_height);
    cairo_t *cr = cairo_create(surface);
    draw(cr, set);
    cairo_status_t st = cairo_status(cr);
    cairo_destroy(cr);
    if (format == PlotFormat::png && st == CAIRO_STATUS_SUCCESS)
        st = cairo_surface_write_to_png_stream(surface, write_fd, &fd);
    cairo_surface_finish(surface);
    if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    // Nothing of cairo is alive now: drop its font caches and fontconfig's,
    // which are otherwise left for the process exit (and leak checkers).
    cairo_debug_reset_static_data();
    FcFini();
    if (st != CAIRO_STATUS_SUCCESS)
        throw Failure(path + ": cannot draw the plot: " + cairo_status_to_string(st));
    out.commit();
}

void write_csv(const ResponseSet &set, const std::string &path) {
    std::string s = "freq_hz";
    for (size_t i = 0; i < set.groups.size(); ++i) {
        const std::string g = "group" + std::to_string(i);
        s += "," + g + "_designed_db," + g + "_designed_deg," + g + "_words_db," + g + "_words_deg";
        if (set.measured) s += "," + g + "_measured_db," + g + "_measured_deg";
        if (set.has_source) s += "," + g + "_source_db";
    }
    s += "\n";
    char b[64];
    for (size_t k = 0; k < set.freqs.size(); ++k) {
        std::snprintf(b, sizeof b, "%.4f", set.freqs[k]);
        s += b;
        for (const auto &g : set.groups) {
            for (const auto *v : {&g.designed_db, &g.designed_deg, &g.words_db, &g.words_deg}) {
                std::snprintf(b, sizeof b, ",%.6f", (*v)[k]);
                s += b;
            }
            if (set.measured)
                for (const auto *v : {&g.measured_db, &g.measured_deg}) {
                    if (std::isnan((*v)[k])) {  // not resolved there: an empty cell
                        s += ",";
                        continue;
                    }
                    std::snprintf(b, sizeof b, ",%.6f", (*v)[k]);
                    s += b;
                }
            if (set.has_source) {
                if (g.source_db.empty())
                    s += ",";
                else {
                    std::snprintf(b, sizeof b, ",%.6f", g.source_db[k]);
                    s += b;
                }
            }
        }
        s += "\n";
    }
    if (path == "-") {
        std::cout << s;
        return;
    }
    SafeOutput out(path);
    if (::write(out.fd(), s.data(), s.size()) != static_cast<ssize_t>(s.size()))
        throw Failure(path + ": cannot write");
    out.commit();
}

}  // namespace peq_tool
