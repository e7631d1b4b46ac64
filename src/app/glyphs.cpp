/*
 * Turns the compiled-in XPM arrays into the icons and pixmaps that the application object and the
 * main window's looks ask for. Each call parses its array afresh and keeps nothing here, so the
 * application object must already exist, as QPixmap requires.
 */
#include "app/glyphs.h"

// XPM images are C source: each file defines one array of strings.
#include "glyphs/close.xpm"
#include "glyphs/help.xpm"
#include "glyphs/minimize.xpm"
#include "glyphs/next-frame.xpm"
#include "glyphs/next-video.xpm"
#include "glyphs/pause.xpm"
#include "glyphs/play-disabled.xpm"
#include "glyphs/play.xpm"
#include "glyphs/prev-frame.xpm"
#include "glyphs/prev-video.xpm"
#include "glyphs/stop-disabled.xpm"
#include "glyphs/stop.xpm"
#include "glyphs/walker-16.xpm"
#include "glyphs/walker-32.xpm"

namespace velmora::glyphs {

namespace {

QIcon single(const char* const* xpm)
{
    return QIcon(QPixmap(xpm)); // Qt greys the disabled state itself
}

// An icon with its own disabled pixmap makes Qt show that one instead of greying the normal
// picture.
QIcon withDisabled(const char* const* normal, const char* const* disabled)
{
    QIcon icon;
    icon.addPixmap(QPixmap(normal), QIcon::Normal);
    icon.addPixmap(QPixmap(normal), QIcon::Active);
    icon.addPixmap(QPixmap(disabled), QIcon::Disabled);
    return icon;
}

} // namespace

QIcon play() { return withDisabled(play_xpm, play_disabled_xpm); }
QIcon pause() { return single(pause_xpm); }
QIcon stop() { return withDisabled(stop_xpm, stop_disabled_xpm); }
QIcon nextFrame() { return single(next_frame_xpm); }
QIcon prevFrame() { return single(prev_frame_xpm); }
QIcon nextVideo() { return single(next_video_xpm); }
QIcon prevVideo() { return single(prev_video_xpm); }
QIcon close() { return single(close_xpm); }
QIcon help() { return single(help_xpm); }
QIcon minimize() { return single(minimize_xpm); }
QPixmap walker16() { return QPixmap(walker_16_xpm); }

// Both pictures are added for the same mode and state, so QIcon chooses between them by the size a
// caller asks for.
QIcon applicationIcon()
{
    QIcon icon;
    icon.addPixmap(QPixmap(walker_16_xpm));
    icon.addPixmap(QPixmap(walker_32_xpm));
    return icon;
}

} // namespace velmora::glyphs
