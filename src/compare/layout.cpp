/*
 * Works out where two pictures of different size and shape lie in one shared frame, and draws them
 * there as a single image. arrange() does the geometry: it keeps the first picture at its own size
 * and brings the second to it. composite() is the whole path: it mirrors both pictures if asked,
 * then either sends them to differenceOnto() or paints them on a black canvas at the places
 * arrange() gave. Nothing is kept between calls.
 */
#include "compare/layout.h"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora::compare {

namespace {

// `picture` fitted inside `box`, proportions kept, centred, in whole pixels.
QRect fittedInside(QSize picture, const QRect& box)
{
    if (picture.isEmpty() || box.isEmpty()) return box;
    // 640x480 in a box of 1920x1080 becomes 1440x1080, set 240 pixels in from the left. A very
    // thin picture could round to a side of 0, so each side is held at 1 or more.
    const QSize size = picture.scaled(box.size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(box.left() + (box.width() - size.width()) / 2, box.top() + (box.height() - size.height()) / 2,
                 size.width(), size.height());
}

// The length that keeps proportions when the other side goes from `from` to `to`: 1920 with 1080
// going to 720 gives 1280. `from` must not be 0, which arrange() sees to.
int scaledLength(int length, int to, int from) { return std::max(1, int(std::lround(double(length) * to / from))); }

QImage asRgb32(const QImage& image)
{
    return image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

Layout nextLayout(Layout layout) { return static_cast<Layout>((static_cast<int>(layout) + 1) % kLayouts); }

QString layoutName(Layout layout)
{
    switch (layout) {
    case Layout::SideBySide: return QCoreApplication::translate("velmora::compare", "Side by side");
    case Layout::TopAndBottom: return QCoreApplication::translate("velmora::compare", "Top and bottom");
    case Layout::Overlay: return QCoreApplication::translate("velmora::compare", "Overlay");
    case Layout::Wipe: return QCoreApplication::translate("velmora::compare", "Wipe");
    case Layout::Difference: return QCoreApplication::translate("velmora::compare", "Difference");
    }
    return {};
}

// Side by side, the second takes the first's height: 640x480 next to 1920x1080 becomes 1440x1080
// at x 1920, and the natural size is 3360x1080. Top and bottom does the same with the widths. In
// the other layouts the second lies inside the first, so the natural size is the first's.
Arrangement arrange(QSize first, QSize second, Layout layout)
{
    Arrangement a;
    first = first.expandedTo(QSize(1, 1));
    second = second.expandedTo(QSize(1, 1));
    a.first = QRect(QPoint(0, 0), first);
    switch (layout) {
    case Layout::SideBySide:
        a.second = QRect(first.width(), 0, scaledLength(second.width(), first.height(), second.height()), first.height());
        a.natural = QSize(first.width() + a.second.width(), first.height());
        break;
    case Layout::TopAndBottom:
        a.second = QRect(0, first.height(), first.width(), scaledLength(second.height(), first.width(), second.width()));
        a.natural = QSize(first.width(), first.height() + a.second.height());
        break;
    case Layout::Overlay:
    case Layout::Wipe:
    case Layout::Difference:
        a.second = fittedInside(second, a.first);
        a.natural = first;
        break;
    }
    return a;
}

// Each colour channel is the distance between the two, times the gain, capped at 255. With a gain
// of 4, 100 against 90 gives 40, and 200 against 100 gives 255. A second of another size is
// stretched out of proportion here, so differenceOnto() fits it beforehand.
QImage difference(const QImage& first, const QImage& second, int gain)
{
    const QImage a = asRgb32(first);
    const QImage b = asRgb32(second.size() == first.size()
                                 ? second
                                 : second.scaled(first.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    gain = std::clamp(gain, 1, kLargestGain);
    QImage out(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        auto* po = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            uint32_t pixel = 0xff000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int ca = int((pa[x] >> shift) & 0xffu);
                const int cb = int((pb[x] >> shift) & 0xffu);
                const int d = std::min(255, std::abs(ca - cb) * gain);
                pixel |= uint32_t(d) << shift;
            }
            po[x] = pixel;
        }
    }
    return out;
}

QImage differenceOnto(const QImage& first, const QImage& second, int gain)
{
    if (second.size() == first.size()) return difference(first, second, gain);
    const Arrangement place = arrange(first.size(), second.size(), Layout::Difference);
    QImage onto(first.size(), QImage::Format_RGB32);
    // Where the fitted second leaves a margin, the first is compared with black and so shows
    // itself, times the gain.
    onto.fill(Qt::black);
    QPainter painter(&onto);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place.second, second);
    painter.end();
    return difference(first, onto, gain);
}

QImage composite(const QImage& first, const QImage& second, const Look& look, bool mirrored)
{
    // Mirrored before they are placed, so the first stays on the left and the divider keeps its
    // side; only the contents turn over.
    const QImage a = mirrored ? first.mirrored(true, false) : first;
    const QImage b = mirrored ? second.mirrored(true, false) : second;
    if (look.layout == Layout::Difference) return differenceOnto(a, b, look.gain);
    const Arrangement place = arrange(a.size(), b.size(), look.layout);
    QImage out(place.natural, QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(place.first, a);
    switch (look.layout) {
    case Layout::SideBySide:
    case Layout::TopAndBottom:
        painter.drawImage(place.second, b);
        break;
    case Layout::Overlay:
        painter.setOpacity(std::clamp(look.opacity, 0.0, 1.0));
        painter.drawImage(place.second, b);
        break;
    case Layout::Wipe: {
        // The second beyond the divider: right of it, or below it.
        const double at = std::clamp(look.divider, 0.0, 1.0);
        const QRect& r = place.first;
        painter.setClipRect(look.wipeDown ? QRect(r.left(), r.top() + int(std::lround(at * r.height())), r.width(), r.height())
                                          : QRect(r.left() + int(std::lround(at * r.width())), r.top(), r.width(), r.height()));
        painter.drawImage(place.second, b);
        break;
    }
    case Layout::Difference:
        break;
    }
    return out;
}

} // namespace velmora::compare
