#pragma once

// What the engine's tests and the window tests share without Qt: the quickest clip, the frame
// number an engine picture shows, a folder of a test's own, the time a test waited.

#include "clipmaker.h"
#include "media/picture.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// MJPEG in AVI, 320 × 240 at 25 fps, with a tone where asked: the quickest clip to make and to
// decode, for tests of what a player does rather than of what a codec gives.
velmora::testclips::ClipSpec quickClip(int frames, bool audio = false);

// The frame number the picture shows, read from its pixels; −1 without a picture or a number.
int64_t numberOn(const velmora::media::PicturePtr& picture);

// A fresh folder under the system's temporary folder, removed with all it holds with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

double secondsSince(std::chrono::steady_clock::time_point start);

// Runs `read` while a named pipe that no program writes to stands at `path` (made for the call,
// removed after it). A read that opens the pipe waits for a writer for good: where `read` has not
// come back within a generous bound, a writer comes and goes to let it end. Returns whether
// `read` came back by itself.
bool returnsWithAPipeAt(const std::string& path, const std::function<void()>& read);

} // namespace testsupport
