#include "media/file_identity.h"

extern "C" {
#include <libavutil/mem.h>
#include <libavutil/murmur3.h>
}

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora::media {

namespace {

struct HashFreer {
    void operator()(AVMurMur3* h) const { av_free(h); }
};
using Hash = std::unique_ptr<AVMurMur3, HashFreer>;

Hash makeHash()
{
    Hash h(av_murmur3_alloc());
    if (!h) {
        throw std::bad_alloc();
    }
    av_murmur3_init(h.get());
    return h;
}

// MurmurHash3 (x64, 128 bits, seed 0) of `length` bytes of the file from `offset`; false on a
// read error or a file shorter than its size said.
bool hashRange(int fd, int64_t offset, int64_t length, std::vector<uint8_t>& buffer, std::array<uint8_t, 16>& out)
{
    Hash h = makeHash();
    while (length > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, static_cast<int64_t>(buffer.size())));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        av_murmur3_update(h.get(), buffer.data(), static_cast<size_t>(got));
        offset += got;
        length -= got;
    }
    av_murmur3_final(h.get(), out.data());
    return true;
}

void putLittleEndian(std::vector<uint8_t>& bytes, uint64_t value)
{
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
    const int64_t hashed = std::min<int64_t>(st.st_size, kHashedBytes);
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int64_t>(hashed, 1)));
    if (!hashRange(fd, 0, hashed, buffer, id.headHash) || !hashRange(fd, st.st_size - hashed, hashed, buffer, id.tailHash)) {
        return std::nullopt;
    }
    return id;
}

std::string FileIdentity::key() const
{
    std::vector<uint8_t> bytes;
    putLittleEndian(bytes, size);
    putLittleEndian(bytes, static_cast<uint64_t>(modifiedNs));
    bytes.insert(bytes.end(), headHash.begin(), headHash.end());
    bytes.insert(bytes.end(), tailHash.begin(), tailHash.end());
    std::array<uint8_t, 16> digest{};
    Hash h = makeHash();
    av_murmur3_update(h.get(), bytes.data(), bytes.size());
    av_murmur3_final(h.get(), digest.data());
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

} // namespace velmora::media
