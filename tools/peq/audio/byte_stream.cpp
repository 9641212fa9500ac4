#include "byte_stream.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace peq_tool {

namespace {
constexpr int64_t kept_behind = int64_t{1} << 20;  // bytes behind the position kept once open
constexpr size_t chunk = size_t{1} << 16;
// A seek this far past the bytes read is a skip over a chunk; a shorter
// one is buffered at once.
constexpr int64_t skip_bytes = int64_t{1} << 16;
}  // namespace

ByteStream::ByteStream(int fd) : fd_(fd) {
    io_.get_filelen = &ByteStream::length;
    io_.seek = &ByteStream::seek;
    io_.read = &ByteStream::read;
    io_.write = &ByteStream::write;
    io_.tell = &ByteStream::tell;
}

ByteStream::~ByteStream() {
    if (fd_ > STDERR_FILENO) ::close(fd_);
}

void ByteStream::restart(bool read_through_skip) {
    pos_ = 0;
    read_through_ = read_through_skip;
    answered_skip_ = over_look_ahead_ = false;
}

void ByteStream::opened() {
    opened_ = true;
    kept_.clear();  // pieces of the header, before the audio
}

int64_t ByteStream::held() const {
    int64_t n = static_cast<int64_t>(buf_.size());
    for (const auto &k : kept_) n += static_cast<int64_t>(k.bytes.size());
    return n;
}

bool ByteStream::fill(int64_t up_to) {
    while (end() < up_to && !eof_) {
        const size_t old = buf_.size();
        buf_.resize(old + chunk);
        const ssize_t n = ::read(fd_, buf_.data() + old, chunk);
        buf_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error_ = std::strerror(errno);
            eof_ = true;
        }
    }
    return end() >= up_to;
}

bool ByteStream::discard_to(int64_t to) {
    base_ = end();
    buf_.clear();
    char scratch[chunk];
    while (base_ < to && !eof_) {
        const ssize_t n =
            ::read(fd_, scratch, static_cast<size_t>(std::min<int64_t>(to - base_, chunk)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0) error_ = std::strerror(errno);
            eof_ = true;
            break;
        }
        base_ += n;
    }
    return base_ == to;
}

// The length of a stream is unknown: as long as it can be. The header's
// counts say the rest, and the end comes when the writer closes.
sf_count_t ByteStream::length(void *) {
    return SF_COUNT_MAX;
}

sf_count_t ByteStream::seek(sf_count_t offset, int whence, void *self) {
    auto &s = *static_cast<ByteStream *>(self);
    int64_t to;
    if (whence == SEEK_SET)
        to = offset;
    else if (whence == SEEK_CUR)
        to = s.pos_ + offset;
    else
        return -1;
    const bool kept = std::any_of(s.kept_.begin(), s.kept_.end(), [&](const Segment &k) {
        return to >= k.start && to < k.start + static_cast<int64_t>(k.bytes.size());
    });
    if (to < 0 || (to < s.base_ && !kept)) return -1;
    s.pos_ = to;  // read when read: a skip beyond the look-ahead is decided then
    return s.pos_;
}

sf_count_t ByteStream::read(void *to, sf_count_t count, void *self) {
    return static_cast<ByteStream *>(self)->read_at(static_cast<char *>(to), count);
}

sf_count_t ByteStream::read_at(char *to, int64_t count) {
    if (count <= 0) return 0;
    for (const auto &k : kept_) {
        const int64_t k_end = k.start + static_cast<int64_t>(k.bytes.size());
        if (pos_ < k.start || pos_ >= k_end) continue;
        const int64_t n = std::min(count, k_end - pos_);
        std::memcpy(to, k.bytes.data() + (pos_ - k.start), static_cast<size_t>(n));
        pos_ += n;
        return n;
    }
    if (pos_ < base_) return 0;  // in a stretch read through: nothing kept there
    if (opened_) {
        if (pos_ > end() && !discard_to(pos_)) return 0;
        fill(pos_ + count);
    } else {
        if (pos_ - end() > skip_bytes) {
            // A skip over bytes not yet read: the end of the stream (no
            // waiting for a live stream's data), or read through on a retry,
            // kept where the look-ahead has room.
            if (!read_through_) {
                answered_skip_ = true;
                return 0;
            }
            read_through_ = false;
            if (held() + (pos_ - end()) <= look_ahead / 2) {
                fill(pos_);
            } else {
                const int64_t at = end();
                if (!buf_.empty()) kept_.push_back({base_, std::move(buf_)});
                buf_.clear();
                base_ = at;
                if (!discard_to(pos_)) return 0;
            }
        }
        const int64_t limit = end() + std::max<int64_t>(0, look_ahead - held());
        if (pos_ + count > limit) over_look_ahead_ = true;
        fill(std::min(pos_ + count, limit));
    }
    const int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, end() - pos_));
    if (n > 0) std::memcpy(to, buf_.data() + (pos_ - base_), static_cast<size_t>(n));
    pos_ += n;
    // Keep memory bounded on a long stream: drop what lies far behind.
    if (opened_ && pos_ - base_ > 4 * kept_behind) {
        const int64_t drop = pos_ - base_ - kept_behind;
        buf_.erase(buf_.begin(), buf_.begin() + drop);
        base_ += drop;
    }
    return n;
}

sf_count_t ByteStream::write(const void *, sf_count_t, void *) {
    return 0;
}

sf_count_t ByteStream::tell(void *self) {
    return static_cast<ByteStream *>(self)->pos_;
}

}  // namespace peq_tool
