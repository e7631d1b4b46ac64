// libFuzzer target: a mutated clip is opened, indexed and read at a few places. Anything but a
// MediaError (a crash, a hang, a leak, a sanitizer report) is a finding.
#include "media/clip_reader.h"
#include "media/media_error.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string clipPath()
{
    static std::string path = [] {
        char name[] = "/tmp/velmora-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        // atexit() takes a plain function pointer, so the lambda can capture nothing and the name
        // must be static. It is built before the handler is registered, so it is destroyed only
        // after the handler has run.
        static std::string made = name;
        std::atexit([] { ::unlink(made.c_str()); });
        return made;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = clipPath();
    // Opening with "wb" empties the file, so one path serves each input without remains of a
    // longer one.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::abort();
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    using velmora::media::ClipReader;
    ClipReader::Options options;
    options.cacheBudgetBytes = 64u << 20;
    try {
        auto reader = ClipReader::open(path, options);
        const int64_t count = reader->info().frameCount;
        // A count of 1 gives 0, 0, 0, 1, -1 and -1, so short clips also try numbers outside the
        // range.
        for (int64_t n : {int64_t{0}, count - 1, count / 2, int64_t{1}, count / 2 - 1, count - 2}) {
            auto picture = reader->picture(n);
            // The rows the picture claims must fit in its pixel buffer; the cast makes the product
            // a size_t.
            if (picture && static_cast<size_t>(picture->stride) * picture->height > picture->pixels.size()) {
                std::abort();
            }
        }
        reader->hintDirection(-1);
        reader->picture(count - 3);
        (void)reader->frameAtTime(reader->info().lengthSeconds / 2);
    } catch (const velmora::media::MediaError&) {
    }
    return 0;
}
