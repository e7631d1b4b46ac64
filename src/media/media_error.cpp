/*
 * Opens clip files read-only and words the refusals for display: openClipFile throws as MediaError
 * what openRegularFile only reports through -1 and whyNot.
 */
#include "media/media_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora::media {

namespace {

std::string fileName(const std::string& path)
{
    auto slash = path.find_last_of('/');
    // A path ending in a slash, such as "/a/b/", would leave an empty name, so it is shown whole.
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return path;
    }
    return path.substr(slash + 1);
}

} // namespace

std::string openErrorText(const std::string& path, const std::string& reason)
{
    return "Cannot open \"" + fileName(path) + "\": " + reason;
}

// On success the caller owns the descriptor; on -1 nothing stays open.
int openRegularFile(const std::string& path, std::string& whyNot)
{
    // O_NONBLOCK keeps a FIFO without a writer from stalling the open; the type check on the
    // descriptor then refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        whyNot = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int statErrno = errno;
    const char* refusal = rc != 0            ? std::strerror(statErrno)
                          : S_ISDIR(st.st_mode) ? "It is a folder, not a file"
                          : !S_ISREG(st.st_mode) ? "It is not a regular file"
                                                 : nullptr;
    if (refusal) {
        ::close(fd);
        whyNot = refusal;
        return -1;
    }
    return fd;
}

int openClipFile(const std::string& path)
{
    if (path.empty()) {
        throw MediaError(openErrorText(path, "No file name was given"));
    }
    std::string whyNot;
    const int fd = openRegularFile(path, whyNot);
    if (fd < 0) {
        throw MediaError(openErrorText(path, whyNot));
    }
    return fd;
}

} // namespace velmora::media
