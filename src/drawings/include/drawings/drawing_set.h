#pragma once

#include "drawings/drawing.h"

#include <QObject>

#include <cstdint>
#include <vector>

namespace velmora::drawings {

// The drawings of one clip and its calibration, with the user's changes undone and redone one
// at a time. Each change is one step (a shape drawn, moved, deleted; a tracking run; a new
// calibration). The set has one writer, the user's commands, and tells of every change it makes
// (changed), which the store writes and the views repaint on. User-interface thread only.
class DrawingSet : public QObject {
    Q_OBJECT

public:
    // The most steps kept for undo; the oldest go first.
    static constexpr size_t kUndoSteps = 500;

    struct Contents {
        std::vector<Drawing> drawings; // in the order drawn
        Calibration calibration;
        friend bool operator==(const Contents&, const Contents&) = default;
    };

    explicit DrawingSet(QObject* parent = nullptr);
    // The drawings shown on frame `n`, in the order drawn.
    static std::vector<const Drawing*> shownOn(const Contents& contents, int64_t n);

    const std::vector<Drawing>& drawings() const { return now_.drawings; }
    const Calibration& calibration() const { return now_.calibration; }
    const Contents& contents() const { return now_; }
    // Null when no drawing has the id.
    const Drawing* find(uint64_t id) const;
    std::vector<const Drawing*> shownOn(int64_t n) const { return shownOn(now_, n); }

    // --- Steps the user can undo. Each tells of the change.
    // Adds the drawing under a new id, which it returns.
    uint64_t add(Drawing drawing);
    // Puts `drawing` in the place of the one with its id (moved, edited, tracked); false if none.
    bool replace(const Drawing& drawing);
    bool remove(uint64_t id);
    void setCalibration(const Calibration& calibration);

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void undo();
    void redo();

    // Another clip's drawings (loaded from its file, or none): nothing to undo.
    void reset(Contents contents = {});

signals:
    // After every change; `loaded` for reset() (nothing to write back).
    void changed(bool loaded);

private:
    void step(Contents next);

    Contents now_;
    std::vector<Contents> undo_;
    std::vector<Contents> redo_;
    uint64_t nextId_ = 1;
};

} // namespace velmora::drawings
