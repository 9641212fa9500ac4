// `peq process` never destroys a file: outputs of every kind (device, FIFO,
// symlink, stdout), inputs that are streams, terminating signals, SIGKILL,
// and batch runs whose outputs would replace their inputs.
#include "tool_support.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>

namespace tool_test {
namespace {

// Input and the output of the same run into a regular file, the reference
// for outputs that go elsewhere.
struct Fixture {
    fs::path dir;
    Audio in;
    Audio reference;
};

Fixture prepare(const std::string &settings = "--scene 5") {
    Fixture f{scratch(), noise_audio(2, 30000, SF_FORMAT_WAV | SF_FORMAT_PCM_16), {}};
    write_audio(f.dir / "in.wav", f.in);
    const ToolRun r = peq("process in.wav ref.wav -q " + settings, f.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    f.reference = read_audio(f.dir / "ref.wav");
    fs::remove(f.dir / "ref.wav");
    return f;
}

void expect_reference(const Fixture &f, const fs::path &got) {
    const Audio a = read_audio(got);
    EXPECT_EQ(a.channels, 2);
    EXPECT_TRUE(a.samples == f.reference.samples)
        << got << " differs from the output written to a file";
}

bool make_node(const fs::path &p, mode_t mode, dev_t dev) {
    return mknod(p.c_str(), mode, dev) == 0;
}

TEST(ProcessOutput, CharacterDevicesAreWrittenInPlace) {
    const Fixture f = prepare();
    if (!make_node(f.dir / "null", S_IFCHR | 0666, makedev(1, 3)) ||
        !make_node(f.dir / "full", S_IFCHR | 0666, makedev(1, 7)))
        GTEST_SKIP() << "mknod needs CAP_MKNOD, which this user lacks";
    const ToolRun null = peq("process in.wav null --scene 5 -q --container wav", f.dir);
    EXPECT_EQ(null.status, 0) << null.err;
    const ToolRun full = peq("process in.wav full --scene 5 -q --container wav", f.dir);
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_TRUE(fs::is_character_file(f.dir / "null"));
    EXPECT_TRUE(fs::is_character_file(f.dir / "full"));
    EXPECT_EQ(listing(f.dir), (std::set<std::string>{"in.wav", "null", "full"}));
    // The system's own node, by name, as sox takes it.
    EXPECT_EQ(peq("process in.wav /dev/null --scene 5 -q", f.dir).status, 0);
}

TEST(ProcessOutput, FifoIsWrittenInOrder) {
    const Fixture f = prepare();
    ASSERT_EQ(mkfifo((f.dir / "fifo").c_str(), 0644), 0);
    const ToolRun r = shell(
        "cat fifo > got.wav & " + tool + " process in.wav fifo --scene 5 -q; s=$?; wait; exit $s",
        f.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_fifo(f.dir / "fifo"));
    expect_reference(f, f.dir / "got.wav");
}

TEST(ProcessOutput, SymlinkIsFollowed) {
    const Fixture f = prepare();
    fs::create_directory(f.dir / "sub");
    std::ofstream(f.dir / "sub" / "target.wav") << "old\n";
    fs::create_symlink("sub/target.wav", f.dir / "link.wav");
    fs::create_symlink("sub/new.wav", f.dir / "dangling.wav");
    ASSERT_EQ(peq("process in.wav link.wav --scene 5 -q", f.dir).status, 0);
    ASSERT_EQ(peq("process in.wav dangling.wav --scene 5 -q", f.dir).status, 0);
    EXPECT_TRUE(fs::is_symlink(f.dir / "link.wav"));
    EXPECT_TRUE(fs::is_symlink(f.dir / "dangling.wav"));
    expect_reference(f, f.dir / "sub" / "target.wav");
    expect_reference(f, f.dir / "sub" / "new.wav");
    EXPECT_EQ(listing(f.dir / "sub"), (std::set<std::string>{"target.wav", "new.wav"}));
    // A link to the tool's own stdout reaches stdout.
    fs::create_symlink("/proc/self/fd/1", f.dir / "out.wav");
    ASSERT_EQ(shell(tool + " process in.wav out.wav --scene 5 -q | cat > got.wav", f.dir).status,
              0);
    expect_reference(f, f.dir / "got.wav");
    EXPECT_TRUE(fs::is_symlink(f.dir / "out.wav"));
}

TEST(ProcessOutput, StdoutAndStdinAreStreams) {
    const Fixture f = prepare();
    // Through pipes both ways; the WAV stream opens in sox, which probes it.
    ASSERT_EQ(
        shell("cat in.wav | " + tool + " process - - --scene 5 -q | cat > got.wav", f.dir).status,
        0);
    expect_reference(f, f.dir / "got.wav");
    const ToolRun probe =
        shell(tool + " process in.wav - --scene 5 -q | " + sox + " - probed.wav", f.dir);
    ASSERT_EQ(probe.status, 0) << probe.err;
    expect_reference(f, f.dir / "probed.wav");
    EXPECT_FALSE(fs::exists(f.dir / "-"));
    // FLAC needs to seek back to complete: refused on a pipe, with the way out.
    const ToolRun flac =
        shell("bash -c '" + tool +
                  " process in.wav - --scene 5 -q --container flac | cat >/dev/null; "
                  "exit ${PIPESTATUS[0]}'",
              f.dir);
    EXPECT_EQ(flac.status, 2);
    EXPECT_NE(flac.err.find("stream WAV"), std::string::npos) << flac.err;
}

TEST(ProcessInput, FifoAndPipeInputAreReadAsStreams) {
    const Fixture f = prepare();
    ASSERT_EQ(shell(sox + " in.wav in.flac", f.dir).status, 0);
    ASSERT_EQ(mkfifo((f.dir / "fifo").c_str(), 0644), 0);
    for (const char *src : {"in.wav", "in.flac"}) {
        SCOPED_TRACE(src);
        const ToolRun r = shell(std::string("cat ") + src + " > fifo & " + tool +
                                    " process fifo out.wav --scene 5 -q; s=$?; wait; exit $s",
                                f.dir);
        ASSERT_EQ(r.status, 0) << r.err;
        expect_reference(f, f.dir / "out.wav");
        const ToolRun piped = shell(
            std::string("cat ") + src + " | " + tool + " process - out2.wav --scene 5 -q", f.dir);
        ASSERT_EQ(piped.status, 0) << piped.err;
        expect_reference(f, f.dir / "out2.wav");
    }
}

TEST(ProcessOutput, OtherKindsAreRefused) {
    const Fixture f = prepare();
    fs::create_directory(f.dir / "folder");
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = (f.dir / "sock").string();
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    for (const auto &[out, message] :
         {std::pair{"folder", "folder: is a directory"}, std::pair{"sock", "sock: is a socket"}}) {
        const ToolRun r =
            peq(std::string("process in.wav ") + out + " --scene 5 -q --container wav", f.dir);
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    close(s);
    EXPECT_EQ(listing(f.dir), (std::set<std::string>{"in.wav", "folder", "sock"}));
    EXPECT_TRUE(fs::is_empty(f.dir / "folder"));
}

// ---------------------------------------------------------------------------

struct SignalCase {
    const char *name;
    int sig;
    int jobs;
};

void PrintTo(const SignalCase &c, std::ostream *os) {
    *os << c.name;
}

class SignalTest : public testing::TestWithParam<SignalCase> {};

// A real signal to a running tool, in the middle of its files: status
// 128 + the signal (SIGKILL: killed), the old outputs as they were, and no
// file beside them, temporary or half-written. One-sample frames keep the
// tool busy well past the moment it starts writing.
TEST_P(SignalTest, LeavesNothingBehind) {
    const auto &sc = GetParam();
    const fs::path dir = scratch();
    std::vector<std::string> args{"process"};
    std::set<std::string> before;
    for (int j = 0; j < sc.jobs; ++j) {
        const std::string name = "in" + std::to_string(j) + ".wav";
        write_audio(dir / name, noise_audio(2, 48000 * 20, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
        args.push_back(name);
        before.insert(name);
    }
    fs::create_directory(dir / "out");
    std::ofstream(dir / "out" / "in0.wav") << "the previous file\n";
    for (const char *a : {"--out-dir", "out", "--scene", "5", "--frame", "1", "-q"})
        args.push_back(a);
    args.push_back("--jobs");
    args.push_back(std::to_string(sc.jobs));
    const pid_t pid = start_tool(dir, args);
    ASSERT_GT(pid, 0);
    // Unnamed output files show in /proc as "(deleted)".
    ASSERT_TRUE(wait_until(pid, [&] { return has_open_file(pid, "(deleted)"); }))
        << "the tool ended before it was signalled: " << slurp(dir / ".tool-stderr");
    kill(pid, sc.sig);
    EXPECT_EQ(wait_status(pid), 128 + sc.sig) << slurp(dir / ".tool-stderr");
    fs::remove(dir / ".tool-stderr");
    before.insert("out");
    EXPECT_EQ(listing(dir), before);
    EXPECT_EQ(listing(dir / "out"), (std::set<std::string>{"in0.wav"}));
    EXPECT_EQ(slurp(dir / "out" / "in0.wav"), "the previous file\n");
}

INSTANTIATE_TEST_SUITE_P(
    Tool, SignalTest,
    testing::Values(SignalCase{"Interrupt", SIGINT, 1}, SignalCase{"Terminate", SIGTERM, 1},
                    SignalCase{"HangUpThreeJobs", SIGHUP, 3}, SignalCase{"User1", SIGUSR1, 1},
                    SignalCase{"Alarm", SIGALRM, 1}, SignalCase{"FileSizeLimit", SIGXFSZ, 1},
                    SignalCase{"Kill", SIGKILL, 1}, SignalCase{"KillThreeJobs", SIGKILL, 3}),
    [](const auto &p) { return std::string(p.param.name); });

// While it waits in open() for a FIFO's other end, the first signal ends it.
TEST(ProcessSignals, HonouredWhileWaitingForAFifo) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(1, 1000, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"process", "fifo", "out.wav", "--scene", "5"},
        {"process", "in.wav", "fifo", "--scene", "5", "--container", "wav"}};
    for (const auto &args : runs) {
        for (int sig : {SIGINT, SIGTERM}) {
            const pid_t pid = start_tool(dir, args);
            ASSERT_TRUE(wait_until(pid, [&] { return signal_in_mask(pid, "SigCgt", sig); }));
            usleep(100000);  // into open()
            kill(pid, sig);
            EXPECT_EQ(wait_status(pid), 128 + sig) << args[1] << " " << args[2];
        }
    }
    fs::remove(dir / ".tool-stderr");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"in.wav", "fifo"}));
}

// Under nohup (SIGHUP ignored by the parent) a hang-up does not end the run.
TEST(ProcessSignals, IgnoredHangUpStaysIgnored) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(2, 48000 * 4, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    signal(SIGHUP, SIG_IGN);  // inherited by the tool through fork and exec
    const pid_t pid =
        start_tool(dir, {"process", "in.wav", "out.wav", "--scene", "5", "--frame", "1", "-q"});
    signal(SIGHUP, SIG_DFL);
    ASSERT_TRUE(wait_until(pid, [&] { return has_open_file(pid, "(deleted)"); }));
    EXPECT_FALSE(signal_in_mask(pid, "SigCgt", SIGHUP));
    kill(pid, SIGHUP);
    EXPECT_EQ(wait_status(pid), 0) << slurp(dir / ".tool-stderr");
    EXPECT_EQ(read_audio(dir / "out.wav").frames(), 48000 * 4);
}

// Replacing a file with another hard link leaves the link with the old
// contents, and says so.
TEST(ProcessOutput, HardLinkedOutputIsNamedInAWarning) {
    const Fixture f = prepare();
    std::ofstream(f.dir / "out.wav") << "old\n";
    fs::create_hard_link(f.dir / "out.wav", f.dir / "other.wav");
    const ToolRun r = peq("process in.wav out.wav --scene 5", f.dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("out.wav has 1 other hard link, which keeps the old contents"),
              std::string::npos)
        << r.err;
    expect_reference(f, f.dir / "out.wav");
    EXPECT_EQ(slurp(f.dir / "other.wav"), "old\n");
}

TEST(ProcessSignals, ClosedPipeDownstream) {
    const fs::path dir = scratch();
    write_audio(dir / "in.wav", noise_audio(2, 48000 * 5, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    const ToolRun r = shell(
        "bash -c '" + tool +
            " process in.wav - --scene 5 -q | head -c 1000 >/dev/null; exit ${PIPESTATUS[0]}'",
        dir);
    EXPECT_EQ(r.status, 128 + SIGPIPE) << r.err;
}

// ---------------------------------------------------------------------------

struct BatchCase {
    const char *name;
    std::vector<std::string> inputs;
    const char *args;
    const char *message;
};

void PrintTo(const BatchCase &c, std::ostream *os) {
    *os << c.name;
}

class BatchTest : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchTest, RefusesBeforeAnyProcessing) {
    const auto &bc = GetParam();
    const fs::path dir = scratch();
    for (const auto &in : bc.inputs) {
        fs::create_directories((dir / in).parent_path());
        write_audio(dir / in, noise_audio(1, 3000 + static_cast<int>(in.size()),
                                          SF_FORMAT_WAV | SF_FORMAT_PCM_16));
    }
    std::vector<std::string> before;
    for (const auto &in : bc.inputs) before.push_back(slurp(dir / in));
    const auto names = listing(dir);
    std::string args = "process";
    for (const auto &in : bc.inputs) args += " " + in;
    const ToolRun r = peq(args + " " + bc.args + " --scene 5", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(bc.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing was processed"), std::string::npos) << r.err;
    for (size_t i = 0; i < bc.inputs.size(); ++i)
        EXPECT_EQ(slurp(dir / bc.inputs[i]), before[i]) << bc.inputs[i];
    EXPECT_EQ(listing(dir), names);
}

INSTANTIATE_TEST_SUITE_P(
    Tool, BatchTest,
    testing::Values(BatchCase{"IntoTheInputsFolder",
                              {"good.wav"},
                              "--out-dir .",
                              "./good.wav (from good.wav) would replace the input good.wav"},
                    BatchCase{"SameNameTwice",
                              {"d1/x.wav", "d2/x.wav"},
                              "--out-dir od",
                              "d1/x.wav and d2/x.wav would both be written to od/x.wav"},
                    BatchCase{"OverAnotherInput",
                              {"x.wav", "od/x.wav"},
                              "--out-dir od/",
                              "od/x.wav (from x.wav) would replace the input od/x.wav"}),
    [](const auto &p) { return std::string(p.param.name); });

}  // namespace
}  // namespace tool_test
