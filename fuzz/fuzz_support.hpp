// What every part of the fuzz target shares: the input read as values,
// buffers that end exactly where the library may stop, a generator for long
// runs of samples, and the one way to report a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace peq::fuzz {

// A finding: say what differed, then stop so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char *what) {
    std::fprintf(stderr, "peq_fuzzer: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char *what) {
    if (!ok) fail(what);
}

// The input as little-endian bytes and words; past its end, zeros.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t word() {
        uint32_t w = 0;
        for (int i = 0; i < 4; ++i) w |= uint32_t{byte()} << (8 * i);
        return w;
    }
    uint64_t word64() { return word() | uint64_t{word()} << 32; }
    int32_t any() { return static_cast<int32_t>(word()); }
    // lo..hi, both included.
    int32_t range(int32_t lo, int32_t hi) {
        const auto span = static_cast<uint32_t>(static_cast<int64_t>(hi) - lo + 1);
        return static_cast<int32_t>(static_cast<int64_t>(lo) +
                                    (span == 0 ? word() : word() % span));
    }
    bool chance(int in_256) { return byte() < in_256; }
    // v moved by -3..3, wrapping like the library's sums.
    int32_t near(int32_t v) {
        return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(range(-3, 3)));
    }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

// splitmix64: long runs of samples and words from one seed of the input.
class Prng {
  public:
    explicit Prng(uint64_t seed) : s_(seed) {}
    uint64_t next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    int32_t word() { return static_cast<int32_t>(next()); }

  private:
    uint64_t s_;
};

// `bytes` bytes that end exactly where their allocation ends and start
// `offset` bytes past a 64-byte boundary, so AddressSanitizer reports the
// first byte read or written past the end. Not copyable.
class Guarded {
  public:
    Guarded() = default;
    Guarded(size_t bytes, size_t offset) { reset(bytes, offset); }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    ~Guarded() { std::free(mem_); }

    void reset(size_t bytes, size_t offset) {
        std::free(mem_);
        mem_ = nullptr;
        if (posix_memalign(&mem_, 64, offset + bytes + (offset + bytes == 0)) != 0)
            fail("out of memory");
        data_ = static_cast<unsigned char *>(mem_) + offset;
        bytes_ = bytes;
    }
    unsigned char *data() const { return data_; }
    size_t size() const { return bytes_; }
    bool same(const Guarded &o) const {
        return bytes_ == o.bytes_ && std::memcmp(data_, o.data_, bytes_) == 0;
    }
    void copy_from(const Guarded &o) {
        require(bytes_ == o.bytes_, "harness: copy between buffers of different sizes");
        std::memcpy(data_, o.data_, bytes_);
    }

  private:
    void *mem_ = nullptr;
    unsigned char *data_ = nullptr;
    size_t bytes_ = 0;
};

}  // namespace peq::fuzz
