/*
 * Sends synthetic mouse and keyboard events to the X server and reads frame numbers and pixels
 * back from the root window. Each read copies a rectangle with XGetImage, decodes it if it has 32
 * bits per pixel and frees it before returning. Input calls share the one display connection:
 * pointer moves and focus changes wait for the server, while presses are only flushed, so a caller
 * aims first and then presses.
 */
#include "xscreen.h"

#include "clipmaker.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>

namespace window_bench {

XScreen::XScreen()
{
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the X display (DISPLAY is not set or not reachable)");
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
        // The destructor does not run when a constructor throws, so the connection has to be
        // closed here.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTest extension");
    }
}

XScreen::~XScreen() { XCloseDisplay(display_); }

int64_t XScreen::frameIn(const QRect& strip) { return bandIn(strip, false); }

int64_t XScreen::mirroredFrameIn(const QRect& strip) { return bandIn(strip, true); }

int64_t XScreen::bandIn(const QRect& strip, bool mirrored)
{
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), strip.x(), strip.y(),
                              static_cast<unsigned>(strip.width()), static_cast<unsigned>(strip.height()),
                              AllPlanes, ZPixmap);
    if (!image) return -1;
    int64_t frame = -1;
    // A 24-bit screen comes back as 32-bit words 0x00RRGGBB: the layout the reader expects.
    if (image->bits_per_pixel == 32) {
        const auto* pixels = reinterpret_cast<const uint8_t*>(image->data);
        if (!mirrored) {
            frame = velmora::testclips::readFrameNumber(pixels, image->width, image->height, image->bytes_per_line);
        } else {
            // The band read backwards along its rows is what the pattern reader takes for a half turn.
            const auto reading = velmora::testclips::readPattern(pixels, image->width, image->height, image->bytes_per_line);
            // Any other rotation leaves -1, so a band that is not mirrored is not reported as a
            // mirrored one.
            if (reading.rotation == 180) frame = reading.number;
        }
    }
    XDestroyImage(image);
    return frame;
}

std::vector<int64_t> XScreen::framesIn(const std::vector<QRect>& strips)
{
    // A null rectangle adds nothing to a union, so this grows into the smallest rectangle holding
    // every strip.
    QRect all;
    for (const QRect& s : strips) all = all.united(s);
    std::vector<int64_t> frames(strips.size(), -1);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), all.x(), all.y(), static_cast<unsigned>(all.width()),
                              static_cast<unsigned>(all.height()), AllPlanes, ZPixmap);
    if (!image) return frames;
    if (image->bits_per_pixel == 32) {
        for (size_t i = 0; i < strips.size(); ++i) {
            // Strips become relative to the grabbed image. With strips at (100, 50) and (900, 50)
            // the image starts at (100, 50), so the second moves to (800, 0) and its pixels begin
            // 3200 bytes into the first row.
            const QRect s = strips[i].translated(-all.topLeft());
            const auto* pixels = reinterpret_cast<const uint8_t*>(image->data) + s.y() * image->bytes_per_line + s.x() * 4;
            frames[i] = velmora::testclips::readFrameNumber(pixels, s.width(), s.height(), image->bytes_per_line);
        }
    }
    XDestroyImage(image);
    return frames;
}

std::vector<uint32_t> XScreen::row(QPoint from, int width)
{
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), from.x(), from.y(), static_cast<unsigned>(width),
                              1, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<uint32_t> pixels;
    if (image->bits_per_pixel == 32) {
        const auto* words = reinterpret_cast<const uint32_t*>(image->data);
        pixels.assign(words, words + width);
    }
    // This frees the pixel data too, so the words are copied out beforehand.
    XDestroyImage(image);
    return pixels;
}

void XScreen::press()
{
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    // Flushing sends the event without waiting for a reply, so no round trip is added to the
    // press.
    XFlush(display_);
}

void XScreen::release()
{
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void XScreen::movePointer(QPoint at)
{
    XTestFakeMotionEvent(display_, -1, at.x(), at.y(), CurrentTime);
    // Waits until the server has processed the motion, so a following click lands at the new
    // place.
    XSync(display_, False);
}

void XScreen::click()
{
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XFlush(display_);
}

void XScreen::key(const char* keysym)
{
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(keysym));
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void XScreen::focusUnderPointer()
{
    // With PointerRoot the focus keeps following the pointer, so move the pointer first and leave
    // it there while keys are sent.
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

} // namespace window_bench
