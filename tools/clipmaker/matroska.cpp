// Joining recordings: appending a file, and rewriting the times of a Matroska file in place.
#include "internal.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace velmora::testclips::detail {
namespace {

// Joins recordings on disk in two ways: one adds a file's bytes to the end of another and deletes
// the source, the other overwrites time fields inside a Matroska file. For the second, EbmlFile
// parses element headers and forChildren walks from the segment down to durations, cluster times
// and cue times. Each rewrite keeps the element's byte count, so sizes and positions elsewhere
// stay valid. Errors are thrown as std::runtime_error, and fields rewritten before an error stay
// rewritten.
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kDuration = 0x4489;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kClusterTime = 0xE7;
constexpr uint32_t kCues = 0x1C53BB6B;
constexpr uint32_t kCuePoint = 0xBB;
constexpr uint32_t kCueTime = 0xB3;

struct Element {
    uint32_t id = 0;
    int64_t dataStart = 0;
    int64_t size = 0;
    int64_t end() const { return dataStart + size; }
};

class EbmlFile {
public:
    // Opening with in and out together neither creates nor truncates the file, so it must already
    // exist.
    explicit EbmlFile(const std::string& path) : path_(path), file_(path, std::ios::binary | std::ios::in | std::ios::out)
    {
        if (!file_)
            fail("cannot open it");
        file_.seekg(0, std::ios::end);
        length_ = file_.tellg();
    }

    int64_t length() const { return length_; }

    // The element starting at `at`; its size is clipped to the file (an unknown size runs to the end).
    Element element(int64_t at)
    {
        Element e;
        int idLength = 0;
        e.id = static_cast<uint32_t>(number(at, 4, false, idLength));
        int sizeLength = 0;
        e.size = number(at + idLength, 8, true, sizeLength);
        e.dataStart = at + idLength + sizeLength;
        if (e.size < 0 || e.end() > length_)
            e.size = length_ - e.dataStart;
        return e;
    }

    // Payloads are big-endian: the bytes 01 2C give 1 << 8 | 0x2C = 300. An empty element reads as
    // 0.
    uint64_t readUnsigned(const Element& e)
    {
        uint64_t v = 0;
        for (uint8_t b : bytes(e.dataStart, static_cast<int>(e.size)))
            v = v << 8 | b;
        return v;
    }

    // Fills the element's existing width from the last byte backwards, so 300 in three bytes
    // becomes 00 01 2C. Whatever is left in v afterwards did not fit, and that is checked before
    // anything is written.
    void writeUnsigned(const Element& e, uint64_t v)
    {
        std::vector<uint8_t> out(static_cast<size_t>(e.size));
        for (size_t i = out.size(); i-- > 0; v >>= 8)
            out[i] = static_cast<uint8_t>(v);
        if (v)
            fail("a new time does not fit its element");
        write(e.dataStart, out);
    }

    // The float's bit pattern goes through writeUnsigned so that it lands big-endian whatever the
    // host's byte order.
    void writeFloat(const Element& e, double value)
    {
        uint64_t bits = 0;
        if (e.size == 4) {
            const float f = static_cast<float>(value);
            uint32_t b32 = 0;
            std::memcpy(&b32, &f, sizeof b32);
            bits = b32;
        } else if (e.size == 8) {
            std::memcpy(&bits, &value, sizeof bits);
        } else {
            fail("its duration is neither 4 nor 8 bytes");
        }
        writeUnsigned(e, bits);
    }

    [[noreturn]] void fail(const std::string& why) const
    {
        throw std::runtime_error("cannot restart the stamps of " + path_ + ": " + why);
    }

private:
    // An EBML variable-length number: the count of leading zero bits of its first byte gives its
    // length. IDs keep their length marker; sizes drop it, and all ones means "unknown" (-1).
    int64_t number(int64_t at, int maxLength, bool isSize, int& length)
    {
        const uint8_t first = bytes(at, 1)[0];
        length = 1;
        // Without a marker bit the loop stops at maxLength + 1: a first byte of 0x08 in an ID
        // gives 5, over the limit of 4.
        while (length <= maxLength && !(first & (0x80 >> (length - 1))))
            ++length;
        if (length > maxLength)
            fail("damaged element header");
        const std::vector<uint8_t> all = bytes(at, length);
        // For a size stored as 40 7F the length is 2, the mask 0x3F leaves 0, and the loop below
        // adds 0x7F, giving 127.
        uint64_t v = isSize ? (first & (0xFF >> length)) : first;
        bool allOnes = isSize && v == (0xFFu >> length);
        for (int i = 1; i < length; ++i) {
            v = v << 8 | all[static_cast<size_t>(i)];
            allOnes = allOnes && all[static_cast<size_t>(i)] == 0xFF;
        }
        return allOnes ? -1 : static_cast<int64_t>(v);
    }

    std::vector<uint8_t> bytes(int64_t at, int count)
    {
        std::vector<uint8_t> out(static_cast<size_t>(count));
        file_.seekg(at);
        file_.read(reinterpret_cast<char*>(out.data()), count);
        if (!file_)
            fail("cut short");
        return out;
    }

    void write(int64_t at, const std::vector<uint8_t>& data)
    {
        // Reading and writing share one stream, and a std::fstream needs a seek when it switches
        // between them; every access here starts with one.
        file_.seekp(at);
        file_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        if (!file_)
            fail("cannot write");
    }

    std::string path_;
    std::fstream file_;
    int64_t length_ = 0;
};

// The next position comes from the header read before the visit, so visit may change a payload but
// not a size. A header takes at least two bytes, so the loop advances even over empty elements.
template <typename Visit>
void forChildren(EbmlFile& file, const Element& parent, Visit&& visit)
{
    for (int64_t at = parent.dataStart; at < parent.end();) {
        const Element child = file.element(at);
        visit(child);
        at = child.end();
    }
}

} // namespace

void appendFile(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::app);
    out << in.rdbuf();
    // Closing flushes the last buffered bytes and can itself fail, so the check comes after it and
    // the source is deleted only on success.
    out.close();
    if (!in || !out)
        throw std::runtime_error("cannot append " + from + " to " + to);
    std::remove(from.c_str());
}

// Stamps of at least half the offset count as the second recording and move down: with an offset
// of 1000, 1040 becomes 40 while 460 stays. The first recording must therefore end below half the
// offset, and the file's ticks must be milliseconds.
void restartMatroskaStamps(const std::string& path, int64_t offsetMs, double lengthMs)
{
    EbmlFile file(path);
    auto restart = [&](const Element& time) {
        const uint64_t t = file.readUnsigned(time);
        if (t >= static_cast<uint64_t>(offsetMs / 2))
            file.writeUnsigned(time, t - static_cast<uint64_t>(offsetMs));
    };
    int64_t at = 0;
    bool found = false;
    while (at < file.length()) {
        const Element top = file.element(at);
        at = top.end();
        if (top.id != kSegment)
            continue;
        found = true;
        forChildren(file, top, [&](const Element& e) {
            if (e.id == kInfo) {
                forChildren(file, e, [&](const Element& c) {
                    if (c.id == kDuration)
                        file.writeFloat(c, lengthMs);
                });
            } else if (e.id == kCluster) {
                // Blocks store their times relative to their cluster, so changing the cluster's
                // time moves all of its blocks.
                forChildren(file, e, [&](const Element& c) {
                    if (c.id == kClusterTime)
                        restart(c);
                });
            } else if (e.id == kCues) {
                // Cue times are absolute and need the same shift, or seeking would look for times
                // the clusters no longer have.
                forChildren(file, e, [&](const Element& point) {
                    if (point.id == kCuePoint)
                        forChildren(file, point, [&](const Element& c) {
                            if (c.id == kCueTime)
                                restart(c);
                        });
                });
            }
        });
    }
    if (!found)
        file.fail("no segment");
}

} // namespace velmora::testclips::detail
