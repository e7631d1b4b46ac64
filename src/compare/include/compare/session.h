#pragma once

#include "compare/layout.h"
#include "control/transport.h"
#include "media/frame_times.h"
#include "media/lockstep.h"
#include "media/pair_timeline.h"

#include <QObject>
#include <QString>

#include <array>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class TActiveMovie;
namespace velmora::view { class PictureView; }

namespace velmora::compare {

// What a comparison of two files is, kept while the program runs so that comparing the same two
// again comes back as it was left: the sync points, the layout and its settings, whose sound.
struct Setup {
    QString first, second;               // the two paths
    std::array<int64_t, 2> syncTicks{0, 0}; // each clip's sync point, in ticks of its clock
    Look look;
    int sound = media::PairTimeline::kFirst; // whose sound plays; -1 none
};

// The setups of the comparisons made since the program started, one per pair of files.
class Setups {
public:
    void keep(const Setup& setup);
    std::optional<Setup> find(const QString& first, const QString& second) const;

private:
    std::map<std::pair<QString, QString>, Setup> kept_;
};

// Two clips in one media control, in step: the control's own clip (the first) and a second one
// opened beside it. Both pictures show in the control's picture area in one of the layouts; every
// transport command of the control (its buttons, the panel's, the keys) acts on the shared
// position t through this session, whose frames are the pair's joint steps; each side shows the
// frame the shared time line gives for t, and a pair is shown only once both pictures are there.
// While it plays, one clock drives both (media::Lockstep).
//
// Made by the window code: the second clip opens at once and the session waits; start() then puts
// the pair in the control, paused on the sync frames. Destroying the session gives the control
// its own clip back, paused on the frame it shows. User-interface thread only.
class CompareSession : public QObject, public control::Comparison {
    Q_OBJECT

public:
    using ErrorHandler = std::function<void(const std::exception& error)>;

    // Opens `secondPath` beside the clip `am` shows (which must be ready); `remembered` is what
    // the same two files were left at, if anything. Throws MediaError naming the file when it
    // cannot be a clip at all; a failure found while it opens is raised by secondState().
    CompareSession(TActiveMovie& am, const QString& secondPath, std::optional<Setup> remembered, ErrorHandler onError);
    ~CompareSession() override;

    // The second clip's state while it opens: −1 until it is ready, then 0 or more. Raises its
    // open failure, naming the file.
    int secondState() const;
    double secondOpenProgress() const;
    // Shows both, paused on their sync frames, in place of the control's own clip.
    void start();
    bool started() const { return started_; }

    const QString& firstPath() const { return firstPath_; }
    const QString& secondPath() const { return secondPath_; }
    // "FIRST | SECOND", the two file names.
    QString title() const;
    Setup setup() const;
    const media::PairTimeline& timeline() const { return line_; }
    // The shared position: exact, of the pair on screen while playing.
    media::ExactTime position() const;
    // Each side's frame on screen; -1 without a picture.
    std::array<int64_t, 2> framesShown() const;
    // What a side says on the picture: where the shared position lies outside its clip; empty inside.
    QString notice(int side) const;
    // The whole frames per second of the faster clip: the rate bar counts its frames.
    int fasterWholeRate() const;
    media::Player& firstPlayer();
    media::Player& secondPlayer();
    view::PictureView& firstView();
    view::PictureView& secondView();

    // --- Looking at the pair (the picture's menu and the keys).
    Look look() const { return look_; }
    void setLayout(Layout layout);
    void nextLayout();
    void setOpacity(double opacity);
    void setDivider(double divider);
    void setWipeDown(bool down);
    void setGain(int gain);
    // Whose sound plays: PairTimeline::kFirst, kSecond, or -1 for none.
    int sound() const { return sound_; }
    void setSound(int side);

    // --- Moving one side alone (the offset changes) and the sync point.
    // Steps one side `frames` frames on from the frame it shows, the other side and t staying.
    void stepSide(int side, int frames);
    // The two frames on screen become the sync point.
    void syncHere();

    // --- control::Comparison
    media::PlayerSnapshot snapshot() const override;
    std::vector<media::StateChange> takeStateChanges() override;
    double frameStart(int64_t n) const override;
    int64_t frameAtTime(double seconds) const override;
    void run() override;
    void play(int direction) override;
    void pause() override;
    void stop() override;
    void seekToFrame(int64_t n) override;
    void stepFrames(int64_t frames) override;
    void setRate(double rate) override;
    void setPlayCount(int count) override;
    void setPingPong(bool on) override;
    void setSelection(int64_t first, int64_t last) override;
    bool stillSettled() const override;
    void layOut(const QRect& area) override;
    QString positionText() const override;
    control::FrameGrab grab() override;
    QString savedName(int64_t step) const override;
    QString exportedName(int64_t step) const override;
    Exported exportSteps(QWidget* parent, int64_t first, int64_t last, const QString& folder) override;
    void goToFirstClipFrame(int64_t n) override;
    void setNews(std::function<void()> news) override;

signals:
    // The layout changed the pair's natural size: the window may size itself anew.
    void layoutChanged();

private:
    class Overlay;
    class Divider;

    // The part of the time line that playing keeps to: the marked joint steps, or all of it.
    struct Range {
        media::ExactTime start, end;
        int64_t firstStep = 0, lastStep = 0;
    };
    Range playRange() const;
    bool playing() const;
    // Both players to the frames the time line gives for t: seeks, or (stepping) paused steps.
    void moveTo(media::ExactTime t, bool asStep);
    void playFrom(media::ExactTime t, int direction);
    // After a command or news: shows the players' pictures where they make a pair of one t, then
    // tells the control.
    void considerPair();
    void tellControl();
    void engineNews();
    void arrangeViews();
    // Keeps the other view's magnification, place and mirror as the one the user moved.
    void followView(int from);
    // The overlays and the divider on the views (session_pictures.cpp).
    void attachPictures();
    void detachPictures();
    void buildMenu();
    void updateMenu();
    QSize sideSize(int side) const;
    // The pair on screen as a composite at its natural scale.
    QImage compositeOfShown() const;

    TActiveMovie& am_;
    const ErrorHandler onError_;
    const QString firstPath_;
    const QString secondPath_;
    std::optional<Setup> remembered_;
    view::PictureView* first_;           // the control's own view
    view::PictureView* second_ = nullptr; // owned here
    QWidget* backdrop_ = nullptr;         // black behind the pictures; owned here
    std::unique_ptr<Overlay> overlays_[2];
    std::unique_ptr<Divider> divider_;
    std::unique_ptr<media::Lockstep> group_;
    std::function<void()> news_;
    std::vector<QAction*> menuActions_; // added to the control's picture menu; owned here
    QMenu* menu_ = nullptr;

    bool started_ = false;
    media::PairTimeline line_;
    media::ExactTime t_;        // the shared position while not playing
    Look look_;
    int sound_ = media::PairTimeline::kFirst;
    double rate_ = 1.0;
    int playCount_ = 1;
    bool pingPong_ = false;
    int64_t selectionFirst_ = -1; // joint steps; -1 when not marked
    int64_t selectionLast_ = -1;
    QRect area_;
    bool following_ = false;     // a view is being set to follow the other
    std::array<media::PicturePtr, 2> shown_; // the pair on screen
};

} // namespace velmora::compare
