/*
 * Turns pointer and key input over the picture into drawings in a DrawingSet, and paints that set
 * over the picture. Work in progress lives in private copies: a shape being placed (pending_), a
 * drawing being moved (edit_) or a label being typed (typed_). The set gets the result when the
 * gesture ends, so one drag or one label is one undo step. Points are kept in picture pixels,
 * while nearness is measured in widget pixels and so feels the same at any magnification. A change
 * of the set raises generation_, which makes paint() rebuild its cached layer.
 */
#include "drawings/drawing_tools.h"

#include "drawings/painting.h"
#include "view/picture_view.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace velmora::drawings {
namespace {

// Widget pixels: how near a point must be to catch it, how far a press must move to be a drag.
constexpr double kCatch = 7.0;
constexpr double kDragDistance = 4.0;
// Free hand: widget pixels between the points kept.
constexpr double kFreeHandStep = 2.0;

// Projects p onto the line and clamps the foot to the segment, so past an end the distance is to
// that end: for (0,0) to (10,0), the point (13,4) gives t = 1.3, clamped to 1, and a distance of
// 5.
double toSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    // Both ends in one place give no length; t = 0 then measures to a instead of dividing by zero.
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    return distance(p, a + d * t);
}

} // namespace

DrawingTools::DrawingTools(DrawingSet& set, view::PictureView& view, std::function<TimeLine()> time, QObject* parent)
    : QObject(parent), set_(set), view_(view), time_(std::move(time))
{
    view_.addPointerHandler(this, view::PointerOrder::DrawingTool);
    view_.addOverlay(this);
    connect(&set_, &DrawingSet::changed, this, [this] {
        // Part of the layer's key in paint(): without it a moved drawing with the same id would
        // still show from the old layer.
        ++generation_;
        // A drawing undone away is selected no more.
        if (selected_ && !set_.find(selected_)) changeSelection(0);
        repaint();
    });
}

// Takes back both registrations made in the constructor, so the view must outlive this object.
DrawingTools::~DrawingTools()
{
    view_.removeOverlay(this);
    view_.removePointerHandler(this);
}

// A negative frame makes pointerPressed() and paint() do nothing.
int64_t DrawingTools::frame() const { return view_.shownFrame(); }

void DrawingTools::repaint() { view_.update(); }

void DrawingTools::setTool(Tool tool)
{
    // A label being typed is kept, as if Return were pressed. This comes first because a new label
    // becomes selected when it is added, and the selection is cleared below.
    if (typing_) typeKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    pending_.reset();
    edit_.reset();
    // Choosing the same tool again still drops what is half done, but sends no toolChanged.
    const bool changed = tool != tool_;
    tool_ = tool;
    // Leaving a tool shows what it drew plainly.
    changeSelection(0);
    view_.updateCursor();
    repaint();
    if (changed) emit toolChanged(tool);
}

// Takes back one thing a call: the typing, else the half-placed shape, else the tool. A move under
// way is dropped by setTool(), the set still holding the drawing as it was.
void DrawingTools::escape()
{
    if (typing_) {
        typeKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    } else if (pending_) {
        pending_.reset();
        repaint();
    } else {
        setTool(Tool::Pointer);
    }
}

// The selected drawing takes a setting as new drawings do: that is how it is changed.
void DrawingTools::changeSelected(const std::function<bool(Drawing&)>& change)
{
    const Drawing* d = set_.find(selected_);
    if (!d) return;
    Drawing changed = *d;
    // The change is tried on a copy and says whether anything differed, so setting the same value
    // again makes no undo step.
    if (change(changed)) set_.replace(changed);
}

void DrawingTools::setLifetime(Lifetime lifetime)
{
    // A count of 0 becomes 1 and 200000 becomes 100000, both for new drawings and for the selected
    // one.
    lifetime.frames = std::clamp(lifetime.frames, 1, Lifetime::kMostFrames);
    lifetime_ = lifetime;
    // std::exchange stores the new value and returns the old one, so one expression both sets and
    // compares.
    changeSelected([&](Drawing& d) { return std::exchange(d.lifetime, lifetime) != lifetime; });
}

void DrawingTools::setSignedAngles(bool on)
{
    signedAngles_ = on;
    // The kind is tested first, so a selected drawing of another kind keeps its flag and makes no
    // step.
    changeSelected([on](Drawing& d) { return d.kind == Kind::Angle && std::exchange(d.signedAngle, on) != on; });
}

void DrawingTools::setToVertical(bool on)
{
    toVertical_ = on;
    changeSelected([on](Drawing& d) { return d.kind == Kind::Inclination && std::exchange(d.toVertical, on) != on; });
}

void DrawingTools::select(uint64_t id) { changeSelection(set_.find(id) ? id : 0); }

// Takes 0 for no selection. selected_ is written before the signal, so a slot reads the new one;
// the same id again is not told.
void DrawingTools::changeSelection(uint64_t id)
{
    if (id == selected_) return;
    selected_ = id;
    repaint();
    emit selectionChanged(id);
}

bool DrawingTools::deleteSelected()
{
    if (!selected_) return false;
    // Copied because the next line clears selected_. With the selection cleared first, the changed
    // handler finds nothing to deselect.
    const uint64_t id = selected_;
    changeSelection(0);
    return set_.remove(id);
}

bool DrawingTools::editSelectedText()
{
    const Drawing* d = set_.find(selected_);
    if (!d || d->kind != Kind::Text) return false;
    // The copy keeps its id, by which typeKey() later replaces the drawing instead of adding one,
    // and paint() hides the stored label meanwhile.
    typed_ = *d;
    textBefore_ = d->text;
    typing_ = true;
    repaint();
    return true;
}

void DrawingTools::typeKey(const QKeyEvent& key)
{
    if (!typing_ || !typed_) return;
    const int k = key.key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape) {
        // The label is taken out and the typing ended before the set is touched, so whoever hears
        // of the change finds no typing under way.
        Drawing label = *typed_;
        typing_ = false;
        typed_.reset();
        // For a new label textBefore_ is empty, so Escape leaves nothing to add; an old label gets
        // its former text back.
        if (k == Qt::Key_Escape) label.text = textBefore_;
        // Id 0 marks a label not yet in the set. An old label emptied of text is removed, not kept
        // blank.
        if (label.id == 0) {
            if (!label.text.isEmpty()) changeSelection(set_.add(label));
        } else if (label.text.isEmpty()) {
            set_.remove(label.id);
        } else {
            set_.replace(label);
        }
        textBefore_.clear();
        repaint();
        return;
    }
    if (k == Qt::Key_Backspace) {
        typed_->text.chop(1);
    } else {
        const QString text = key.text();
        // Keys such as Shift bring no text and Tab brings a control character; neither goes into
        // the label.
        if (!text.isEmpty() && text.at(0).isPrint()) typed_->text += text;
    }
    repaint();
}

// Calibrate falls to the default, so it is placed with two points like a line; finish() tells it
// apart.
Kind DrawingTools::kindOf(Tool tool) const
{
    switch (tool) {
    case Tool::Arrow: return Kind::Arrow;
    case Tool::Angle: return Kind::Angle;
    case Tool::Inclination: return Kind::Inclination;
    case Tool::Circle: return Kind::Circle;
    case Tool::Point: return Kind::Point;
    case Tool::FreeHand: return Kind::FreeHand;
    case Tool::Text: return Kind::Text;
    default: return Kind::Line;
    }
}

// Gives the drawing's id and the index of the point caught, or -1 for its body, which moves the
// drawing whole.
std::optional<std::pair<uint64_t, int>> DrawingTools::hit(QPointF w) const
{
    const view::ViewMapping map = view_.mapping();
    const int64_t n = frame();
    const std::vector<const Drawing*> shown = set_.shownOn(n);
    // The selected drawing's points first, then the drawings from the last drawn down.
    std::vector<const Drawing*> order(shown.rbegin(), shown.rend());
    // Stable, so the others keep their order. Each drawing is tested in full before the next, so
    // even the selected one's body wins over another's point.
    std::stable_partition(order.begin(), order.end(), [this](const Drawing* d) { return d->id == selected_; });
    for (const Drawing* d : order) {
        std::vector<QPointF> p;
        for (const QPointF& q : pointsOn(*d, n)) p.push_back(map.toWidget(q));
        // Points go before the body, or the end of a line could not be caught apart from the line.
        // Free-hand points count as body.
        for (size_t i = 0; i < p.size(); ++i)
            if (distance(w, p[i]) <= kCatch) return std::pair{d->id, d->kind == Kind::FreeHand ? -1 : int(i)};
        bool body = false;
        switch (d->kind) {
        case Kind::Line:
        case Kind::Arrow:
        case Kind::Inclination:
            body = toSegment(w, p[0], p[1]) <= kCatch;
            break;
        case Kind::Angle:
            body = toSegment(w, p[0], p[1]) <= kCatch || toSegment(w, p[1], p[2]) <= kCatch;
            break;
        case Kind::Circle:
            // The rim catches, not the inside: with a radius of 50, a press 45 from the centre is
            // 5 off and hits, one at 30 is 20 off and misses.
            body = std::abs(distance(w, p[0]) - distance(p[0], p[1])) <= kCatch;
            break;
        case Kind::FreeHand:
            for (size_t i = 1; i < p.size() && !body; ++i) body = toSegment(w, p[i - 1], p[i]) <= kCatch;
            break;
        case Kind::Text:
            // The label's box is reckoned from its text, not measured: 10 characters give 80 wide,
            // 3 give the least, 40. The line to what it points at catches too.
            body = QRectF(p[1], QSizeF(std::max(40.0, 8.0 * double(d->text.size())), 22)).contains(w)
                   || toSegment(w, p[0], p[1]) <= kCatch;
            break;
        case Kind::Point:
            break;
        }
        if (body) return std::pair{d->id, -1};
    }
    return std::nullopt;
}

bool DrawingTools::pointerPressed(const view::PointerEvent& e)
{
    if (e.button != Qt::LeftButton || view_.mapping().isNull() || frame() < 0) return false;
    // Done before hit() is asked, so the label just typed is in the set and can be caught by this
    // same press.
    if (typing_) typeKey(QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    const QPointF p = e.picture;
    if (tool_ == Tool::Pointer) {
        const auto caught = hit(e.widget);
        if (!caught) {
            changeSelection(0);
            return false;
        }
        changeSelection(caught->first);
        // Holds a copy to drag, the handle caught, and where the drag starts. moved stays false
        // until a drag, so a plain click only selects.
        edit_ = Edit{*set_.find(caught->first), caught->second, p, false};
        return true;
    }
    // Its id stays 0 until the set gives one; typeKey() tells new labels by that.
    Drawing d;
    d.kind = kindOf(tool_);
    d.frame = frame();
    d.time = time_().frameStart(d.frame);
    d.lifetime = lifetime_;
    d.signedAngle = signedAngles_;
    d.toVertical = toVertical_;
    switch (tool_) {
    case Tool::Point:
        d.points = {p};
        changeSelection(set_.add(d));
        return true;
    case Tool::Text: {
        // A click on a label types into it again.
        if (const auto caught = hit(e.widget); caught && set_.find(caught->first)->kind == Kind::Text) {
            changeSelection(caught->first);
            editSelectedText();
            return true;
        }
        // The label stands above and to the right of what it points at.
        const double scale = view_.mapping().scale() > 0 ? view_.mapping().scale() : 1.0;
        // Divided by the scale to give picture pixels: at scale 2 the offset is (12, -18), which
        // shows as 24 by 36 on the widget again.
        d.points = {p, p + QPointF(24, -36) / scale};
        typed_ = d;
        textBefore_.clear();
        typing_ = true;
        repaint();
        return true;
    }
    case Tool::FreeHand:
        d.points = {p};
        pending_ = Pending{d, e.widget, true};
        return true;
    default:
        break;
    }
    if (!pending_) {
        // The point is put in twice: the last one is loose and follows the pointer until a click
        // or a drag's end settles it.
        d.points = {p, p};
        pending_ = Pending{d, e.widget, true};
        repaint();
        return true;
    }
    // Settles the loose point. An Angle has 2 points at its second press, so a third, loose one is
    // added; the third press finds 3 and finishes. A Line finishes at its second press.
    pending_->drawing.points.back() = p;
    pending_->pressedAt = e.widget;
    pending_->pressed = true;
    if (int(pending_->drawing.points.size()) == pointsOf(pending_->drawing.kind))
        finish();
    else
        pending_->drawing.points.push_back(p);
    repaint();
    return true;
}

void DrawingTools::pointerDragged(const view::PointerEvent& e)
{
    const QPointF p = e.picture;
    if (edit_) {
        Drawing& d = edit_->drawing;
        const int64_t n = frame();
        if (d.tracked()) {
            // The tracked point's place on this frame, corrected by hand.
            const QPointF now = pointsOn(d, n).front();
            // Writes this frame's entry alone and marks it as placed by hand; the rest of the
            // track stays.
            d.track[n] = {edit_->handle >= 0 ? p : now + (p - edit_->from), true};
        } else if (edit_->handle >= 0) {
            d.points[size_t(edit_->handle)] = p;
        } else {
            for (QPointF& q : d.points) q += p - edit_->from;
        }
        // Moved along with each event, so the next adds only the new step: from 10 to 13 to 15
        // shifts by 3, then 2.
        edit_->from = p;
        edit_->moved = true;
        repaint();
        return;
    }
    if (!pending_) return;
    auto& points = pending_->drawing.points;
    if (pending_->drawing.kind == Kind::FreeHand) {
        const view::ViewMapping map = view_.mapping();
        // Measured on the widget from the last point kept, so a slow hand does not pile up points,
        // and a magnified picture gets finer ones.
        if (distance(map.toWidget(points.back()), e.widget) >= kFreeHandStep) points.push_back(p);
    } else {
        points.back() = p;
    }
    repaint();
}

void DrawingTools::pointerReleased(const view::PointerEvent& e)
{
    if (edit_) {
        // Copied out and cleared before replace(), so edit_ no longer hides the stored drawing
        // when the change is told.
        const Edit done = *edit_;
        edit_.reset();
        if (done.moved) set_.replace(done.drawing);
        repaint();
        return;
    }
    // When the press itself finished the shape, pending_ is already empty and its release ends
    // here.
    if (!pending_ || !pending_->pressed) return;
    pending_->pressed = false;
    if (pending_->drawing.kind == Kind::FreeHand) {
        // A single point is no path, so a click with the free hand leaves nothing.
        if (pending_->drawing.points.size() >= 2)
            finish();
        else
            pending_.reset();
        repaint();
        return;
    }
    // Released 3 pixels from the press, the shape stays waiting; at 5 pixels the release places
    // the point.
    if (distance(e.widget, pending_->pressedAt) <= kDragDistance) return; // a click: the next point is clicked
    pending_->drawing.points.back() = e.picture;
    if (int(pending_->drawing.points.size()) == pointsOf(pending_->drawing.kind))
        finish();
    else
        pending_->drawing.points.push_back(e.picture);
    repaint();
}

void DrawingTools::pointerHovered(const view::PointerEvent& e)
{
    // A free-hand path has no loose point; its last one is already drawn and must not move.
    if (!pending_ || pending_->drawing.kind == Kind::FreeHand) return;
    pending_->drawing.points.back() = e.picture;
    repaint();
}

std::optional<Qt::CursorShape> DrawingTools::cursor() const
{
    if (tool_ == Tool::Pointer) return std::nullopt;
    return Qt::CrossCursor;
}

void DrawingTools::finish()
{
    // Needs pending_ set. It is emptied before the signal or the add, so a slot may change the
    // tool or start anew.
    Drawing d = std::move(pending_->drawing);
    pending_.reset();
    // The calibration line never enters the set; its two ends are only sent out.
    if (tool_ == Tool::Calibrate) {
        emit calibrationLineDrawn(d.points[0], d.points[1]);
        return;
    }
    changeSelection(set_.add(std::move(d)));
}

// Steady drawings come from a cached image; fading and tracked ones are painted afresh each time
// and so lie above them. What is being moved, placed or typed comes last.
void DrawingTools::paint(QPainter& painter, const view::ViewMapping& map)
{
    const int64_t n = frame();
    if (n < 0 || map.isNull()) return;
    const QRectF area(map.area());
    const Canvas canvas{[&map](QPointF q) { return map.toWidget(q); }, 2.0, area};
    const TimeLine time = time_();
    // The stored form of a drawing being moved or typed is left out, as its copy is painted below.
    // A new label has id 0 and hides nothing.
    const uint64_t hidden = edit_ ? edit_->drawing.id : typed_ ? typed_->id : 0;
    std::vector<const Drawing*> steady, changing;
    for (const Drawing* d : set_.shownOn(n)) {
        if (d->id == hidden) continue;
        (d->tracked() || opacityOn(*d, n) < 1.0 ? changing : steady).push_back(d);
    }
    LayerKey key{generation_, {}, map.target(), map.area(), map.mirrored(), selected_};
    // The ids are in the key, so a drawing that starts to fade or is hidden forces a new layer,
    // while another frame with the same steady ones reuses it.
    for (const Drawing* d : steady) key.ids.push_back(d->id);
    if (key != layerKey_) {
        // Painted where the drawings lie (their labels reach right and down of them).
        QRectF bounds;
        qsizetype longest = 0;
        for (const Drawing* d : steady) {
            // One pixel in size because uniting ignores a rectangle of no size, and the point
            // would be lost.
            for (const QPointF& q : d->points) bounds |= QRectF(map.toWidget(q), QSizeF(1, 1));
            longest = std::max(longest, d->kind == Kind::Text ? d->text.size() : qsizetype(12));
        }
        // Room for handles and labels: a longest text of 12 characters gives 180 to the right. Cut
        // to the visible area, and set on whole pixels.
        bounds = bounds.adjusted(-40, -40, 60 + 10.0 * double(longest), 60).intersected(area).toAlignedRect();
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        layer_ = QImage();
        if (!steady.empty() && !bounds.isEmpty()) {
            layer_ = QImage((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            layer_.setDevicePixelRatio(ratio);
            // A new QImage holds undefined pixels, so it must be cleared before painting.
            layer_.fill(Qt::transparent);
            QPainter layer(&layer_);
            // The canvas gives widget places, but the image starts at the bounds' corner: with
            // that at (260,160), a point at (300,200) lands at (40,40).
            layer.translate(-bounds.topLeft());
            for (const Drawing* d : steady)
                paintDrawing(layer, canvas, *d, n, set_.calibration(), time, 1.0, d->id == selected_);
        }
        layerAt_ = bounds.topLeft();
        // Kept even when there was nothing to paint, so the empty layer is not worked out again
        // until the key changes.
        layerKey_ = std::move(key);
    }
    if (!layer_.isNull()) painter.drawImage(layerAt_, layer_);
    for (const Drawing* d : changing)
        paintDrawing(painter, canvas, *d, n, set_.calibration(), time, opacityOn(*d, n), d->id == selected_);
    // At full strength even on a frame where the drawing fades, so it stays visible while it is
    // moved.
    if (edit_) paintDrawing(painter, canvas, edit_->drawing, n, set_.calibration(), time, 1.0, true);
    if (pending_) {
        Drawing shown = pending_->drawing;
        // An angle half drawn is a line so far.
        if (int(shown.points.size()) < pointsOf(shown.kind)) shown.kind = Kind::Line;
        if (tool_ == Tool::Calibrate) shown.kind = Kind::Line;
        paintDrawing(painter, canvas, shown, n, set_.calibration(), time, 1.0, false);
    }
    if (typed_) {
        // The caret goes into a copy, so it never gets into the label's own text.
        Drawing shown = *typed_;
        shown.text += QChar(0x2502); // the caret
        paintDrawing(painter, canvas, shown, n, set_.calibration(), time, 1.0, true);
    }
}

} // namespace velmora::drawings
