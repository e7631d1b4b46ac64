#pragma once

#include "drawings/drawing_set.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace velmora::drawings {

// The drawings of a clip in a small JSON file of their own, versioned:
//   {"format": "velmora-drawings", "version": 1,
//    "clip": {"name": "jump.mp4", "identity": "<FileIdentity::key()>", "frames": 250},
//    "calibration": {"a": [x, y], "b": [x, y], "length": 1.5, "unit": "m"},   (or absent)
//    "drawings": [{"kind": "angle", "frame": 12, "time": 0.48, "points": [[x, y], …],
//                  "lifetime": {"span": "frame" | "frames" | "clip", "frames": n},
//                  "signed": false, "toVertical": false, "text": "…",
//                  "track": [{"frame": 13, "x": …, "y": …, "byHand": false}, …]}, …]}
// Points are picture pixels, x to the right and y down, of the picture as the clip displays it.
//
// The file lies beside the clip, named after the clip's whole file name with ".velmora.json"
// added (jump.mp4.velmora.json); where the clip's folder cannot be written, in the user's data
// folder (velmora/drawings/<identity> <clip name>.velmora.json), found there by the clip's identity
// wherever the clip has gone. Written whole to a temporary file that takes the name once complete.
namespace store {

constexpr int kVersion = 1;

struct ClipFacts {
    QString path;     // the clip's path as opened
    QString identity; // media::FileIdentity::key(); empty where unknown
    int64_t frames = 0;
};

QByteArray encode(const DrawingSet::Contents& contents, const ClipFacts& clip);

// What a file held: the drawings, and the clip it was written for.
struct Decoded {
    DrawingSet::Contents contents;
    QString clipName;
    QString identity;
};
// Reads `bytes`; throws std::runtime_error with the reason where they are no drawings of ours
// (not JSON, another format or a later version, a value out of its range).
Decoded decode(const QByteArray& bytes);

} // namespace store

// Where one clip's drawings are kept, and keeping them. User-interface thread.
class DrawingStore {
public:
    // `dataFolder`: the user's data folder (media::userDataFolder()), empty for none.
    DrawingStore(store::ClipFacts clip, QString dataFolder);

    // The file beside the clip, and the one in the data folder.
    QString besideClip() const;
    QString inDataFolder() const;

    // What load() found.
    struct Found {
        QString file;                   // empty: no drawings anywhere
        std::optional<store::Decoded> decoded; // null: the file could not be read
        QString error;                  // why not, naming the file
        // The file names another file as its clip (another identity): offer it, do not trust it.
        bool otherClip = false;
    };
    // Beside the clip first, then in the data folder. Never throws.
    Found load();

    // Keeps the drawings; where no file is yet, beside the clip if that folder can be written,
    // else in the data folder. A file that could not be read, or that was written for another
    // clip and not taken, is first put aside (<file>.unreadable), never written over. Throws
    // MediaError naming the file and the reason.
    void save(const DrawingSet::Contents& contents);
    // The file written last (or to be written next).
    QString file() const { return file_; }
    // Take the file found as this clip's (the user said yes to drawings made for another).
    void adopt() { keepAside_ = false; }

private:
    store::ClipFacts clip_;
    QString dataFolder_;
    QString file_;          // where the drawings are kept, once known
    bool keepAside_ = false; // file_ holds something not ours to write over
};

} // namespace velmora::drawings
