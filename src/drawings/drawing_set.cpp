/*
 * Holds a clip's drawings and calibration as whole snapshots: the current one, a stack of earlier
 * ones and a stack of undone ones. Edits alter a copy and pass it to step, which records the old
 * state and signals the change. undo and redo move snapshots between the stacks, and reset starts
 * afresh with both empty.
 */
#include "drawings/drawing_set.h"

#include <algorithm>

namespace velmora::drawings {

DrawingSet::DrawingSet(QObject* parent) : QObject(parent) {}

// The pointer leads into the current snapshot; do not keep it across an edit, undo, redo or reset.
const Drawing* DrawingSet::find(uint64_t id) const
{
    for (const Drawing& d : now_.drawings)
        if (d.id == id) return &d;
    return nullptr;
}

std::vector<const Drawing*> DrawingSet::shownOn(const Contents& contents, int64_t n)
{
    std::vector<const Drawing*> shown;
    for (const Drawing& d : contents.drawings)
        if (opacityOn(d, n) > 0.0) shown.push_back(&d);
    return shown;
}

// Equal contents leave no undo step and no signal. Past kUndoSteps the oldest snapshot is dropped.
void DrawingSet::step(Contents next)
{
    if (next == now_) return;
    undo_.push_back(std::move(now_));
    if (undo_.size() > kUndoSteps) undo_.erase(undo_.begin());
    redo_.clear();
    now_ = std::move(next);
    emit changed(false);
}

uint64_t DrawingSet::add(Drawing drawing)
{
    // The caller's id is overwritten. Undo does not turn the counter back, so ids are not reused
    // before a reset.
    drawing.id = nextId_++;
    Contents next = now_;
    next.drawings.push_back(std::move(drawing));
    const uint64_t id = next.drawings.back().id;
    step(std::move(next));
    return id;
}

bool DrawingSet::replace(const Drawing& drawing)
{
    Contents next = now_;
    const auto it = std::find_if(next.drawings.begin(), next.drawings.end(), [&](const Drawing& d) { return d.id == drawing.id; });
    if (it == next.drawings.end()) return false;
    *it = drawing;
    step(std::move(next));
    return true;
}

bool DrawingSet::remove(uint64_t id)
{
    Contents next = now_;
    if (std::erase_if(next.drawings, [id](const Drawing& d) { return d.id == id; }) == 0) return false;
    step(std::move(next));
    return true;
}

void DrawingSet::setCalibration(const Calibration& calibration)
{
    Contents next = now_;
    next.calibration = calibration;
    step(std::move(next));
}

void DrawingSet::undo()
{
    if (undo_.empty()) return;
    redo_.push_back(std::move(now_));
    now_ = std::move(undo_.back());
    undo_.pop_back();
    emit changed(false);
}

void DrawingSet::redo()
{
    if (redo_.empty()) return;
    undo_.push_back(std::move(now_));
    now_ = std::move(redo_.back());
    redo_.pop_back();
    emit changed(false);
}

void DrawingSet::reset(Contents contents)
{
    now_ = std::move(contents);
    undo_.clear();
    redo_.clear();
    nextId_ = 1;
    // Incoming ids are replaced by 1, 2, 3 and so on, which keeps them unique.
    for (Drawing& d : now_.drawings) d.id = nextId_++;
    emit changed(true);
}

} // namespace velmora::drawings
