#pragma once

#include <string>

namespace bench {

// Drops the file's pages from the page cache (posix_fadvise DONTNEED after writing back what is
// dirty), so that the next read of it comes from the disk, as after a reboot. Only this file:
// nothing else on the machine loses its cache. False when the file cannot be opened.
bool evictFromPageCache(const std::string& path);

// The fraction of the file's pages in the page cache now (mincore), 0 … 1; -1 when unknown.
double residentFraction(const std::string& path);

} // namespace bench
