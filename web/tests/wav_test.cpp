// The facade's WAV reader and writer (web/facade/wav.cpp), built for the
// host: samples as libsndfile reads them from files sox writes, the bytes
// back as libsndfile writes them, and hostile headers refused without a
// read beyond the buffer (the asan preset runs this too).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fstream>
#include <iterator>
#include <sndfile.h>
#include <string>
#include <vector>

#include "wav.hpp"

namespace {

std::vector<uint8_t> bytes_of(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

std::string scratch(const std::string &name) {
    return std::string(PEQ_WEB_SCRATCH) + "/" + name;
}

void sox(const std::string &args, const std::string &out) {
    const std::string cmd =
        std::string(PEQ_WEB_SOX) + " -n " + args + " " + out + " synth 0.05 sine 440 vol 0.7";
    ASSERT_EQ(std::system(("mkdir -p " + std::string(PEQ_WEB_SCRATCH) + " && " + cmd).c_str()), 0)
        << cmd;
}

struct Case {
    const char *name, *args;
};

class WavRead : public ::testing::TestWithParam<Case> {};

// The samples equal libsndfile's left-justified ints; float samples are
// libsndfile's doubles times 2^31, rounded (+-1.0 is full scale, as the
// peq tool reads them).
TEST_P(WavRead, SamplesAsLibsndfileReadsThem) {
    const Case c = GetParam();
    const std::string path = scratch(c.name);
    sox(c.args, path);
    const auto bytes = bytes_of(path);
    peq_web::WavData data;
    ASSERT_EQ(peq_web::read_wav(bytes.data(), bytes.size(), data), "");
    SF_INFO info{};
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    const bool is_float = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    std::vector<int> expected(static_cast<size_t>(info.frames * info.channels));
    if (is_float) {
        std::vector<double> x(expected.size());
        ASSERT_EQ(sf_readf_double(f, x.data(), info.frames), info.frames);
        for (size_t i = 0; i < x.size(); ++i)
            expected[i] =
                static_cast<int>(std::min(std::nearbyint(x[i] * 2147483648.0), 2147483647.0));
    } else {
        ASSERT_EQ(sf_readf_int(f, expected.data(), info.frames), info.frames);
    }
    sf_close(f);
    EXPECT_EQ(data.format.channels, info.channels);
    EXPECT_EQ(data.format.sample_rate, info.samplerate);
    ASSERT_EQ(data.frames, info.frames);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(data.samples[i], expected[i]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, WavRead,
                         ::testing::Values(Case{"u8.wav", "-r 8000 -c 1 -b 8 -e unsigned-integer"},
                                           Case{"s16.wav", "-r 48000 -c 2 -b 16 -e signed-integer"},
                                           Case{"s24.wav", "-r 44100 -c 2 -b 24 -e signed-integer"},
                                           Case{"s32.wav", "-r 96000 -c 3 -b 32 -e signed-integer"},
                                           Case{"f32.wav",
                                                "-r 48000 -c 1 -b 32 -e floating-point"}),
                         [](const auto &p) {
                             const std::string n = p.param.name;
                             return n.substr(0, n.size() - 4);
                         });

// A 16-bit stereo file written back is the file libsndfile writes.
TEST(WavWrite, SixteenBitStereoAsLibsndfileWritesIt) {
    const std::string path = scratch("s16_back.wav"), theirs = scratch("s16_sndfile.wav");
    sox("-r 48000 -c 2 -b 16 -e signed-integer", path);
    const auto bytes = bytes_of(path);
    peq_web::WavData data;
    ASSERT_EQ(peq_web::read_wav(bytes.data(), bytes.size(), data), "");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(theirs.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int> words(data.samples.begin(), data.samples.end());
    sf_writef_int(f, words.data(), data.frames);
    sf_close(f);
    const std::string mine = peq_web::write_wav(data.format, data.samples, data.frames);
    const auto expected = bytes_of(theirs);
    EXPECT_EQ(std::vector<uint8_t>(mine.begin(), mine.end()), expected);
}

// The body of a file's data chunk.
std::vector<uint8_t> data_chunk(const std::vector<uint8_t> &b) {
    for (size_t pos = 12; pos + 8 <= b.size();) {
        const uint32_t len = b[pos + 4] | b[pos + 5] << 8 | b[pos + 6] << 16 |
                             static_cast<uint32_t>(b[pos + 7]) << 24;
        if (std::memcmp(&b[pos], "data", 4) == 0)
            return {
                b.begin() + static_cast<std::ptrdiff_t>(pos + 8),
                b.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(pos + 8 + len, b.size()))};
        pos += 8 + len + (len & 1);
    }
    return {};
}

struct WriteCase {
    const char *name, *args;
    int sndfile_format;
};

class WavWriteForms : public ::testing::TestWithParam<WriteCase> {};

// Every sample form written back holds the samples as libsndfile writes
// them (the data chunk; libsndfile's headers of the wider forms and its
// PEAK chunk are its own).
TEST_P(WavWriteForms, SamplesAsLibsndfileWritesThem) {
    const WriteCase c = GetParam();
    const std::string path = scratch(std::string("back_") + c.name),
                      theirs = scratch(std::string("sndfile_") + c.name);
    sox(c.args, path);
    const auto bytes = bytes_of(path);
    peq_web::WavData data;
    ASSERT_EQ(peq_web::read_wav(bytes.data(), bytes.size(), data), "");
    SF_INFO info{};
    info.samplerate = data.format.sample_rate;
    info.channels = data.format.channels;
    info.format = SF_FORMAT_WAV | c.sndfile_format;
    SNDFILE *f = sf_open(theirs.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    // Ints to float with full scale at 2^31, as the peq tool writes them.
    sf_command(f, SFC_SET_SCALE_INT_FLOAT_WRITE, nullptr, SF_TRUE);
    std::vector<int> words(data.samples.begin(), data.samples.end());
    sf_writef_int(f, words.data(), data.frames);
    sf_close(f);
    const std::string mine = peq_web::write_wav(data.format, data.samples, data.frames);
    const auto expected = data_chunk(bytes_of(theirs));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(data_chunk(std::vector<uint8_t>(mine.begin(), mine.end())), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WavWriteForms,
    ::testing::Values(
        WriteCase{"u8.wav", "-r 8000 -c 1 -b 8 -e unsigned-integer", SF_FORMAT_PCM_U8},
        WriteCase{"s16_3ch.wav", "-r 48000 -c 3 -b 16 -e signed-integer", SF_FORMAT_PCM_16},
        WriteCase{"s24.wav", "-r 44100 -c 2 -b 24 -e signed-integer", SF_FORMAT_PCM_24},
        WriteCase{"s32.wav", "-r 96000 -c 2 -b 32 -e signed-integer", SF_FORMAT_PCM_32},
        WriteCase{"f32.wav", "-r 48000 -c 1 -b 32 -e floating-point", SF_FORMAT_FLOAT},
        WriteCase{"f64.wav", "-r 48000 -c 2 -b 64 -e floating-point", SF_FORMAT_DOUBLE}),
    [](const ::testing::TestParamInfo<WriteCase> &i) {
        const std::string n = i.param.name;
        return n.substr(0, n.size() - 4);
    });

std::vector<uint8_t> header(uint32_t fmt_len, uint16_t tag, uint16_t channels, uint16_t bits,
                            uint32_t data_len) {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto text = [&](const char *s) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(s[i]));
    };
    text("RIFF");
    put(0xFFFFFFFF, 4);
    text("WAVE");
    text("fmt ");
    put(fmt_len, 4);
    put(tag, 2);
    put(channels, 2);
    put(48000, 4);
    put(48000u * channels * bits / 8, 4);
    put(channels * bits / 8u, 2);
    put(bits, 2);
    text("data");
    put(data_len, 4);
    return b;
}

// Hostile and broken headers: an error that says what is wrong, no read
// beyond the buffer, and a cut data chunk read as far as it goes.
TEST(WavRead, BrokenHeadersAreRefusedOrReadAsFarAsTheyGo) {
    peq_web::WavData d;
    const std::vector<uint8_t> junk = {'R', 'I', 'F', 'F', 0, 0};
    EXPECT_NE(peq_web::read_wav(junk.data(), junk.size(), d).find("not a WAV"), std::string::npos);
    auto zero_channels = header(16, 1, 0, 16, 4);
    EXPECT_NE(peq_web::read_wav(zero_channels.data(), zero_channels.size(), d).find("no channels"),
              std::string::npos);
    auto adpcm = header(16, 2, 2, 4, 4);
    EXPECT_NE(peq_web::read_wav(adpcm.data(), adpcm.size(), d).find("not read here"),
              std::string::npos);
    auto short_fmt = header(8, 1, 2, 16, 4);
    short_fmt.resize(28);
    EXPECT_NE(peq_web::read_wav(short_fmt.data(), short_fmt.size(), d), "");
    // A data length of all ones (a stream's) with 3 frames and a half there.
    auto open = header(16, 1, 2, 16, 0xFFFFFFFF);
    for (int i = 0; i < 14; ++i) open.push_back(static_cast<uint8_t>(i));
    ASSERT_EQ(peq_web::read_wav(open.data(), open.size(), d), "");
    EXPECT_EQ(d.frames, 3);
    // Every truncation of a valid file: an error or fewer frames, never more.
    auto whole = header(16, 1, 2, 24, 60);
    for (int i = 0; i < 60; ++i) whole.push_back(static_cast<uint8_t>(i * 7));
    // Each cut is a buffer of its own length, so that a sanitizer sees a
    // read past it.
    for (size_t n = 0; n < whole.size(); ++n) {
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n + 1]);
        std::memcpy(cut.get(), whole.data(), n);
        peq_web::WavData c;
        if (peq_web::read_wav(cut.get(), n, c).empty()) {
            EXPECT_LE(c.frames, 10);
        }
    }
    // A chunk length that runs past the end before the format chunk.
    std::vector<uint8_t> huge = {'R', 'I', 'F', 'F', 0,   0,    0,    0,    'W',  'A', 'V',
                                 'E', 'L', 'I', 'S', 'T', 0xF0, 0xFF, 0xFF, 0xFF, 1,   2};
    EXPECT_NE(peq_web::read_wav(huge.data(), huge.size(), d), "");
}

}  // namespace
