#pragma once

#include "media/picture.h"
#include "view/view_mapping.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>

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
    int64_t shownFrame() const { return picture_ ? picture_->frame : -1; }

    // Shows the engine's newest picture if it is another than the one on screen: after a command
    // that can publish a cached frame at once (a seek, a step, stop).
    void takePicture();
    // Black until the engine publishes a picture (a new clip is opening).
    void clearPicture();
    // Reads the engine now (snapshot, picture) and tells the owner, as the engine's news does.
    void sync();

    const ViewState& viewState() const { return state_; }
    void setViewState(const ViewState& state);
    // The mapping of the picture on screen into this widget under the current state.
    ViewMapping mapping() const;

signals:
    // The engine has news. `snapshot` was read before the picture was taken, so a picture is
    // never older than the position the snapshot names. Emitted on the user-interface thread.
    void engineChanged(const velmora::media::PlayerSnapshot& snapshot);
    // A new picture is on screen (queued like the engine's news).
    void pictureShown(qint64 frame);
    void viewStateChanged(const velmora::view::ViewState& state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Engine threads: posts one wake-up at a time to the user-interface thread.
    void engineNotified();
    void adopt(media::PicturePtr picture);

    std::unique_ptr<media::Player> player_;
    std::atomic<bool> wakePosted_{false};
    media::PicturePtr picture_; // keeps image_'s pixels alive
    QImage image_;
    ViewState state_;
};

} // namespace velmora::view
