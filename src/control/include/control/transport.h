#pragma once

#include "media/player.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace velmora::control {

// What the media control's position, tracker, display, transport buttons and keys act on: the
// control's own player, or, while two clips are compared, their shared position (src/compare),
// whose frames are the pair's joint steps. The control reads and drives it as it would one
// player; its interface is the player's. User-interface thread only; every call returns at once.
class Transport {
public:
    virtual ~Transport() = default;

    // State, position and what is played: for a pair, info.frameCount and lengthSeconds are its
    // joint steps and their time, info.width and height its picture's natural size.
    virtual media::PlayerSnapshot snapshot() const = 0;
    virtual std::vector<media::StateChange> takeStateChanges() = 0;
    virtual double frameStart(int64_t n) const = 0;
    virtual int64_t frameAtTime(double seconds) const = 0;

    virtual void run() = 0;
    virtual void play(int direction) = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seekToFrame(int64_t n) = 0;
    virtual void stepFrames(int64_t frames) = 0;
    virtual void setRate(double rate) = 0;
    virtual void setPlayCount(int count) = 0;
    virtual void setPingPong(bool on) = 0;
    virtual void setSelection(int64_t first, int64_t last) = 0;

    // Whether the picture on screen is the one the position names (always while running).
    virtual bool stillSettled() const = 0;
};

// A frame as saved: its number (for a pair, its joint step) and its picture.
struct FrameGrab {
    int64_t frame = -1;
    QImage image;
};

// Two clips compared in the control's picture area: their shared transport, and what the control
// shows, saves and asks in place of its own clip's.
class Comparison : public Transport {
public:
    // Lays the pictures out in the control's picture area (control coordinates).
    virtual void layOut(const QRect& area) = 0;
    // The panel's display row: both frame numbers and the offset.
    virtual QString positionText() const = 0;
    // The picture as saved and copied: the composite in the current layout, each side as its clip
    // displays it, not magnified. Waits, events going on, for a pair still being decoded; throws
    // MediaError naming the file whose frame cannot be decoded.
    virtual FrameGrab grab() = 0;
    // File names for a saved composite and for one of an exported range.
    virtual QString savedName(int64_t step) const = 0;
    virtual QString exportedName(int64_t step) const = 0;
    // Writes the composites of joint steps first … last into `folder`, showing progress over
    // `parent`; how many were written, and whether the user cancelled.
    struct Exported {
        int64_t written = 0;
        bool cancelled = false;
    };
    virtual Exported exportSteps(QWidget* parent, int64_t first, int64_t last, const QString& folder) = 0;
    // Moves the shared position to where the first clip shows its frame n.
    virtual void goToFirstClipFrame(int64_t n) = 0;
    // The control's wake-up: called on the user-interface thread whenever either clip has news,
    // after the pictures are on screen.
    virtual void setNews(std::function<void()> news) = 0;
};

} // namespace velmora::control
