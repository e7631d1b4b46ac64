/*
 * Turns a path into an open descriptor or a MediaError. The kind of file is checked on the
 * descriptor, not on the path, so the answer holds for the very file that is returned.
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
    // A path that ends in a slash has no last part to show and stays whole: "/clips/" is kept,
    // "/clips/a.avi" becomes "a.avi".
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

int openClipFile(const std::string& path)
{
    auto fail = [&](const std::string& reason) { throw MediaError(openErrorText(path, reason)); };
    if (path.empty()) {
        fail("No file name was given");
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(std::strerror(errno));
    }
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    const int statErrno = errno;
    const char* refusal = rc != 0            ? std::strerror(statErrno)
                          : S_ISDIR(st.st_mode) ? "It is a folder, not a file"
                          : !S_ISREG(st.st_mode) ? "It is not a regular file"
                                                 : nullptr;
    // fail throws, so the descriptor has to be closed first or it would leak.
    if (refusal) {
        ::close(fd);
        fail(refusal);
    }
    return fd;
}

} // namespace velmora::media
