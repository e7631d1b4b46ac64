#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class TActiveMovie;
class TfDrawingTools;
namespace velmora::compare { class CompareSession; }
namespace velmora { class ErrorReport; }

// The video window: a plain top-level window whose whole client area is the media control `am`.
// Created hidden at start, right after the main window; closing it stops the clip and hides it.
class TfVideo : public QWidget {
    Q_OBJECT

public:
    // `errors` reports what the media control's own buttons and menu raise, and what closing the
    // window does; it must outlive the window.
    explicit TfVideo(velmora::ErrorReport& errors, QWidget* parent = nullptr);
    ~TfVideo() override;

    TActiveMovie* am = nullptr;
    // Two clips compared in `am`, or null while it shows its clip alone; made and ended by the
    // main window's loads (TfMain::CompareWith, StopComparing).
    std::unique_ptr<velmora::compare::CompareSession> comparison;

    void amStateChange(QObject* ASender, int oldState, int newState);
    void FormClose(QObject* Sender);

    // The window manager's frame around the client area; the designed frame until it has one.
    QSize frameAllowance() const;
    // The largest client size whose frame fits the screen's work area.
    QSize largestClientSize() const;
    // Moves the window back inside the work area where a resize took part of it off the screen.
    void keepOnScreen();
    // As keepOnScreen(), after the zoom box has made the window larger: where it has to move,
    // the place it left is remembered for returnFromZoom().
    void keepOnScreenZoomed();
    // After the zoom box has made the window small again: back at the place the zoom took it
    // from, unless it has been moved since (the user's place stands); then inside the work area.
    void returnFromZoom();
    // Keeps the client size just set, and the window inside the work area, until the window
    // manager's answers agree with it: on a busy machine openbox answers an earlier request (the
    // map, or the first of two resizes) late, and that answer would otherwise stand.
    void holdSize();
    // Shows the window in front and active where it is hidden; a window on screen is left as it is.
    void showIfHidden();
    // The drawing tools' window ("Drawing tools…" in the picture's menu), made on first use.
    TfDrawingTools& drawingTools();
    void showDrawingTools();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    velmora::ErrorReport& errors_;
    TfDrawingTools* drawingTools_ = nullptr;
    // Where an outer rectangle of this size at `at` stands once moved inside the work area.
    QPoint insideWorkArea(QPoint at, QSize outer) const;
    // The top left of an outer rectangle of this size centred on the work area.
    QPoint centredOnWorkArea(QSize outer) const;

    bool placed_ = false; // centred on the desktop at the first show; keeps its place afterwards
    // Where the zoom moved the window to keep it on the screen (frame corners, as move() takes them).
    struct ZoomMove {
        QPoint from, to;
    };
    std::optional<ZoomMove> zoomMove_;
    bool awaitingFrame_ = false; // shown for the first time, not yet framed by the window manager
    QSize firstClient_;          // the client size it was centred for at its first show
    QPoint asked_;               // where the program last moved it (the frame's top left)
};
