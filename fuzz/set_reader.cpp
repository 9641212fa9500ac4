// The conformance-set reader's fuzz target: an input is a set of one or more
// cases, written into a folder and read as peq_conform and `peq verify` read
// it (manifest, case files, record checks), then replayed through the
// library and cut into the stream a device plays. A set must be refused or
// read; anything a sanitizer reports is a finding.
//
// An input is the manifest's text and then the case files, each after a
// line "--peq-set-file--": the n-th file follows the n-th `file` line of the
// manifest. A size or SHA-256 written as "=" on a file line is filled in
// from that file, so that changed files still pass as trusted and the
// fuzzer reaches the checks behind the sums. scripts/fuzz.sh makes the seeds
// from a generated quick set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "common/case_files.h"
#include "common/manifest.h"
extern "C" {
#include "runner/replay.h"  // C99 headers of the runner, without C++ guards
}
#include "device_stream.hpp"
#include "errors.hpp"

namespace {

constexpr std::string_view separator = "\n--peq-set-file--\n";
constexpr int most_cases = 4;  // read per input: enough for the reader's paths, quick to run

std::string folder;

std::vector<std::string_view> split(std::string_view all) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = all.find(separator);
        parts.push_back(all.substr(0, at));
        if (at == std::string_view::npos) return parts;
        all.remove_prefix(at + separator.size());
    }
}

std::vector<std::string> split_words(const std::string &line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        const size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return words;
}

// A name the harness may write in its folder: no separator, no dot file.
bool plain_name(const std::string &name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

std::string sha256_hex(std::string_view bytes) {
    conform_sha256 s;
    unsigned char digest[CONFORM_SHA256_BYTES];
    char hex[CONFORM_SHA256_HEX];
    conform_sha256_init(&s);
    conform_sha256_update(&s, bytes.data(), bytes.size());
    conform_sha256_final(&s, digest);
    conform_sha256_hex(digest, hex);
    return hex;
}

void write_file(const std::string &name, std::string_view bytes) {
    FILE *f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Writes the set; returns the names written, to remove them afterwards.
std::vector<std::string> write_set(const std::vector<std::string_view> &parts) {
    std::vector<std::string> written;
    std::string manifest, line;
    const std::string_view text = parts[0];
    size_t file_index = 0, at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        line.assign(text.substr(at, end - at));
        at = end + 1;
        std::vector<std::string> words = split_words(line);
        if (words.size() >= 4 && words[0] == "file") {
            const std::string_view bytes =
                ++file_index < parts.size() ? parts[file_index] : std::string_view();
            if (words[2] == "=") words[2] = std::to_string(bytes.size());
            if (words[3] == "=") words[3] = sha256_hex(bytes);
            if (file_index < parts.size() && plain_name(words[1])) {
                write_file(words[1], bytes);
                written.push_back(words[1]);
            }
            line.clear();
            for (const auto &w : words) line += (line.empty() ? "" : " ") + w;
        }
        manifest += line;
        if (end < text.size()) manifest += '\n';
    }
    write_file(CONFORM_MANIFEST, manifest);
    written.push_back(CONFORM_MANIFEST);
    return written;
}

void read_set() {
    conform_manifest m;
    char error[600];
    if (conform_manifest_read(folder.c_str(), &m, error, sizeof error) != 0) return;
    for (int i = 0; i < m.case_count && i < most_cases; ++i) {
        case_files files;
        if (case_files_load(folder.c_str(), &m.cases[i], &files, error, sizeof error) != 0)
            continue;
        difference d;
        (void)replay_case(&m.cases[i], &files, &d);
        case_files_free(&files);
        try {
            (void)peq_tool::load_device_stream(folder, m.cases[i]);
        } catch (const peq_tool::Failure &) {
            std::abort();  // the same files were read and checked a moment ago
        }
    }
    conform_manifest_free(&m);
}

void remove_folder() {
    rmdir(folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Under TMPDIR: a run that ends inside an input (a finding, the time
    // limit) leaves that input's files behind.
    const char *tmp = std::getenv("TMPDIR");
    std::string name =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/peq_set_fuzzer.XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        std::perror("peq_set_fuzzer: mkdtemp");
        std::exit(2);
    }
    folder = name;
    std::atexit(remove_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<std::string_view> parts = split({reinterpret_cast<const char *>(data), size});
    const std::vector<std::string> written = write_set(parts);
    read_set();
    for (const auto &name : written) std::remove((folder + "/" + name).c_str());
    return 0;
}
