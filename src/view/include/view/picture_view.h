#pragma once

#include "media/picture.h"
#include "view/pointer_chain.h"
#include "media/player.h"
#include "view/ghosts.h"
#include "view/view_mapping.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace velmora::media { class Player; struct PlayerSnapshot; }

namespace velmora::view {

// The picture of one clip: its player, the picture on screen, and how it is shown (ViewState).
// A window may hold several (compare); each owns its player and knows nothing of the others or
// of the window around it.
//
// It is also the gate through which its engine's news reaches the user-interface thread: the
// engine's callback only posts a wake-up; on the user-interface thread the view reads the
// snapshot, takes the newest picture, and then tells its owner (engineChanged), queued, never
// from inside a command.
//
// Threads: user-interface thread only, but for the engine's callback.
class PictureView : public QWidget {
    Q_OBJECT

public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;

    media::Player& player();

    // The picture on screen, or null; its frame number, -1 while the view is black. The image
    // shares the engine's pixels and is valid until the next picture is taken.
    media::PicturePtr picture() const { return picture_; }
    const QImage& image() const { return image_; }
    // What the view paints: the picture, or with ghosts on the picture with its neighbours'
    // ghosts (ghosts.h), of the same size, through the same mapping.
    const QImage& shownImage() const { return composite_.isNull() ? image_ : composite_; }
    int64_t shownFrame() const { return picture_ ? picture_->frame : -1; }

    // Shows the engine's newest picture if it is another than the one on screen: after a command
    // that can publish a cached frame at once (a seek, a step, stop). Not while handed pictures.
    void takePicture();
    // While on, the view shows only the pictures it is handed (showPicture), not each one its
    // engine publishes: two views in step show a new pair only once both pictures are there.
    void setHandedPictures(bool on);
    bool handedPictures() const { return handed_; }
    void showPicture(media::PicturePtr picture);
    // Black until the engine publishes a picture (a new clip is opening).
    void clearPicture();
    // Reads the engine now (snapshot, picture) and tells the owner, as the engine's news does.
    void sync();

    const ViewState& viewState() const { return state_; }
    void setViewState(const ViewState& state);
    // The mapping of the picture on screen into this widget under the current state.
    ViewMapping mapping() const;

    // --- Looking closer. The state holds across steps, play and loops; the commands act on the
    // picture on screen (without one they do nothing but the mirror).

    // Magnifies `factor` times about the middle of the view, or about `widgetPoint` (which keeps
    // the picture point under it); coming down to the fitted size shows the whole picture.
    void magnify(double factor);
    void magnifyAt(QPointF widgetPoint, double factor);
    // The whole picture, fitted to the view.
    void showWhole();
    // One screen pixel per picture pixel, about the picture point now in the middle.
    void showActualPixels();
    // Moves the magnified picture by `delta` widget pixels, as a drag does.
    void panBy(QPointF delta);
    bool mirrored() const { return state_.mirrored; }
    void setMirrored(bool on);
    // Another clip: the whole picture again; the mirror stays as the user set it.
    void resetMagnification();

    // --- What others do on the picture (pointer_chain.h). The pan is in the chain from the start,
    // at PointerOrder::Pan; handlers of the same order are asked in the order they were added.
    void addPointerHandler(PointerHandler* handler, PointerOrder order);
    void removePointerHandler(PointerHandler* handler);
    // Painted over the picture in the order added.
    void addOverlay(Overlay* overlay);
    void removeOverlay(Overlay* overlay);
    // Asks the handlers for the cursor again (a tool was chosen or left).
    void updateCursor();
    // --- Ghosts of the neighbouring frames (onion skin): shown while paused and stepping, while
    // playing only where the settings say so. The picture's frame stays what the counter names.
    const GhostSettings& ghosts() const { return ghosts_; }
    void setGhosts(const GhostSettings& settings);
    void setGhostsOn(bool on);
    // How many ghosts the picture on screen carries (0 with ghosts off or none at hand yet), and
    // how many its settings ask for inside the clip.
    int ghostsShown() const { return composite_.isNull() ? 0 : static_cast<int>(ghostsFrom_.pictures.size()); }
    int ghostsWanted() const { return composite_.isNull() ? 0 : ghostsFrom_.wanted; }

signals:
    // The engine has news. `snapshot` was read before the picture was taken, so a picture is
    // never older than the position the snapshot names. Emitted on the user-interface thread.
    void engineChanged(const velmora::media::PlayerSnapshot& snapshot);
    // A new picture is on screen (queued like the engine's news).
    void pictureShown(qint64 frame);
    void viewStateChanged(const velmora::view::ViewState& state);
    void ghostsChanged(const velmora::view::GhostSettings& settings);

protected:
    void paintEvent(QPaintEvent* event) override;
    // The pointer goes through the chain of handlers; Ctrl+wheel magnifies about the pointer.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // Engine threads: posts one wake-up at a time to the user-interface thread.
    void engineNotified();
    void adopt(media::PicturePtr picture);
    // Takes the engine's neighbours of the picture on screen and composes the ghosts anew when
    // they changed (or `force`).
    void takeGhosts(bool force);
    void paintOverview(QPainter& painter, const ViewMapping& map);
    // The whole picture at the overview's size, as the view shows it (mirrored or not).
    const QImage& overviewPicture(QSize size, bool mirrored);
    PointerEvent pointerEvent(const QMouseEvent& event) const;

    // The left drag that moves a magnified picture: last in the chain.
    class Pan;

    std::unique_ptr<media::Player> player_;
    std::atomic<bool> wakePosted_{false};
    media::PicturePtr picture_; // keeps image_'s pixels alive
    QImage image_;
    GhostSettings ghosts_;
    media::NeighbourPictures ghostsFrom_; // what composite_ was made of
    QImage composite_;                    // null while the plain picture is painted
    QImage spareComposite_;               // the last composite's memory, for the next one
    ViewState state_;
    std::unique_ptr<Pan> pan_;
    struct Handler {
        PointerHandler* handler;
        PointerOrder order;
    };
    std::vector<Handler> handlers_; // in the order they are asked
    PointerHandler* gesture_ = nullptr; // the handler that took the press under way
    Qt::MouseButton gestureButton_ = Qt::NoButton;
    std::vector<Overlay*> overlays_;
    // Counts the images shown (a new picture, or its ghosts composed); the overview is kept for
    // the one it was made of while the same image is panned.
    uint64_t shownSerial_ = 0;
    uint64_t overviewOf_ = 0;
    QImage overview_;
    bool overviewMirrored_ = false;
    bool handed_ = false;
};

// Draws `image` where `mapping` places it (magnified, panned, mirrored), as a view draws its
// picture; the bars around it are left alone. Another picture drawn through the same mapping
// lies exactly over it.
void drawPicture(QPainter& painter, const QImage& image, const ViewMapping& mapping);

} // namespace velmora::view
