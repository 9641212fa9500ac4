// Streams into `peq process`: headers written by programs that cannot seek
// (sox to a pipe, data sizes 0 and all ones) are read to the end of the
// stream, in flat memory (the child's peak RSS against that of a regular
// file of the same format), live (output before the input ends), and a
// file whose header leaves the length open is read to its end.
#include "tool_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>

namespace tool_test {
namespace {

// A little-endian field of `bytes` bytes.
void put_le(std::string &s, uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}
void put16(std::string &s, uint32_t v) {
    put_le(s, v, 2);
}
void put32(std::string &s, uint32_t v) {
    put_le(s, v, 4);
}

// A PCM WAV header as a writer to a pipe makes it, byte by byte; `junk`
// chunks of that many bytes each come before the data.
std::string wav_header(int channels, int rate, int bits, uint32_t data_size,
                       std::vector<uint32_t> junk = {}) {
    const uint32_t block = static_cast<uint32_t>(channels * bits / 8);
    std::string h = "RIFF";
    put32(h, 0xFFFFFFFFu);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, static_cast<uint32_t>(channels));
    put32(h, static_cast<uint32_t>(rate));
    put32(h, static_cast<uint32_t>(rate) * block);
    put16(h, block);
    put16(h, static_cast<uint32_t>(bits));
    for (uint32_t j : junk) {
        h += "JUNK";
        put32(h, j);
        h += std::string(j, '\0');
    }
    h += "data";
    put32(h, data_size);
    return h;
}

void write_bytes(const fs::path &p, const std::string &bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// "N frames in" from the tool's summary line.
long long frames_in_summary(const std::string &err) {
    const auto at = err.find(" frames in ");
    if (at == std::string::npos) return -1;
    const auto start = err.rfind(' ', at - 1);
    return std::stoll(err.substr(start + 1, at - start - 1));
}

// The peak RSS in KiB of the largest process of a shell command, measured
// in a child of its own so that earlier commands do not count.
long max_rss_kib(const std::string &command, const fs::path &dir, int *status) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string cmd = "cd '" + dir.string() + "' && (" + command + ") 2>.stderr";
        const int rc = std::system(cmd.c_str());
        rusage ru{};
        getrusage(RUSAGE_CHILDREN, &ru);
        const long values[2] = {ru.ru_maxrss, WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc)};
        if (write(fds[1], values, sizeof values) != sizeof values) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long values[2] = {-1, -1};
    const ssize_t n = read(fds[0], values, sizeof values);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    if (n != sizeof values) return -1;
    *status = static_cast<int>(values[1]);
    return values[0];
}

struct HeaderCase {
    const char *name;
    std::string make;  // shell command writing the stream to stdout
    long long frames;  // in the stream, by construction
};

void PrintTo(const HeaderCase &c, std::ostream *os) {
    *os << c.name;
}

class PipeHeaderTest : public testing::TestWithParam<HeaderCase> {};

// Each writer's header through a pipe: all the frames sent come out.
TEST_P(PipeHeaderTest, ReadsTheWholeStream) {
    const auto &hc = GetParam();
    const fs::path dir = scratch();
    write_bytes(dir / "zero.hdr", wav_header(2, 48000, 16, 0));
    write_bytes(dir / "ones.hdr", wav_header(2, 48000, 16, 0xFFFFFFFFu));
    const ToolRun r = shell("(" + hc.make + ") | " + tool + " process - out.wav --scene 5 -q", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no warning: nothing is missing";
    EXPECT_EQ(read_audio(dir / "out.wav").frames(), hc.frames);
}

const std::string sox_synth = sox + " -n -r 48000 -c 2 -b 16 -t ";
INSTANTIATE_TEST_SUITE_P(
    Tool, PipeHeaderTest,
    testing::Values(
        HeaderCase{"SoxWav", sox_synth + "wav - synth 1.5 sine 440 2>/dev/null", 72000},
        HeaderCase{"SoxAiff", sox_synth + "aiff - synth 1.5 sine 440 2>/dev/null", 72000},
        HeaderCase{"SoxAu", sox_synth + "au - synth 1.5 sine 440 2>/dev/null", 72000},
        HeaderCase{"DataSizeZero", "cat zero.hdr; head -c 400000 /dev/urandom", 100000},
        HeaderCase{"DataSizeAllOnes", "cat ones.hdr; head -c 400000 /dev/urandom", 100000}),
    [](const auto &p) { return std::string(p.param.name); });

// 2 GiB and more through a pipe, under sox's header claiming 0x7FFFF000
// bytes: every frame comes out, and the tool's memory stays as flat as on
// a regular file of the same format; so with large chunks before the data.
TEST(StreamInput, LongStreamPastTheClaimInFlatMemory) {
    const fs::path dir = scratch();
    const int channels = 8, rate = 384000, bytes = 4;
    const long long frames = (0x80000000LL + (1 << 20)) / (channels * bytes);
    write_bytes(dir / "sox.hdr", wav_header(channels, rate, 32, 0x7FFFF000u));
    write_bytes(dir / "junk.hdr",
                wav_header(channels, rate, 32, 0x7FFFF000u, {20u << 20, 20u << 20, 20u << 20}));
    ASSERT_EQ(
        shell(sox + " -n -r 384000 -c 8 -b 32 file.wav synth 5 whitenoise 2>/dev/null", dir).status,
        0);
    int status = -1;
    const std::string args = " process - /dev/null --scene 5 --container wav";
    const long file_rss = max_rss_kib(tool + " process file.wav /dev/null --scene 5", dir, &status);
    ASSERT_EQ(status, 0);
    const long limit = file_rss + 32 * 1024;
    const std::string body = "head -c " + std::to_string(frames * channels * bytes) + " /dev/zero";
    for (const char *hdr : {"sox.hdr", "junk.hdr"}) {
        SCOPED_TRACE(hdr);
        const long rss = max_rss_kib(
            "(cat " + std::string(hdr) + "; " + body + ") | " + tool + args, dir, &status);
        const std::string err = slurp(dir / ".stderr");
        ASSERT_EQ(status, 0) << err;
        EXPECT_EQ(frames_in_summary(err), frames) << err;
        EXPECT_LT(rss, limit) << "peak RSS " << rss << " KiB; a regular file: " << file_rss
                              << " KiB";
    }
}

// A writer that pauses in the middle: the output has begun before the
// input goes on, whether the header leaves the length open (sox) or gives
// it (arecord -d).
void expect_live(const fs::path &dir, uint32_t data_size) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        execl(PEQ_TOOL, "peq", "process", "-", "-", "--scene", "5", "-q",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    const Audio a = noise_audio(2, 96000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string first = wav_header(2, 48000, 16, data_size);
    std::string pcm;
    for (int32_t s : a.samples) put16(pcm, static_cast<uint32_t>(s >> 16));
    first += pcm.substr(0, pcm.size() / 2);
    ASSERT_EQ(write(in[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Half the audio is in and the input stays open: output must come.
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1) << "no output while the input paused";
    std::string got;
    char buf[65536];
    const ssize_t n = read(out[0], buf, sizeof buf);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
    const std::string rest = pcm.substr(pcm.size() / 2);
    ASSERT_EQ(write(in[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    close(in[1]);
    for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;)
        got.append(buf, static_cast<size_t>(k));
    close(out[0]);
    EXPECT_EQ(wait_status(pid), 0);
    write_bytes(dir / "got.wav", got);
    EXPECT_EQ(read_audio(dir / "got.wav").frames(), 96000);
}

TEST(StreamInput, OutputBeginsBeforeTheInputEnds) {
    const fs::path dir = scratch();
    for (uint32_t size : {0x7FFFF000u, 96000u * 4}) {
        SCOPED_TRACE(size);
        expect_live(dir, size);
    }
}

// A WAV above 4 GiB whose data size says all ones (a sparse file: cheap):
// read to its end, not cut at 4 GiB.
TEST(StreamInput, WavAbove4GiBIsReadToItsEnd) {
    const fs::path dir = scratch();
    const int channels = 8;
    const long long data = (5LL << 30) / (channels * 4) * (channels * 4);
    const std::string h = wav_header(channels, 384000, 32, 0xFFFFFFFFu);
    write_bytes(dir / "big.wav", h);
    fs::resize_file(dir / "big.wav", h.size() + static_cast<uintmax_t>(data));
    const ToolRun r = peq("process big.wav /dev/null --scene 5 --container wav", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(frames_in_summary(r.err), data / (channels * 4)) << r.err;
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// A cut input is a warning by default; --strict-length makes it an error
// that leaves no output file. A stream whose header claims more than comes
// is reported the same way.
TEST(StreamInput, StrictLengthRefusesCutInputs) {
    const fs::path dir = scratch();
    write_audio(dir / "full.wav", noise_audio(2, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const std::string bytes = slurp(dir / "full.wav");
    write_bytes(dir / "cut.wav", bytes.substr(0, bytes.size() / 2));
    const long long present = static_cast<long long>((bytes.size() / 2 - 44) / 4);
    const std::string want = "the audio ends after " + std::to_string(present) +
                             " of the 48000 frames its header claims";
    const ToolRun warn = peq("process cut.wav out.wav --scene 5", dir);
    EXPECT_EQ(warn.status, 0);
    EXPECT_NE(warn.err.find(want), std::string::npos) << warn.err;
    fs::remove(dir / "out.wav");
    const ToolRun strict = peq("process cut.wav out.wav --scene 5 -q --strict-length", dir);
    EXPECT_EQ(strict.status, 1);
    EXPECT_NE(strict.err.find(want), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("out.wav was not written"), std::string::npos) << strict.err;
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    const ToolRun piped =
        shell("cat cut.wav | " + tool + " process - out.wav --scene 5 -q --strict-length", dir);
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find(want), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace tool_test
