#pragma once

#include "drawings/drawing_set.h"
#include "drawings/measurements.h"
#include "view/pointer_chain.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace velmora::view { class PictureView; }

namespace velmora::drawings {

// The drawing tools on one view: what the pointer does on the picture while a tool is chosen
// (first in the view's pointer chain), the drawing under way and the selection, painted over the
// picture with the set's drawings of the frame on screen. A drawing belongs to the frame on
// screen when it is begun.
//
// Pointer: a press on a drawing selects it; dragging one of its points moves that point (a
// tracked point's place on this frame: a correction by hand), dragging elsewhere on it moves it
// whole; a press beside every drawing is left to the pan. Drawing tools: a drag from the first
// point to the second, or a click at each (an angle: three, the vertex second); free hand while
// the button is held; a text label where it points, then typed (a click on a label with the text
// tool types into it again). A finished drawing stays selected
// while its tool is chosen; leaving the tool shows it plainly.
// User-interface thread only.
class DrawingTools : public QObject, public view::PointerHandler, public view::Overlay {
    Q_OBJECT

public:
    enum class Tool { Pointer, Line, Arrow, Angle, Inclination, Circle, Point, FreeHand, Text, Calibrate };

    // Joins `view`'s pointer chain and overlays for its life; `time` gives frames their times.
    DrawingTools(DrawingSet& set, view::PictureView& view, std::function<TimeLine()> time, QObject* parent = nullptr);
    ~DrawingTools() override;

    Tool tool() const { return tool_; }
    void setTool(Tool tool);
    // Escape: drops the drawing under way, else goes back to the pointer.
    void escape();

    // What new drawings get.
    Lifetime lifetime() const { return lifetime_; }
    void setLifetime(Lifetime lifetime);
    bool signedAngles() const { return signedAngles_; }
    void setSignedAngles(bool on);
    bool toVertical() const { return toVertical_; }
    void setToVertical(bool on);

    uint64_t selected() const { return selected_; }
    void select(uint64_t id);
    // Deletes the selected drawing; false when none is.
    bool deleteSelected();
    // Starts typing into the selected text label again; false when none is selected.
    bool editSelectedText();

    // A text label is being typed: every key goes to it (typeKey) until Return or Escape.
    bool typing() const { return typing_; }
    void typeKey(const QKeyEvent& key);

    // The frame the view shows (new drawings belong to it); -1 with none.
    int64_t frame() const;

    // --- view::PointerHandler, view::Overlay
    bool pointerPressed(const view::PointerEvent& event) override;
    void pointerDragged(const view::PointerEvent& event) override;
    void pointerReleased(const view::PointerEvent& event) override;
    void pointerHovered(const view::PointerEvent& event) override;
    std::optional<Qt::CursorShape> cursor() const override;
    void paint(QPainter& painter, const view::ViewMapping& mapping) override;

signals:
    void toolChanged(velmora::drawings::DrawingTools::Tool tool);
    void selectionChanged(quint64 id);
    // The calibration tool drew a line over something whose length the user is to give.
    void calibrationLineDrawn(QPointF a, QPointF b);

private:
    // A drawing begun and not finished: its points so far (the last follows the pointer).
    struct Pending {
        Drawing drawing;
        QPointF pressedAt; // widget coordinates of the press under way
        bool pressed = false;
    };
    // A drawing of the set being dragged by the pointer tool.
    struct Edit {
        Drawing drawing;
        int handle = -1; // the point dragged; -1 moves it whole
        QPointF from;    // picture point of the last move
        bool moved = false;
    };

    void finish();
    void changeSelection(uint64_t id);
    // Applies `change` to the selected drawing where it says it changed it (one undo step).
    void changeSelected(const std::function<bool(Drawing&)>& change);
    Kind kindOf(Tool tool) const;
    // The drawing shown under the widget point and the point of it there (-1: its body).
    std::optional<std::pair<uint64_t, int>> hit(QPointF widgetPoint) const;
    void repaint();

    DrawingSet& set_;
    view::PictureView& view_;
    std::function<TimeLine()> time_;
    Tool tool_ = Tool::Pointer;
    Lifetime lifetime_;
    bool signedAngles_ = false;
    bool toVertical_ = false;
    uint64_t selected_ = 0;
    std::optional<Pending> pending_;
    std::optional<Edit> edit_;
    bool typing_ = false;
    std::optional<Drawing> typed_; // the label being typed; the set's own while it is edited again
    QString textBefore_;           // an edited label's text, for Escape

    // The drawings that stay as they are from frame to frame (fully shown, not tracked), painted
    // once into a layer of their own and laid over each new picture until they, the selection or
    // the mapping change: stepping with many drawings on the clip costs one blend.
    struct LayerKey {
        uint64_t generation = 0; // of the set's contents
        std::vector<uint64_t> ids;
        QRectF target;
        QRect area;
        bool mirrored = false;
        uint64_t selected = 0;
        friend bool operator==(const LayerKey&, const LayerKey&) = default;
    };
    uint64_t generation_ = 0;
    std::optional<LayerKey> layerKey_;
    QImage layer_;
    QPointF layerAt_;
};

} // namespace velmora::drawings
