/*
 * Keeps the frame index of a clip on disk, one file per clip, so that it can be loaded again.
 * Saving turns the index into a string of small differences followed by a checksum, writes that
 * under a temporary name, renames it into place and then trims the folder to its cap. Loading
 * reads the file whole and checks checksum, versions and identity before it rebuilds the tables
 * and offers them to FrameIndex. Writer and Reader are mirror images, so encode and decode must
 * handle the same fields in the same order, each difference against the same base. An entry that
 * fails a check counts as absent.
 */
#include "media/index_store.h"

#include "media/demux_source.h"
#include "media/ffmpeg_util.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora::media {

namespace {

// Exactly eight characters with no terminating zero, so sizeof gives the number of bytes written
// and compared.
constexpr char kMagic[8] = {'V', 'E', 'L', 'M', 'I', 'D', 'X', '\n'};
constexpr std::string_view kEntrySuffix = ".index";
// Entries are written under this prefix and renamed when whole.
constexpr std::string_view kTemporaryPrefix = ".tmp-";
// Entries larger than this are no entries of ours (a two-hour clip at 60 fps needs a few MB).
constexpr int64_t kLargestEntry = int64_t{1} << 30;
// A temporary file this old was left by a writer that died; newer ones may still be written.
constexpr time_t kAbandonedSeconds = 3600;

using Checksum = std::array<uint8_t, IndexStore::kChecksumBytes>;

Checksum checksumOf(std::string_view bytes)
{
    return ff::murmur3(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Folds the sign into the lowest bit so that small differences either way stay small: 0, −1, 1, −2
// become 0, 1, 2, 3. Without it −1 would be a huge unsigned number and take ten bytes as a varint.
uint64_t zigzag(uint64_t difference)
{
    const auto v = static_cast<int64_t>(difference);
    return (difference << 1) ^ static_cast<uint64_t>(v >> 63);
}

// Undoes zigzag: the low bit, negated, is a mask of all zeros or all ones. For 3 that is 1 xor all
// ones, which is −2.
uint64_t unzigzag(uint64_t v)
{
    return (v >> 1) ^ (~(v & 1) + 1);
}

// Differences wrap: every pair of int64 values has one, whatever a hostile file holds.
uint64_t minus(int64_t a, int64_t b)
{
    return static_cast<uint64_t>(a) - static_cast<uint64_t>(b);
}

// The inverse of minus, also computed unsigned because signed overflow is undefined: plus(b,
// minus(a, b)) gives a for every pair.
int64_t plus(int64_t a, uint64_t difference)
{
    return static_cast<int64_t>(static_cast<uint64_t>(a) + difference);
}

// Builds an entry in memory, least significant byte first whatever the machine's byte order:
// fixed(0x0102, 4) appends 02 01 00 00.
class Writer {
public:
    void fixed(uint64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            out_.push_back(static_cast<char>(v >> (8 * i)));
        }
    }
    void raw(const uint8_t* p, size_t n) { out_.append(reinterpret_cast<const char*>(p), n); }
    // Seven bits a byte, lowest first, the top bit saying that more follow: 300 becomes ac 02.
    // Values below 128 take one byte, the largest ten.
    void varint(uint64_t v)
    {
        while (v >= 0x80) {
            out_.push_back(static_cast<char>((v & 0x7f) | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<char>(v));
    }
    void difference(int64_t value, int64_t from) { varint(zigzag(minus(value, from))); }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads within [begin, end) only; once anything did not fit, every later read fails too.
class Reader {
public:
    explicit Reader(std::string_view bytes) : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool ok() const { return ok_; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }

    uint64_t fixed(int bytes)
    {
        // The check against left() comes before any byte is touched. A failed read returns 0 and
        // leaves the position alone, so callers may read several fields and ask ok() once at the
        // end.
        if (!ok_ || left() < static_cast<size_t>(bytes)) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            v |= uint64_t{static_cast<uint8_t>(p_[i])} << (8 * i);
        }
        p_ += bytes;
        return v;
    }
    void raw(uint8_t* out, size_t n)
    {
        if (!ok_ || left() < n) {
            ok_ = false;
            return;
        }
        std::memcpy(out, p_, n);
        p_ += n;
    }
    uint64_t varint()
    {
        uint64_t v = 0;
        for (int shift = 0; ok_ && shift < 64; shift += 7) {
            if (p_ == end_) {
                break;
            }
            // Through uint8_t first: a plain char may be signed, and a byte from 0x80 up would
            // otherwise spread its sign into the higher bits.
            const auto byte = static_cast<uint8_t>(*p_++);
            // The tenth byte holds the top bit only.
            if (shift == 63 && byte > 1) {
                break;
            }
            v |= uint64_t{byte & 0x7fu} << shift;
            if (!(byte & 0x80)) {
                return v;
            }
        }
        // Reached when the input ends inside a number or the tenth byte is too large.
        ok_ = false;
        return 0;
    }
    // Counterpart of Writer::difference. After a failure varint gives 0, so this returns `from`
    // unchanged and the loops in decode run on to their end, where ok() refuses the result.
    int64_t after(int64_t from) { return plus(from, unzigzag(varint())); }

private:
    const char* p_;
    const char* end_;
    bool ok_ = true;
};

void writeIdentity(Writer& w, const FileIdentity& id)
{
    w.fixed(id.size, 8);
    w.fixed(static_cast<uint64_t>(id.modifiedNs), 8);
    w.raw(id.headHash.data(), id.headHash.size());
    w.raw(id.tailHash.data(), id.tailHash.size());
}

FileIdentity readIdentity(Reader& r)
{
    FileIdentity id;
    id.size = r.fixed(8);
    id.modifiedNs = static_cast<int64_t>(r.fixed(8));
    r.raw(id.headHash.data(), id.headHash.size());
    r.raw(id.tailHash.data(), id.tailHash.size());
    return id;
}

// Reads the whole of a regular file of plausible size; nothing otherwise.
std::optional<std::string> readEntry(const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a writer if a named pipe stands at this path;
    // fstat then turns away what is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kLargestEntry) {
        std::string bytes(static_cast<size_t>(st.st_size), '\0');
        size_t got = 0;
        // One read may return less than asked for, so this goes on until the size seen by fstat is
        // reached. A file that shrank meanwhile gives 0 early and counts as unreadable.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (got == bytes.size()) {
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Makes the folder and any missing parents; true when it exists as a folder afterwards.
bool makeFolder(const std::string& folder)
{
    // The search starts at 1 to skip the root's slash: for /a/b it makes /a, then, with no slash
    // left, the whole path.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // EEXIST is also what a plain file of that name gives, hence the stat at the end, which
        // asks for a folder.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The variable's value without trailing slashes, followed by `below`; empty when the variable is
// unset or not an absolute path.
std::string absoluteFolder(const char* variable, const char* below)
{
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') {
        return {};
    }
    std::string folder = value;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder + below;
}

} // namespace

IndexStore::Versions IndexStore::Versions::current()
{
    return {kFormatVersion, avformat_version(), avcodec_version()};
}

std::string IndexStore::defaultFolder()
{
    std::string folder = absoluteFolder("XDG_CACHE_HOME", "/velmora");
    return folder.empty() ? absoluteFolder("HOME", "/.cache/velmora") : folder;
}

// The folder is not created or looked at here; the first write makes it.
IndexStore::IndexStore(std::string folder, uint64_t capBytes) : folder_(std::move(folder)), capBytes_(capBytes) {}

std::string IndexStore::entryPath(const FileIdentity& id) const
{
    return folder_ + "/" + id.key() + std::string(kEntrySuffix);
}

std::string IndexStore::encode(const FileIdentity& id, const FrameIndex::Parts& parts, const Versions& versions)
{
    Writer w;
    w.raw(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    w.fixed(versions.format, 4);
    w.fixed(versions.avformat, 4);
    w.fixed(versions.avcodec, 4);
    // Must stay zero: decode refuses an entry with any other value here.
    w.fixed(0, 4);
    writeIdentity(w, id);
    w.fixed(static_cast<uint32_t>(parts.timeBase.num), 4);
    w.fixed(static_cast<uint32_t>(parts.timeBase.den), 4);
    w.fixed(parts.stamps.size(), 8);
    w.fixed(parts.frameOfPacket.size(), 8);
    w.fixed(parts.keys.size(), 8);
    w.fixed(std::bit_cast<uint64_t>(parts.lastDuration), 8);
    // Written as many as the stamps say: a shorter table of starts is made up with zeros, which
    // the reading side refuses, rather than read past its end here.
    int64_t previous = 0;
    for (int64_t stamp : parts.stamps) {
        // Steps between neighbours are small where the stamps themselves grow: 0, 512, 1024 is
        // stored as 0, 512, 512, which takes one, two and two bytes.
        w.difference(stamp, previous);
        previous = stamp;
    }
    previous = 0;
    for (size_t n = 0; n < parts.stamps.size(); ++n) {
        const int64_t start = n < parts.startTicks.size() ? parts.startTicks[n] : 0;
        w.difference(start, previous);
        previous = start;
    }
    for (size_t serial = 0; serial < parts.frameOfPacket.size(); ++serial) {
        // Against the packet's own number, since the two run close together: packets 0 to 3
        // holding frames 0, 3, 1, 2 store 0, 2, −1, −1, a byte each.
        w.difference(parts.frameOfPacket[serial], static_cast<int64_t>(serial));
    }
    int64_t previousFrame = 0;
    int64_t previousPosition = 0;
    for (const auto& key : parts.keys) {
        // A frame number outside the table uses 0 as its base. decode makes the same choice, so
        // the stamp comes back unchanged either way.
        const int64_t frameStamp = key.frame >= 0 && key.frame < static_cast<int64_t>(parts.stamps.size())
                                       ? parts.stamps[static_cast<size_t>(key.frame)]
                                       : 0;
        w.difference(key.frame, previousFrame);
        w.difference(key.seekTs, key.stamp);
        w.difference(key.stamp, frameStamp);
        w.difference(key.position, previousPosition);
        w.difference(key.serial, key.frame);
        previousFrame = key.frame;
        previousPosition = key.position;
    }
    // Covers everything before it, the magic and header included, so it has to be taken last.
    const Checksum sum = checksumOf(w.bytes());
    w.raw(sum.data(), sum.size());
    // bytes() returns a reference, so without the move the whole entry would be copied.
    return std::move(w.bytes());
}

std::optional<FrameIndex::Parts> IndexStore::decode(std::string_view bytes, const FileIdentity& id)
{
    // Also keeps the subtraction below from wrapping round on a short file.
    if (bytes.size() < kHeaderBytes + kChecksumBytes) {
        return std::nullopt;
    }
    const std::string_view content = bytes.substr(0, bytes.size() - kChecksumBytes);
    const Checksum sum = checksumOf(content);
    if (std::memcmp(sum.data(), bytes.data() + content.size(), sum.size()) != 0
        || std::memcmp(content.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    Reader r(content.substr(sizeof kMagic));
    Versions versions;
    versions.format = static_cast<uint32_t>(r.fixed(4));
    versions.avformat = static_cast<uint32_t>(r.fixed(4));
    versions.avcodec = static_cast<uint32_t>(r.fixed(4));
    const Versions now = Versions::current();
    // The operands read as they are tested, from left to right: the zero word must be taken before
    // the identity that follows it.
    if (versions.format != now.format || versions.avformat != now.avformat || versions.avcodec != now.avcodec
        || r.fixed(4) != 0 || !(readIdentity(r) == id)) {
        return std::nullopt;
    }
    FrameIndex::Parts parts;
    parts.timeBase.num = static_cast<int32_t>(r.fixed(4));
    parts.timeBase.den = static_cast<int32_t>(r.fixed(4));
    const uint64_t frames = r.fixed(8);
    const uint64_t packets = r.fixed(8);
    const uint64_t keys = r.fixed(8);
    parts.lastDuration = std::bit_cast<double>(r.fixed(8));
    // Every value takes a byte at least: two per frame, one per packet, five per key frame. The
    // counts are checked against what is left before anything is sized by them.
    const uint64_t left = r.left();
    // The single limits come first so that the sum cannot overflow. The sum is still needed: with
    // 100 bytes left, 40 frames and 40 packets pass one by one but need 120.
    if (!r.ok() || frames > left / 2 || (packets != 0 && packets != frames) || keys > left / 5
        || 2 * frames + packets + 5 * keys > left) {
        return std::nullopt;
    }
    parts.stamps.resize(frames);
    parts.startTicks.resize(frames);
    parts.frameOfPacket.resize(packets);
    parts.keys.resize(keys);
    int64_t previous = 0;
    for (auto& stamp : parts.stamps) {
        stamp = previous = r.after(previous);
    }
    previous = 0;
    for (auto& start : parts.startTicks) {
        start = previous = r.after(previous);
    }
    for (size_t serial = 0; serial < packets; ++serial) {
        parts.frameOfPacket[serial] = r.after(static_cast<int64_t>(serial));
    }
    int64_t previousFrame = 0;
    int64_t previousPosition = 0;
    for (auto& key : parts.keys) {
        key.frame = r.after(previousFrame);
        // The file holds this difference before the stamp it is based on, so it waits here until
        // key.stamp is known.
        const uint64_t seekFromStamp = unzigzag(r.varint());
        const uint64_t stampFromFrame = unzigzag(r.varint());
        const int64_t frameStamp = key.frame >= 0 && static_cast<uint64_t>(key.frame) < frames
                                       ? parts.stamps[static_cast<size_t>(key.frame)]
                                       : 0;
        key.stamp = plus(frameStamp, stampFromFrame);
        key.seekTs = plus(key.stamp, seekFromStamp);
        key.position = r.after(previousPosition);
        key.serial = r.after(key.frame);
        previousFrame = key.frame;
        previousPosition = key.position;
    }
    // Bytes left over are refused as well: the counts must use up the content exactly.
    if (!r.ok() || r.left() != 0) {
        return std::nullopt;
    }
    return parts;
}

std::optional<FrameIndex> IndexStore::load(const FileIdentity& id, const DemuxSource& source) const
{
    if (!enabled()) {
        return std::nullopt;
    }
    // The tables grow to several times the size of their bytes. Running out of memory for them is
    // treated as having no entry.
    try {
        const std::string path = entryPath(id);
        const auto bytes = readEntry(path);
        auto parts = bytes ? decode(*bytes, id) : std::nullopt;
        auto index = parts ? FrameIndex::fromParts(std::move(*parts), source) : std::nullopt;
        if (index) {
            // Used now: the last to go when the folder is trimmed.
            ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
        }
        return index;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// True once the entry stands under its final name; false when the store is disabled, memory runs
// out or the writing fails.
bool IndexStore::save(const FileIdentity& id, const FrameIndex& index) const
{
    if (!enabled()) {
        return false;
    }
    try {
        return write(id, encode(id, index.parts()));
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool IndexStore::write(const FileIdentity& id, std::string_view bytes) const
{
    if (!makeFolder(folder_)) {
        return false;
    }
    const std::string path = entryPath(id);
    // In the same folder as the entry, so that the rename stays within one file system and
    // replaces an older entry in one step. mkostemp fills in the six X's, which keeps two writers
    // of the same clip apart.
    std::string temporary = folder_ + "/" + std::string(kTemporaryPrefix) + id.key() + "-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // close stands on the left so that it runs even after a failed write; the other way round the
    // descriptor would leak.
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    trim(path);
    return true;
}

// Removes the least recently used entries until the rest fit the cap, and clears out abandoned
// temporary files on the way. `keep`, the entry just written, stays even if it exceeds the cap
// alone.
void IndexStore::trim(const std::string& keep) const
{
    struct Entry {
        timespec used;
        uint64_t bytes;
        std::string path;
    };
    // Closes the folder on every way out, an exception while the list grows included.
    struct Closer {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, Closer> dir(::opendir(folder_.c_str()));
    if (!dir) {
        return;
    }
    std::vector<Entry> entries;
    uint64_t total = 0;
    const time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        const bool temporary = name.starts_with(kTemporaryPrefix);
        const bool entry = !temporary && name.ends_with(kEntrySuffix) && name.front() != '.';
        if (!entry && !temporary) {
            continue;
        }
        std::string path = folder_ + "/" + std::string(name);
        struct stat st {};
        // lstat does not follow links, so a symbolic link is passed over, neither counted nor
        // removed.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (temporary) {
            // A modification time in the future gives a negative age, and the file is kept.
            if (now - st.st_mtim.tv_sec > kAbandonedSeconds) {
                ::unlink(path.c_str());
            }
            continue;
        }
        // Temporary files have already been skipped, so they do not count towards the cap.
        total += static_cast<uint64_t>(st.st_size);
        entries.push_back({st.st_mtim, static_cast<uint64_t>(st.st_size), std::move(path)});
    }
    if (total <= capBytes_) {
        return;
    }
    // Oldest first by modification time, which load renews at each use; nanoseconds decide within
    // the same second.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec < b.used.tv_sec : a.used.tv_nsec < b.used.tv_nsec;
    });
    for (const Entry& e : entries) {
        if (total <= capBytes_) {
            break;
        }
        // The total falls only when the file is really gone, so a failed unlink moves on to the
        // next oldest. With a cap of 100 and sizes 60, 50 and 30 from the oldest on, removing the
        // first leaves 80 and the loop ends.
        if (e.path != keep && ::unlink(e.path.c_str()) == 0) {
            total -= e.bytes;
        }
    }
}

} // namespace velmora::media
