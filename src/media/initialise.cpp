/*
 * Sets glibc's process-wide malloc limits once; concurrent callers return only after they are in
 * place.
 */
#include "media/initialise.h"

#include <malloc.h>
#include <mutex>

namespace velmora::media {

void initialise()
{
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_ARENA_MAX, 1);
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
    });
}

} // namespace velmora::media
