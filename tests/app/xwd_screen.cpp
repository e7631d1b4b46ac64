/*
 * Runs the xwd tool on the root window and turns the dump it writes to standard output into an
 * RGB32 image. The header is read as big-endian words, while pixels follow the byte order that the
 * header names; each channel is then cut out by its mask and scaled to 8 bits. A tool that fails,
 * a pixel layout other than 32-bit ZPixmap or a dump shorter than its header implies gives a null
 * image.
 */
#include "xwd_screen.h"

#include <QProcess>

#include <bit>
#include <cstdint>

namespace {

// xwd writes its header and colour entries as big-endian 32-bit words.
uint32_t bigEndian(const QByteArray& data, qsizetype at)
{
    const auto* b = reinterpret_cast<const uint8_t*>(data.constData() + at);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// A colour channel of a true-colour pixel, scaled to 8 bits.
uint32_t channel(uint32_t pixel, uint32_t mask)
{
    // Shifting by the 32 trailing zeros of an empty mask would be undefined. Otherwise a 10-bit
    // 1023 becomes 1023 >> 2 = 255, and a 5-bit 31 becomes 31 << 3 = 248.
    if (!mask) return 0;
    const uint32_t value = (pixel & mask) >> std::countr_zero(mask);
    const int bits = std::popcount(mask);
    return bits >= 8 ? value >> (bits - 8) : value << (8 - bits);
}

} // namespace

namespace apptest {

QImage xwdScreen()
{
    QProcess xwd;
    xwd.start(QStringLiteral("xwd"), {QStringLiteral("-root"), QStringLiteral("-silent")});
    if (!xwd.waitForFinished(30000) || xwd.exitCode() != 0) return {};
    const QByteArray file = xwd.readAllStandardOutput();
    enum Field { HeaderSize = 0, Format = 2, Width = 4, Height = 5, ByteOrder = 7, BitsPerPixel = 11,
                 BytesPerLine = 12, RedMask = 14, GreenMask = 15, BlueMask = 16, Colours = 19, FieldCount = 25 };
    if (file.size() < FieldCount * 4) return {};
    const auto field = [&](int n) { return bigEndian(file, n * 4); };
    constexpr uint32_t kZPixmap = 2;
    const qsizetype width = field(Width), height = field(Height), stride = field(BytesPerLine);
    // The colour entries, 12 bytes each, lie between header and pixels: a header of 104 bytes with
    // 256 entries puts the first pixel at 104 + 3072 = 3176.
    const qsizetype pixels = qsizetype(field(HeaderSize)) + qsizetype(field(Colours)) * 12;
    if (field(Format) != kZPixmap || field(BitsPerPixel) != 32 || width <= 0 || height <= 0 || stride < width * 4
        || file.size() < pixels + stride * height)
        return {};
    const bool lsbFirst = field(ByteOrder) == 0;
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (qsizetype y = 0; y < height; ++y) {
        // Rows are stepped by the stride, which may exceed width * 4 when they are padded.
        const auto* row = reinterpret_cast<const uint8_t*>(file.constData() + pixels + y * stride);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qsizetype x = 0; x < width; ++x) {
            const uint8_t* b = row + x * 4;
            const uint32_t pixel = lsbFirst ? uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]
                                            : uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
            out[x] = qRgb(int(channel(pixel, field(RedMask))), int(channel(pixel, field(GreenMask))),
                          int(channel(pixel, field(BlueMask))));
        }
    }
    return image;
}

} // namespace apptest
