#pragma once

#include <QString>

#include <string>

namespace velmora::frames {

// The capture rates the user set for clips (a phone's slow motion that the file does not tag, or
// tags wrongly), filed by the clip's identity (media::FileIdentity::key()), so that a renamed or
// copied clip keeps its rate and another file under the old name does not take it.
//
// One small text file of its own, versioned:
//   Velmora capture rates 1
//   <32 hex digits> <frames per second>
// Read afresh at every look-up and before every change, so that two running programs lose
// nothing of each other's. Written to a temporary file that takes the name once complete. What
// cannot be read in it (a foreign or damaged file, lines that are no entries) is never trusted:
// the entries that can be read still count, and the first change keeps the unreadable file
// beside the new one (<name>.unreadable) instead of overwriting it. A file that exists but
// cannot be opened is not written over either. User-interface thread; no state of its own.
class CaptureRateStore {
public:
    // `file` is the store's path; empty keeps nothing (no place for it).
    explicit CaptureRateStore(QString file);
    // $XDG_DATA_HOME/velmora/capture-rates, else ~/.local/share/velmora/capture-rates; empty
    // when the environment names neither.
    static QString defaultFile();

    const QString& file() const { return file_; }
    // The rate set for the clip, in frames per second; 0 when none is set or the store cannot be
    // read.
    double rateFor(const std::string& fileKey) const;
    // Sets the clip's rate (1 … 100,000 frames per second), or forgets it with 0. Throws
    // MediaError naming the store's file and the reason when the rate cannot be kept.
    void setRate(const std::string& fileKey, double rate) const;

private:
    QString file_;
};

} // namespace velmora::frames
