// What a container's header says of its audio: the length it claims, as
// libsndfile logs it, whether that length was left open by a writer that
// could not seek, and the headerless form of its samples.
#pragma once

#include <cstdint>

#include <sndfile.h>

namespace peq_tool {

// Bytes of one sample where the container holds the samples as they are
// (PCM, float, u-law, A-law), else 0.
int raw_sample_bytes(int format);
// The bytes of audio a file's header claims, or -1 where it says none.
int64_t header_data_bytes(SNDFILE *file, const SF_INFO &info);
// 0, all ones and sox's 0x7FFFF000 in a 32-bit size: a length left open.
bool size_left_open(int64_t bytes);
// The frames a file's header claims, at least those libsndfile finds.
int64_t header_frames(SNDFILE *file, const SF_INFO &info);
// Whether a stream's claimed frames are a writer's "unknown".
bool length_left_open(int64_t frames, const SF_INFO &info);
// Containers whose audio is one run of raw samples after the header.
bool holds_raw_data(int format);
// The same samples as libsndfile's headerless format.
SF_INFO raw_info(const SF_INFO &container, bool byte_swapped);

}  // namespace peq_tool
