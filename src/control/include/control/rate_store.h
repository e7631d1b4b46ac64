#pragma once

#include <QString>

#include <string>

namespace velmora::frames {

// Rates the user set, each in a small text file of its own under the data folder: the capture
// rate of a clip (a phone's slow motion that the file does not tag, or tags wrongly), filed by the
// clip's identity (media::FileIdentity::key()), so that a renamed or copied clip keeps its rate
// and another file under the old name does not take it; and the frame rate of a numbered series
// of pictures, filed by the series (media::seriesOf).
//
// Each file is versioned:
//   Velmora capture rates 1            (or: Velmora series rates 1)
//   <32 hex digits> <frames per second>
// Read afresh at every look-up and before every change, so that two running programs lose
// nothing of each other's. Written to a temporary file that takes the name once complete. What
// cannot be read in it (a foreign or damaged file, lines that are no entries) is never trusted:
// the entries that can be read still count, and the first change keeps the unreadable file
// beside the new one (<name>.unreadable) instead of overwriting it. A file that exists but
// cannot be opened is not written over either. User-interface thread; no state of its own.
class RateStore {
public:
    // Which rates a file keeps: its first line, its name in the data folder, what a rate is.
    struct Kind {
        const char* header;
        const char* fileName;
        const char* what;
    };
    static const Kind kCaptureRates;
    static const Kind kSeriesRates;

    // `file` is the store's path; empty keeps nothing (no place for it).
    RateStore(const Kind& kind, QString file);
    // $XDG_DATA_HOME/velmora/<kind's file name>, else ~/.local/share/velmora/…; empty when the
    // environment names neither.
    static QString defaultFile(const Kind& kind);
    // The store of `kind` in its default file.
    static RateStore standard(const Kind& kind) { return RateStore(kind, defaultFile(kind)); }
    // The key a series is filed by: a digest of its folder and pattern.
    static std::string seriesKey(const std::string& series);

    const QString& file() const { return file_; }
    // The rate set under `key`, in frames per second; 0 when none is set or the store cannot be
    // read.
    double rateFor(const std::string& key) const;
    // Sets the rate under `key` (1 … 100,000 frames per second), or forgets it with 0. Throws
    // MediaError naming the store's file and the reason when the rate cannot be kept.
    void setRate(const std::string& key, double rate) const;

private:
    const Kind* kind_;
    QString file_;
};

} // namespace velmora::frames
