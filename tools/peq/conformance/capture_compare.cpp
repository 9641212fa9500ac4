/*
 * Compares a device's captured samples with a case's expected output and words the verdict. The
 * expected samples are first shifted to the top of 32 bits, where the capture's samples already
 * sit, so that equality is exact at any case width. If the direct comparison fails, a search looks
 * for one constant offset that explains the difference, and only when none is found are the
 * differing samples described. An offset still does not count as a match. The helpers share a View
 * that refers to both buffers without owning them.
 */
#include "capture_compare.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <sstream>

namespace peq_tool {
namespace {

// Holds references, so both vectors must outlive it. Samples are interleaved, and the frame counts
// are per channel.
struct View {
    const std::vector<int32_t> &expected;  // left-justified
    const std::vector<int32_t> &capture;
    int64_t channels, frames_expected, frames_captured;
    int shift;  // 32 - the case's bits

    int32_t units(int32_t left) const { return left >> shift; }  // arithmetic: the case's value
};

constexpr int64_t window = 16;  // frames of a stretch that anchors an offset

std::string place(const DeviceStream &s, int64_t frame, int64_t channel) {
    // Finds the first library frame that starts after `frame`; the one before it contains the
    // sample. With starts 0, 240 and 480, frame 300 lies in library frame 1 at its sample 60. The
    // starts must be ascending and the first no later than `frame`.
    const auto it = std::upper_bound(s.frame_starts.begin(), s.frame_starts.end(), frame);
    const auto library_frame = std::distance(s.frame_starts.begin(), it) - 1;
    std::ostringstream out;
    out << "sample " << frame << " (library frame " << library_frame << ", its sample "
        << frame - s.frame_starts[static_cast<size_t>(library_frame)] << "), channel " << channel;
    return out.str();
}

// Frames [from, to) of the expected output against the capture shifted by d.
bool equal_shifted(const View &v, int64_t d, int64_t from, int64_t to) {
    // There is no bounds check here: the caller must choose the range so that the shifted index
    // stays inside the capture.
    for (int64_t i = from * v.channels; i < to * v.channels; ++i)
        if (v.capture[static_cast<size_t>(i + d * v.channels)] !=
            v.expected[static_cast<size_t>(i)])
            return false;
    return true;
}

// The first stretch of `window` frames from `from` on that is not constant,
// or -1.
int64_t varying_stretch(const View &v, int64_t from) {
    // A constant stretch such as silence would fit at many offsets and say nothing about the true
    // one, so it cannot serve as an anchor.
    for (int64_t p = from; p + window <= v.frames_expected; ++p) {
        const auto first = v.expected.begin() + p * v.channels;
        if (std::any_of(first, first + window * v.channels, [&](int32_t x) { return x != *first; }))
            return p;
    }
    return -1;
}

// Every d at which the capture holds the stretch at `anchor` and matches the
// whole overlap, over at least half of the expected output; keeps the
// smallest |d| in best.
void try_anchor(const View &v, int64_t anchor, std::optional<int64_t> &best) {
    const auto stretch = v.expected.begin() + anchor * v.channels;
    for (int64_t q = 0; q + window <= v.frames_captured; ++q) {
        const int64_t d = q - anchor;
        // Offset 0 has already failed the direct comparison. Candidates no nearer than the best
        // are dropped before any samples are compared, and on a tie the earlier find stays.
        if (d == 0 || (best && std::llabs(d) >= std::llabs(*best))) continue;
        if (!std::equal(stretch, stretch + window * v.channels, v.capture.begin() + q * v.channels))
            continue;
        // The expected frames that have a counterpart in the capture. With 1000 frames on both
        // sides, d = -100 gives 100 to 1000, which is enough; d = 600 leaves 0 to 400, and 2 * 400
        // < 1000 rejects it.
        const int64_t from = std::max<int64_t>(0, -d),
                      to = std::min(v.frames_expected, v.frames_captured - d);
        if (2 * (to - from) >= v.frames_expected && equal_shifted(v, d, from, to)) best = d;
    }
}

// A constant offset d (capture frame i + d holds expected frame i). The
// anchors are a varying stretch near the start (still in a late capture)
// and one from the middle (also in an early capture).
std::optional<int64_t> find_offset(const View &v) {
    // Under 32 frames a match of one stretch would be too weak a sign of an offset.
    if (v.frames_expected < 2 * window) return std::nullopt;
    std::optional<int64_t> best;
    // Both anchors share `best`, so the second can only replace the first's offset by a smaller
    // one. An anchor of -1 means that no varying stretch was found.
    for (const int64_t anchor : {varying_stretch(v, 0), varying_stretch(v, v.frames_expected / 2)})
        if (anchor >= 0) try_anchor(v, anchor, best);
    return best;
}

}  // namespace

// A match needs equal samples and no missing frames; extra frames at the end are allowed and
// mentioned.
CaptureVerdict compare_capture(const DeviceStream &s, const std::vector<int32_t> &capture,
                               int channels) {
    CaptureVerdict verdict;
    std::ostringstream out;
    // Checked first, because the frame arithmetic below uses one channel count for both sides.
    if (channels != s.channels) {
        out << "the capture has " << channels << " channel(s), the case " << s.channels;
        verdict.text = out.str();
        return verdict;
    }
    const int shift = 32 - s.bits;
    std::vector<int32_t> expected(s.expected.size());
    // The shift is done unsigned so that negative samples are well defined. For a 16-bit case, -2
    // becomes 0xFFFE0000, and units() brings it back to -2.
    std::transform(s.expected.begin(), s.expected.end(), expected.begin(), [&](int32_t x) {
        return static_cast<int32_t>(static_cast<uint32_t>(x) << shift);
    });
    const View v{expected,
                 capture,
                 channels,
                 static_cast<int64_t>(expected.size()) / channels,
                 static_cast<int64_t>(capture.size()) / channels,
                 shift};
    // Counted in samples, not frames, and limited to the shorter side; missing frames are handled
    // separately.
    const int64_t common = std::min(v.frames_expected, v.frames_captured) * channels;

    int64_t differ = 0, first = -1, largest = 0;
    for (int64_t i = 0; i < common; ++i) {
        const auto at = static_cast<size_t>(i);
        if (capture[at] == expected[at]) continue;
        if (first < 0) first = i;
        ++differ;
        // Subtracted in 64 bits, as two 32-bit samples can lie further apart than 32 bits hold. If
        // only bits below the case's width differ, both units are equal and the difference counts
        // as 1, so `largest` is never 0 when samples differ.
        const int64_t d =
            std::llabs(static_cast<int64_t>(v.units(capture[at])) - v.units(expected[at]));
        largest = std::max(largest, d == 0 ? 1 : d);
    }
    const int64_t missing = std::max<int64_t>(0, v.frames_expected - v.frames_captured);
    if (differ == 0 && missing == 0) {
        verdict.matches = true;
        out << "matches (" << v.frames_expected << " samples x " << channels << " channel(s))";
        if (v.frames_captured > v.frames_expected)
            out << "; the capture goes on for " << v.frames_captured - v.frames_expected
                << " samples more";
        verdict.text = out.str();
        return verdict;
    }
    // Tried before the differences are listed, since a shifted capture differs almost everywhere
    // and the offset is the more useful finding.
    if (const auto d = find_offset(v)) {
        out << "the device output is " << std::llabs(*d) << " samples "
            << (*d > 0 ? "late" : "early") << "; with that offset it matches";
        // A late capture may also stop early: with 1000 frames on both sides and d = 100, only 900
        // expected frames are covered and the text reports the last 100 as absent.
        if (*d > 0 && v.frames_captured - *d < v.frames_expected)
            out << " (the capture ends " << v.frames_expected - (v.frames_captured - *d)
                << " samples before the expected output)";
        if (*d < 0) out << " (the capture lacks the first " << -*d << " samples)";
        verdict.text = out.str();
        return verdict;
    }
    if (differ > 0) {
        const auto at = static_cast<size_t>(first);
        // Splits the interleaved index: sample 7 of a stereo capture is frame 3, channel 1.
        out << differ << " of " << common << " samples differ; the first at "
            << place(s, first / channels, first % channels) << ": expected "
            << v.units(expected[at]) << ", got " << v.units(capture[at]);
        // The mask covers the bits below the case's width, the low 16 for a 16-bit case. It
        // explains a report whose expected and actual values look the same.
        if ((capture[at] & ((int32_t{1} << shift) - 1)) != 0 && shift > 0)
            out << " (with lower bits set)";
        out << "; the largest difference is " << largest;
    }
    if (missing > 0) {
        // A capture can both differ and end early; the second finding then goes on its own
        // indented line.
        if (differ > 0) out << "\n  ";
        out << "the capture ends after " << v.frames_captured << " of " << v.frames_expected
            << " samples";
    }
    verdict.text = out.str();
    return verdict;
}

}  // namespace peq_tool
