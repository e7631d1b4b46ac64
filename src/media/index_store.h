#pragma once

#include "media/file_identity.h"
#include "media/frame_index.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::media {

class DemuxSource;

// Complete frame indexes kept between runs, so that a clip opened again is ready without reading
// its packets. A cache: entries may vanish at any time, and none is trusted unchecked. An entry
// that is damaged, cut short, of another format or library version, of another file, or whose
// content breaks the index's invariants is ignored, and replaced once the index is built again.
//
// One file per clip, named "<identity key>.index", little-endian:
//   offset  0   8  magic "VELMIDX\n"
//           8   4  format version (kFormatVersion)
//          12   4  avformat_version() of the library that read the clip
//          16   4  avcodec_version()
//          20   4  zero
//          24  48  the clip's identity: size, modification time (ns), head and tail hashes
//          72   4  time base numerator, 76 4 denominator (int32)
//          80   8  frame count, 88 8 packet count (0 or the frame count), 96 8 key-frame count
//         104   8  the last frame's duration in seconds (IEEE double)
//         112      the tables, each value a LEB128 varint of a zigzagged difference (wrapping):
//                  per frame its stamp and its start in ticks, each less the previous frame's;
//                  per packet its frame less its serial; per key frame its frame less the
//                  previous key's, its seek stamp less its stamp, its stamp less its frame's
//                  stamp, its position less the previous key's, its serial less its frame
//   end − 16   16  MurmurHash3 (x64, 128 bits, seed 0) of everything before it
// Written to a temporary file in the same folder, flushed to the disk and renamed over the old
// entry. The folder is kept under a size cap, the least recently used entries going first; an
// entry found is touched.
//
// Any thread; instances share nothing but the folder. Nothing here throws for what the folder
// holds or refuses: a folder that cannot be made, read or written only means nothing is kept.
class IndexStore {
public:
    // Raised whenever what FrameIndex::build makes of a file changes (how frames are numbered,
    // how the time line is laid), not only when the bytes are laid out anew: entries kept by an
    // earlier build are stale then.
    static constexpr uint32_t kFormatVersion = 1;
    static constexpr size_t kHeaderBytes = 112;
    static constexpr size_t kChecksumBytes = 16;
    static constexpr uint64_t kDefaultCapBytes = uint64_t{256} << 20;

    // The versions an entry was written with; an entry of any others is stale.
    struct Versions {
        uint32_t format = kFormatVersion;
        uint32_t avformat = 0;
        uint32_t avcodec = 0;
        static Versions current();
    };

    // $XDG_CACHE_HOME/velmora, else $HOME/.cache/velmora; relative settings count as unset
    // (as the base-directory rules say). Empty when neither gives a folder: nothing is kept.
    static std::string defaultFolder();

    // An empty folder keeps nothing.
    explicit IndexStore(std::string folder, uint64_t capBytes = kDefaultCapBytes);

    bool enabled() const { return !folder_.empty(); }
    std::string entryPath(const FileIdentity& id) const;

    // The kept index of the clip with this identity, open in `source`; nothing when there is no
    // sound entry for it.
    std::optional<FrameIndex> load(const FileIdentity& id, const DemuxSource& source) const;
    // Keeps `index` for the clip with this identity, then trims the folder to the cap. False when
    // it could not be written (the clip is then just not kept).
    bool save(const FileIdentity& id, const FrameIndex& index) const;

    // The entry's bytes, and back. decode() checks the form (bounds, counts, checksum, versions,
    // identity); the content is checked when an index is made of it (FrameIndex::fromParts).
    static std::string encode(const FileIdentity& id, const FrameIndex::Parts& parts,
                              const Versions& versions = Versions::current());
    static std::optional<FrameIndex::Parts> decode(std::string_view bytes, const FileIdentity& id);

private:
    bool write(const FileIdentity& id, std::string_view bytes) const;
    void trim(const std::string& keep) const;

    std::string folder_;
    uint64_t capBytes_;
};

} // namespace velmora::media
