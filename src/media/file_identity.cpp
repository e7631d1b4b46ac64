/*
 * Reduces an open regular file to its size, its modification time and hashes of its head and tail,
 * so the cost is two bounded reads however long the file is. of() gathers these values and returns
 * nothing when any step fails. key() folds them into one 16-byte digest, written as 32 hex digits.
 * Bytes between head and tail are not read.
 */
#include "media/file_identity.h"

#include "media/ffmpeg_util.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora::media {

namespace {

// Fills `buffer` with the file's bytes from `offset` on; false on a read error or a file shorter
// than its size said.
bool readRange(int fd, int64_t offset, std::vector<uint8_t>& buffer)
{
    size_t got = 0;
    while (got < buffer.size()) {
        // pread leaves the descriptor's own position alone and may return fewer bytes than asked,
        // so each pass goes on from `got`.
        const ssize_t n = ::pread(fd, buffer.data() + got, buffer.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

void putLittleEndian(std::vector<uint8_t>& bytes, uint64_t value)
{
    // Shifting fixes the byte order, so the key does not depend on the machine's.
    for (int i = 0; i < 8; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

} // namespace

std::optional<FileIdentity> FileIdentity::of(int fd)
{
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        return std::nullopt;
    }
    FileIdentity id;
    id.size = static_cast<uint64_t>(st.st_size);
    id.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    // A file no longer than kHashedBytes is read whole both times and gets two equal hashes; for
    // an empty one readRange succeeds without reading.
    const int64_t hashed = std::min<int64_t>(st.st_size, kHashedBytes);
    std::vector<uint8_t> buffer(static_cast<size_t>(hashed));
    if (!readRange(fd, 0, buffer)) {
        return std::nullopt;
    }
    id.headHash = ff::murmur3(buffer.data(), buffer.size());
    if (!readRange(fd, st.st_size - hashed, buffer)) {
        return std::nullopt;
    }
    id.tailHash = ff::murmur3(buffer.data(), buffer.size());
    return id;
}

std::string FileIdentity::key() const
{
    std::vector<uint8_t> bytes;
    putLittleEndian(bytes, size);
    putLittleEndian(bytes, static_cast<uint64_t>(modifiedNs));
    bytes.insert(bytes.end(), headHash.begin(), headHash.end());
    bytes.insert(bytes.end(), tailHash.begin(), tailHash.end());
    const std::array<uint8_t, 16> digest = ff::murmur3(bytes.data(), bytes.size());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

} // namespace velmora::media
