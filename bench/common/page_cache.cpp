/*
 * Works on a file through a descriptor opened for the length of one call, keeping no state in
 * between. One function asks the kernel to forget the file's cached pages; the other maps the file
 * and counts the pages still resident, so a caller can evict first and then measure what stayed
 * behind.
 */
#include "page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace bench {

bool evictFromPageCache(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ::fdatasync(fd);
    const bool done = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return done;
}

double residentFraction(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    double fraction = -1;
    // An empty file cannot be mapped and has no pages to divide by, so it keeps the -1.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            // Rounds up so that a partly filled last page gets its own entry: with 4096-byte
            // pages, 4097 bytes need two.
            std::vector<unsigned char> resident(static_cast<size_t>((st.st_size + page - 1) / page));
            if (::mincore(map, static_cast<size_t>(st.st_size), resident.data()) == 0) {
                size_t in = 0;
                // Only the lowest bit of an entry tells whether the page is resident.
                for (unsigned char r : resident) in += r & 1;
                fraction = static_cast<double>(in) / static_cast<double>(resident.size());
            }
            ::munmap(map, static_cast<size_t>(st.st_size));
        }
    }
    ::close(fd);
    return fraction;
}

} // namespace bench
