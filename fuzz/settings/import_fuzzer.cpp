// Fuzz target of the Equalizer APO / AutoEQ / REW text reader (--import)
// with its Include lines. The input is up to four files separated by NUL
// bytes: main.txt, then a.txt, b.txt and c.txt beside it, which main.txt
// and each other may include; a file the input does not give is absent.
// Inputs with a GraphicEQ line are left out: its fit of ten bands takes
// seconds under the sanitizers (peq_target_fuzzer reads such lines).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view all(reinterpret_cast<const char *>(data), size);
    const std::string_view word = "graphiceq";
    if (std::search(all.begin(), all.end(), word.begin(), word.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }) != all.end())
        return 0;
    const char *names[] = {"main.txt", "a.txt", "b.txt", "c.txt"};
    std::string_view main_text;
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string path = peq::fuzz::scratch_dir() + names[i];
        if (start > all.size()) {
            std::remove(path.c_str());
            continue;
        }
        size_t end = i == 3 ? std::string_view::npos : all.find('\0', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view part = all.substr(start, end - start);
        if (i == 0) main_text = part;
        peq::fuzz::put_file(names[i], part);
        start = end + 1;
    }
    const auto r =
        peq_settings::read_import(main_text, peq::fuzz::scratch_dir() + "main.txt", 44100);
    if (r.ok())
        peq::fuzz::check_accepted(r.settings);
    else
        peq::fuzz::require(!r.errors.front().message.empty(), "an error without a message");
    return 0;
}
