#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora::media {

// Every failure of the engine: a plain sentence naming the file and the reason,
// e.g. Cannot open "clip.avi": Invalid data found when processing input
//
// A failure that stands, and is raised again at each look (every read of the state of a clip that
// could not be opened), carries the number of its occurrence, the same each time, so that the
// program reports it once; a failure raised once carries 0.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    MediaError(const std::string& message, uint64_t occurrence) : std::runtime_error(message), occurrence_(occurrence) {}

    uint64_t occurrence() const { return occurrence_; }

private:
    uint64_t occurrence_ = 0;
};

// `Cannot open "<file name>": <reason>`: the one form of every error about opening a clip,
// whichever layer finds the fault. It names the file without its folder.
std::string openErrorText(const std::string& path, const std::string& reason);

// Opens `path` for reading where a regular file stands there, without ever blocking on anything
// else (opening a named pipe waits for a writer for good). Returns the descriptor, which the
// caller closes, or -1 with the reason in `whyNot`: the system's, "It is a folder, not a file" or
// "It is not a regular file". For every file of the user's that the program reads.
int openRegularFile(const std::string& path, std::string& whyNot);

// Opens `path` for reading and refuses what can never be a clip: no name, a file that cannot be
// opened, a folder, anything but a regular file. Opens without blocking, so that a named pipe
// cannot hang the caller. Returns the descriptor, which the caller closes; throws MediaError.
int openClipFile(const std::string& path);

} // namespace velmora::media
