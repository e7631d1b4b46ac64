#pragma once

#include <QPointF>
#include <Qt>

#include <optional>

class QPainter;

namespace velmora::view {

class ViewMapping;

// One pointer event on a view, in both of its coordinates.
struct PointerEvent {
    QPointF widget;  // widget coordinates
    QPointF picture; // picture pixels, through the view's mapping (off the picture too)
    Qt::MouseButton button = Qt::NoButton; // the button pressed or let go; none for a move
    Qt::MouseButtons buttons;              // the buttons held
    Qt::KeyboardModifiers modifiers;
};

// Something that acts on a view's picture with the pointer: a drawing tool, the compare
// divider, the pan. A view asks its handlers in their order (PointerOrder) and the first that
// takes a press has the whole gesture: its moves and its release go to it alone, so features
// never fight over one drag. Without a gesture, moves go to every handler (a tool's preview).
// User-interface thread; a handler must outlive its place in the chain (or leave it first).
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    // A button went down; true takes the gesture.
    virtual bool pointerPressed(const PointerEvent& event) = 0;
    // The pointer moved while this handler holds the gesture.
    virtual void pointerDragged(const PointerEvent&) {}
    // The gesture's button went up.
    virtual void pointerReleased(const PointerEvent&) {}
    // The pointer moved with no gesture under way.
    virtual void pointerHovered(const PointerEvent&) {}
    // The cursor the handler wants over the picture now; the first handler that wants one has it.
    virtual std::optional<Qt::CursorShape> cursor() const { return std::nullopt; }
};

// Where a handler stands in the chain: lower comes first. A left drag on the picture is the
// active drawing tool's first, then the compare divider's, then the pan's.
enum class PointerOrder { DrawingTool = 0, CompareDivider = 1, Pan = 2 };

// Something painted over the picture (drawings, a divider), in widget coordinates, after the
// picture and before the overview, through the view's mapping.
class Overlay {
public:
    virtual ~Overlay() = default;
    virtual void paint(QPainter& painter, const ViewMapping& mapping) = 0;
};

} // namespace velmora::view
