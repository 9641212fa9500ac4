// The reader of the parametric-EQ text that Equalizer APO, AutoEQ
// (ParametricEQ.txt, GraphicEQ.txt) and REW filter exports write:
//
//   Preamp: -6.1 dB
//   Filter 1: ON PK Fc 1000 Hz Gain -3.0 dB Q 1.41
//   Channel: L
//   Include: speakers.txt
//   GraphicEQ: 20 -1.5; 25 -1.2; ...
//
// Files as users have them: a UTF-8 byte-order mark (Notepad), CRLF line
// ends, REW's runs of blanks and ',' decimal marks, Include relative to the
// including file. Filters keep their cookbook definition; the record values
// are fitted to it (convert.hpp); GraphicEQ curves are fitted with bands.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <map>

#include "checks.hpp"
#include "text_pieces.hpp"
#include "import_filter.hpp"
#include "peq_settings/convert.hpp"
#include "peq_settings/settings.hpp"
#include "peq_settings/target.hpp"

namespace peq_settings {

namespace {

using detail::Token;
using detail::tokens;
using detail::trim;
using detail::upper;

// Indices from 0, while the numbers a Channel line accepts count from 1. SUB and LFE are two names
// for one channel.
const std::map<std::string, int> channel_names = {
    {"L", 0},  {"R", 1},  {"C", 2},  {"SUB", 3}, {"LFE", 3},
    {"RL", 4}, {"RR", 5}, {"SL", 6}, {"SR", 7},
};

// Equalizer APO commands the equalizer cannot realise.
const char *const other_commands[] = {
    "COPY",  "DELAY", "CONVOLUTION",        "EVAL",   "IF",  "ELSEIF",   "ELSE",
    "ENDIF", "STAGE", "LOUDNESSCORRECTION", "AUTOEQ", "VST", "VSTPLUGIN"};

// Counts the files open at once, the outermost included.
constexpr int max_include_depth = 16;
// Include fans out: a file included several times is read each time. The
// included files and their lines are bounded in all, so that a small tree
// that includes itself over and over cannot take minutes and gigabytes.
constexpr int max_included_files = 256;
constexpr size_t max_included_lines = 100000;

// A channel's processing: filters and target curves in file order.
struct Item {
    Band band;
    // Set for a GraphicEQ line, whose band then holds only its location; empty for a filter.
    std::optional<TargetCurve> curve;
};

// Keeps the trailing slash so that a name can be appended: "eq/main.txt" gives "eq/", and
// "main.txt" gives "".
std::string directory_of(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads one file and its includes into a Result. parse hands each line to line(), which picks a
// handler by the word before the colon; filters and curves go through add_item into items, and
// finish turns them into groups once everything is read. Includes recurse into parse on the same
// object, so items, counts and the channel selection are shared by the whole tree.
struct Parser {
    Result &r;
    std::vector<std::string> files;  // the Include stack, outermost first
    // Resolved paths of the files in `files`, pushed and popped together with it; include looks
    // here for a cycle.
    std::vector<std::string> canonical;
    int line_no = 0;
    std::vector<Item> items;
    // Indices into items rather than copies, so channels that got the same lines hold equal lists,
    // which finish compares.
    std::array<std::vector<size_t>, PEQ_MAX_CHANNELS> per_channel;
    std::array<size_t, PEQ_MAX_CHANNELS> filters_on{};  // filter items of each channel
    int included_files = 0;
    size_t included_lines = 0;
    bool include_bound_reported = false;
    std::array<bool, PEQ_MAX_CHANNELS> reported_full{};
    std::array<bool, PEQ_MAX_CHANNELS> selected;
    // Set by the first Channel line. While it is false every channel has received the same items.
    bool sections = false;
    bool preamp_seen = false;
    bool settings_seen = false;  // a Filter, Preamp or GraphicEQ line
    size_t lines_ignored = 0;

    explicit Parser(Result &res) : r(res) { selected.fill(true); }

    // files must not be empty, so read_import pushes the outer file before parsing; each location
    // made by at() depends on it.
    const std::string &file() const { return files.back(); }
    Location at(int column) const { return Location{file(), line_no, column, {}}; }
    void error(int column, std::string msg) { r.errors.push_back({at(column), std::move(msg)}); }
    void warn(int column, std::string msg) { r.warnings.push_back({at(column), std::move(msg)}); }

    void preamp(const std::vector<Token> &t, int head_column) {
        double db;
        if (t.empty() || !detail::parse_number(t[0].text, db)) {
            error(t.empty() ? head_column : t[0].column,
                  "Preamp needs a gain in dB, as in \"Preamp: -6.1 dB\"");
            return;
        }
        // No return here: the gain was readable and is still added, next to the recorded error.
        if (t.size() > 1 && upper(t[1].text) != "DB")
            error(t[1].column, "expected \"dB\" after the preamp gain");
        if (preamp_seen)
            warn(t[0].column,
                 "a second Preamp line adds to the first: the master gain is their sum");
        // "Channel: all" leaves no false entry and so does not warn.
        if (sections && std::count(selected.begin(), selected.end(), false) > 0)
            warn(t[0].column,
                 "Preamp inside a Channel section applies to every channel: the master gain is one "
                 "for the whole stream");
        preamp_seen = true;
        // Lines of -6.1 and -2 dB give -8.1 dB. The location kept is that of the last one.
        r.settings.master_gain_db += db;
        r.settings.master_gain_where = at(t[0].column);
    }

    void channel(const std::vector<Token> &t, int head_column) {
        sections = true;
        auto &named = r.settings.channels_named;
        // The highest channel named so far, counted from 1: SR (index 7) makes it 8. "all" names
        // none in particular and does not raise it.
        named = std::max(named, 1);
        // Built apart from `selected`, so a Channel line replaces the earlier selection instead of
        // adding to it. An empty line returns early and leaves the earlier one in force.
        std::array<bool, PEQ_MAX_CHANNELS> sel{};
        if (t.empty()) {
            error(head_column,
                  "Channel needs channel names or numbers (L R C SUB RL RR SL SR, 1 to 8, or all)");
            return;
        }
        for (const auto &tok : t) {
            const std::string u = upper(tok.text);
            double n;
            if (u == "ALL") {
                sel.fill(true);
            } else if (auto it = channel_names.find(u); it != channel_names.end()) {
                sel[static_cast<size_t>(it->second)] = true;
                named = std::max(named, it->second + 1);
            } else if (detail::parse_number(tok.text, n) && n >= 1 && n <= PEQ_MAX_CHANNELS &&
                       n == static_cast<int>(n)) {
                // The range test came before the cast to int, which keeps the cast defined for
                // huge numbers, and the comparison after it refuses "1.5". "2" selects index 1.
                sel[static_cast<size_t>(n) - 1] = true;
                named = std::max(named, static_cast<int>(n));
            } else {
                error(tok.column, "unknown channel \"" + tok.text +
                                      "\"; accepted L R C SUB RL RR SL SR, 1 to 8, or all (the "
                                      "equalizer runs at most 8 channels)");
            }
        }
        selected = sel;
    }

    void add_item(Item item, int column) {
        items.push_back(std::move(item));
        // Curves do not count towards the band limit, since they are fitted with bands later.
        const bool filter = !items.back().curve;
        for (size_t c = 0; c < PEQ_MAX_CHANNELS; ++c) {
            if (!selected[c]) continue;
            per_channel[c].push_back(items.size() - 1);
            if (filter) ++filters_on[c];
            // First true at the eleventh filter of a channel; reported_full keeps the ones after
            // it from repeating the error.
            if (filter && filters_on[c] > PEQ_MAX_BANDS && !reported_full[c]) {
                reported_full[c] = true;
                error(column,
                      "more than 10 filters" +
                          (sections ? " for channel " + std::to_string(c + 1) : std::string()) +
                          ": a channel runs exactly one group of at most 10 bands; remove or merge "
                          "filters");
                if (!sections) {  // one group for every channel: said once
                    reported_full.fill(true);
                    break;
                }
            }
        }
    }

    void filter(const std::vector<Token> &t, int head_column) {
        Item item;
        const auto outcome = detail::read_filter(
            t, head_column, [&](int c) { return at(c); }, item.band, r.errors, r.warnings, r.notes);
        // Skipped and failed lines add no item. A failed one has already put its errors into r.
        if (outcome == detail::FilterLine::band)
            add_item(std::move(item), t.size() > 1 ? t[1].column : head_column);
    }

    void graphic_eq(const std::string &text, size_t colon, int head_column) {
        Item item;
        // parse_graphic_eq reports its own errors; on false the line is dropped without an item.
        TargetCurve curve;
        if (!parse_graphic_eq(std::string_view(text).substr(colon + 1), at(head_column), curve,
                              r.errors))
            return;
        item.curve = curve;
        // group_of takes a group's location from its first item, so a curve needs one as well.
        item.band.where = at(head_column);
        add_item(std::move(item), head_column);
    }

    void include(const std::string &name, int column) {
        if (name.empty()) return error(column, "Include needs a file name");
        // Relative to the directory of the including file, not to the working directory: "b.txt"
        // named in "eq/a.txt" is "eq/b.txt".
        const std::string path = name[0] == '/' ? name : directory_of(file()) + name;
        // realpath resolves links and "..", so one file reached by two spellings has one key. It
        // returns null for a file that does not exist; the path itself is then the key, and the
        // read below reports the problem.
        char *real = ::realpath(path.c_str(), nullptr);
        const std::string key = real ? real : path;
        std::free(real);
        // Only files still open are compared, so a file included twice in a row is no cycle and is
        // read twice.
        if (std::find(canonical.begin(), canonical.end(), key) != canonical.end()) {
            std::string chain;
            for (const auto &f : files) chain += f + " includes ";
            return error(column, "Include cycle: " + chain + path + " again");
        }
        if (static_cast<int>(files.size()) >= max_include_depth)
            return error(column, "Include nested more than " + std::to_string(max_include_depth) +
                                     " files deep");
        // Once a total has been exceeded, further includes are dropped without a word, so the
        // error appears once.
        if (include_bound_reported) return;
        if (included_files >= max_included_files) {
            include_bound_reported = true;
            return error(column, "Include: more than " + std::to_string(max_included_files) +
                                     " files included in all (a file included again counts again); "
                                     "the rest is not read: include each file once");
        }
        std::string text;
        if (auto problem = read_settings_text(path, text))
            return error(column, "Include: " + problem->message);
        // The last line may lack a newline, hence the 1; text that does end with one counts a line
        // more than it has.
        const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        // Tested before parsing, so a file that would pass the bound is left out whole and not
        // read in part.
        if (included_lines + lines > max_included_lines) {
            include_bound_reported = true;
            return error(
                column, "Include: more than " + std::to_string(max_included_lines) +
                            " included lines in all (a file included again counts again); " + path +
                            " and the rest are not read: include each file once");
        }
        ++included_files;
        included_lines += lines;
        // The nested parse overwrites line_no, so without the restore the including file's later
        // messages would carry the wrong line.
        const int saved_line = line_no;
        files.push_back(path);
        canonical.push_back(key);
        parse(text);
        files.pop_back();
        canonical.pop_back();
        line_no = saved_line;
    }

    void line(std::string_view raw) {
        std::string text(raw);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        // Cutting from the end, like the removal of the carriage return, leaves the columns of
        // what remains unchanged. A '#' inside a file name cuts it too.
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        const std::string trimmed = trim(text);
        if (trimmed.empty()) return;
        // Searched in text, not in trimmed, so that the tokens' columns match the line as written.
        const size_t colon = text.find(':');
        // Empty when there is no colon. None of the keywords below match an empty head, so
        // handlers that use colon + 1 can rely on a colon.
        const std::string head =
            colon == std::string::npos ? std::string() : upper(trim(text.substr(0, colon)));
        const int head_column = static_cast<int>(text.find_first_not_of(" \t")) + 1;
        const auto rest =
            colon == std::string::npos ? std::vector<Token>{} : tokens(text, colon + 1);

        if (head == "PREAMP") {
            settings_seen = true;
            return preamp(rest, head_column);
        }
        if (head == "CHANNEL") return channel(rest, head_column);
        if (head.rfind("FILTER", 0) == 0) {
            const std::string num = trim(head.substr(6));
            // all_of holds for an empty range, so "Filter:" without a number is accepted like
            // "Filter 12:". "Filters:" leaves "S" and falls through.
            if (std::all_of(num.begin(), num.end(),
                            [](unsigned char c) { return std::isdigit(c); })) {
                settings_seen = true;
                return filter(rest, head_column);
            }
        }
        if (head == "GRAPHICEQ") {
            settings_seen = true;
            return graphic_eq(text, colon, head_column);
        }
        // Takes the whole rest of the line instead of tokens, so a file name may contain blanks.
        if (head == "INCLUDE") return include(trim(text.substr(colon + 1)), head_column);
        if (head == "DEVICE") {
            r.notes.push_back(
                {at(head_column),
                 "Device line ignored: the settings apply to the stream they are given"});
            return;
        }
        // REW writes a header before its filters.
        const std::string u = upper(trimmed);
        for (const char *p : {"FILTER SETTINGS FILE", "ROOM EQ",
                              "DATED:", "NOTES:", "EQUALISER:", "EQUALIZER:", "AVERAGE"})
            if (u.rfind(p, 0) == 0) return;
        // These get an error where other unknown lines get a warning, because leaving such a
        // command out would change the sound.
        for (const char *p : other_commands)
            if (head == p)
                return error(head_column,
                             "the Equalizer APO command " + trim(text.substr(0, colon)) +
                                 " cannot be realised: the equalizer reads Preamp, Filter, "
                                 "GraphicEQ, Channel, Include and Device lines");
        // read_import quotes this count when the file turns out to hold no settings.
        ++lines_ignored;
        warn(head_column,
             "line ignored: not a Preamp, Filter, GraphicEQ, Channel, Include or Device line");
    }

    void parse(std::string_view text) {
        detail::for_each_piece(detail::without_bom(text), '\n',
                               [&](std::string_view piece, int number) {
                                   line_no = number;
                                   line(piece);
                                   return true;
                               });
    }

    // The group a channel's items make: bands, or a target with filters.
    Group group_of(const std::vector<size_t> &list) const {
        // Can add to r.errors although the method is const, because r is a reference.
        Group g;
        g.where = Location{files.front(), 1, 1, {}};
        std::vector<const TargetCurve *> curves;
        for (size_t k : list)
            if (items[k].curve) curves.push_back(&*items[k].curve);
        if (curves.empty()) {
            // The bound drops the filters beyond the limit, which add_item has already reported.
            for (size_t k = 0; k < list.size() && k < PEQ_MAX_BANDS; ++k)
                g.bands.push_back(items[list[k]].band);
            return g;
        }
        // At least one curve was found, so the list is not empty and front() is valid.
        g.where = items[list.front()].band.where;
        TargetCurve sum;
        if (sum_curves(curves, g.where, sum, r.errors)) g.target = sum;
        // The cookbook value is set for every filter item, because read_filter fills it in before
        // it returns FilterLine::band.
        for (size_t k : list)
            if (!items[k].curve) g.target_filters.push_back(*items[k].band.cookbook);
        return g;
    }

    void finish() {
        auto &s = r.settings;
        if (!sections) {
            // Without a Channel line all channels hold the same list, so the first stands for all
            // and channel_group stays untouched.
            Group g = group_of(per_channel[0]);
            g.name = "all channels";
            s.groups.push_back(g);
        } else {
            // Channels with the same items share one group.
            std::vector<std::vector<size_t>> lists;
            // A filter for L and another for R give the lists {0}, {1} and {}, and so the groups
            // "channel 1", "channel 2" and "channel 3, 4, 5, 6, 7, 8", with channel_group 0, 1, 2,
            // 2, 2, 2, 2, 2.
            for (size_t c = 0; c < PEQ_MAX_CHANNELS; ++c) {
                // Compares item numbers, not values: two equal filters written on separate lines
                // for separate channels make two groups.
                auto it = std::find(lists.begin(), lists.end(), per_channel[c]);
                int index;
                if (it == lists.end()) {
                    lists.push_back(per_channel[c]);
                    index = static_cast<int>(lists.size()) - 1;
                    s.groups.push_back(group_of(per_channel[c]));
                } else {
                    index = static_cast<int>(it - lists.begin());
                }
                s.channel_group.push_back(index);
                auto &name = s.groups[static_cast<size_t>(index)].name;
                name += (name.empty() ? "channel " : ", ") + std::to_string(c + 1);
            }
        }
        // Reached, for example, when every filter is OFF or the file holds a Preamp alone.
        if (items.empty() && settings_seen && r.errors.empty())
            r.warnings.push_back(
                {Location{files.front(), 0, 0, {}}, "no active filter in the file"});
        if (preamp_seen)
            detail::check_master_gain(s.master_gain_db, s.master_gain_where, r.errors, r.notes,
                                      true);
    }
};

}  // namespace

Result read_import(std::string_view text, const std::string &file, int rate,
                   std::optional<double> max_error_db) {
    Result r;
    r.settings.source = file;
    r.settings.master_gain_is_preamp = true;
    r.settings.max_error_db = max_error_db;
    // Starts from a fresh Result, so warnings gathered about ignored lines are dropped in favour
    // of one reason.
    auto nothing = [&](const std::string &why) {
        Result none;
        none.settings.source = file;
        none.errors.push_back({Location{}, "no equalizer settings in " + file + ": " + why});
        return none;
    };
    // Audio, images and other binary files: nothing to read line by line.
    if (text.find('\0') != std::string_view::npos) return nothing("it is not a text file");
    Parser p(r);
    p.files.push_back(file);
    char *real = ::realpath(file.c_str(), nullptr);
    // Puts the outer file on the stack too, so an included file that names it again is caught as a
    // cycle.
    p.canonical.push_back(real ? real : file);
    std::free(real);
    p.parse(text);
    p.line_no = 0;
    // With errors present those are returned instead, since a failed Include may be why no
    // settings were seen.
    if (!p.settings_seen && r.errors.empty())
        return nothing("not a single Filter, Preamp or GraphicEQ line (" +
                       std::to_string(p.lines_ignored) + " line" +
                       (p.lines_ignored == 1 ? "" : "s") + " of other text)");
    p.finish();
    // The bands that were read are fitted even when other lines have
    // errors, so that one pass reports every problem of the file.
    append(r, convert_sources(r.settings, rate));
    return r;
}

}  // namespace peq_settings
