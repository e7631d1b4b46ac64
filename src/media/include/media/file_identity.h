#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::media {

// What recognises a file from one open to the next without reading all of it: its size, its
// last modification and a hash of its first and of its last MiB. Whatever Velmora keeps about a
// clip outside the clip (its frame index, per-file choices, drawings) is filed under this, so a
// file that was written to since, or replaced by another of the same name, is not taken for the
// one it was; a copy that kept its time stamp is still recognised.
struct FileIdentity {
    static constexpr int64_t kHashedBytes = int64_t{1} << 20; // at each end

    uint64_t size = 0;
    int64_t modifiedNs = 0; // last modification, nanoseconds since the epoch
    std::array<uint8_t, 16> headHash{}; // of the first min(size, 1 MiB) bytes
    std::array<uint8_t, 16> tailHash{}; // of the last min(size, 1 MiB) bytes

    // The identity of the file open on `fd`, reading at most 2 MiB of it (positioned reads: the
    // descriptor's offset stays where it was). Nothing when the file cannot be examined or read
    // (not a regular file, a read error).
    static std::optional<FileIdentity> of(int fd);

    // 32 lower-case hex digits, fit for a file name: the same identity gives the same key on
    // every machine and with every version of Velmora.
    std::string key() const;

    bool operator==(const FileIdentity&) const = default;
};

} // namespace velmora::media
