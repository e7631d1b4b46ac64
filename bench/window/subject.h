#pragma once

#include "mpv_ipc.h"

#include <QProcess>
#include <QPointF>
#include <QRect>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace window_bench {

class XScreen;

// The clip both players show.
struct Clip {
    QString path;
    int64_t frames = 0;
    int fps = 0;
    int width = 0;
    int height = 0;
};

// A player shown on the X server, driven as a user drives it. Untimed preparation (goTo, aim*)
// is kept apart from the one input each measurement times (press*).
class Subject {
public:
    virtual ~Subject() = default;
    virtual QString name() const = 0;
    // A strip of the screen across the clip maker's frame band of the picture.
    virtual QRect band() const = 0;
    // Asks for frame n by a command; the caller waits for the screen to show it.
    virtual void goTo(int64_t n) = 0;
    // Puts the pointer (and the keyboard focus) where the next press goes.
    virtual void aimBack() = 0;
    virtual void aimForward() = 0;
    virtual void pressBack() = 0;
    virtual void pressForward() = 0;
    // The player's own step keys, held: aimKeys() gives its picture the keyboard focus, then
    // each keyBack() / keyForward() is one press of the key (one auto-repeat).
    virtual void aimKeys() = 0;
    virtual void keyBack() = 0;
    virtual void keyForward() = 0;
    // Prepares a seek by the position tracker from frame `from`; returns the frame it will ask for.
    virtual int64_t aimSeek(int64_t from) = 0;
    virtual void pressSeek() = 0;

    // Looking closer (Velmora's view only): puts the view's state as the user's keys and drag
    // would; returns where the overview lies on the screen, empty when none shows.
    virtual QRect setView(double, QPointF, bool)
    {
        throw std::runtime_error(name().toStdString() + ": no view to set");
    }
    // Where the picture lies on the screen.
    virtual QRect picture() const { return band(); }
    // Velmora only: `count` drawings of every kind on the whole clip, as loaded with it (so that
    // nothing is written beside the benchmark's clip). False where the player draws none.
    virtual bool addDrawings(int) { return false; }
    // Ghosts of the neighbouring frames (Velmora's view only): `before` and `after` a side, 0 and
    // 0 off; whether frame n is on the screen with every ghost it asks for.
    virtual void setGhosts(int, int) { throw std::runtime_error(name().toStdString() + ": no ghosts"); }
    virtual bool ghostsComplete(int64_t) { return false; }
    // Velmora only: compares its clip with the one at `path` (side by side, one frame a step, paused
    // on frame 0 of both); where the two pictures lie on the screen.
    virtual std::pair<QRect, QRect> compareWith(const QString&)
    {
        throw std::runtime_error(name().toStdString() + ": no comparing");
    }
};

// Velmora: the program's own windows (main window and video window) in a child process; steps
// by clicks on sbPrevFrame / sbNextFrame or by its Left / Right keys in the video window, seeks
// by a click on the tracker's groove.
std::unique_ptr<Subject> startVelmora(XScreen& screen, const Clip& clip, const QString& self, QPoint origin);
// The child's body: the program's windows with the clip loaded, the step size set to one frame,
// paused; answers the parent's setup commands on standard input.
int serveVelmora(int argc, char** argv, const QString& clip);

// mpv in its own window (--vo=x11, --keep-open, paused): keys "," and "." step; an exact seek
// through its IPC socket stands for the tracker.
std::unique_ptr<Subject> startMpv(XScreen& screen, const Clip& clip, QPoint origin);

} // namespace window_bench
