#include "control/activemovie.h"

#include "control/paths.h"
#include "drawings/drawing_set.h"
#include "drawings/drawing_store.h"
#include "drawings/drawing_tools.h"
#include "media/media_error.h"
#include "media/player.h"
#include "media/series.h"
#include "control/control_bar.h"
#include "player_transport.h"
#include "view/picture_view.h"

#include <QTimer>

#include <cmath>
#include <cstdio>
#include <utility>
#include <unistd.h>

using velmora::media::MediaError;
using velmora::media::PlayState;

namespace {

// While an open is under way the load's wait is woken this often even if the engine is silent.
constexpr int kOpenWatchMs = 200;

// The engine opens clips on its own thread; a path that can never be a clip is refused here, at
// once, with the engine's own words, so that the load stops before the video window is shown.
void checkReadableFile(const std::string& path)
{
    ::close(velmora::media::openClipFile(path));
}

} // namespace

TActiveMovie::TActiveMovie(QWidget* parent, ErrorHandler onError)
    : QWidget(parent), onError_(std::move(onError)), captureRates_(velmora::frames::RateStore::standard(velmora::frames::RateStore::kCaptureRates)),
      seriesRates_(velmora::frames::RateStore::standard(velmora::frames::RateStore::kSeriesRates))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    view_ = new velmora::view::PictureView(this);
    view_->setObjectName("picture");
    ownTransport_ = std::make_unique<velmora::control::PlayerTransport>(*view_);
    // While two clips are compared, the comparison gathers both clips' news and passes it on.
    connect(view_, &velmora::view::PictureView::engineChanged, this,
            [this](const velmora::media::PlayerSnapshot& snap) {
                if (!comparison_) syncWithEngine(snap);
            });
    connect(view_, &velmora::view::PictureView::pictureShown, this, &TActiveMovie::pictureShown);

    panel_ = new TControlBar(this);
    panel_->setObjectName("panel");
    connect(panel_, &TControlBar::playClicked, this, [this] { guarded([this] { Run(); }); });
    connect(panel_, &TControlBar::pauseClicked, this, [this] { guarded([this] { Pause(); }); });
    connect(panel_, &TControlBar::stopClicked, this, [this] { guarded([this] { Stop(); }); });
    connect(panel_, &TControlBar::backwardClicked, this, [this] { guarded([this] { PlayBackward(); }); });
    connect(panel_, &TControlBar::pingPongToggled, this, [this](bool on) { guarded([this, on] { setPingPong(on); }); });
    connect(panel_, &TControlBar::selectionChanged, this, [this] { guarded([this] { selectionFromPanel(); }); });
    connect(panel_, &TControlBar::seekRequested, this, [this](qint64 f) { guarded([this, f] { seekFromPanel(f); }); });
    connect(panel_, &TControlBar::toStartClicked, this, [this] { guarded([this] { goToSelectionStart(); }); });
    connect(panel_, &TControlBar::toEndClicked, this, [this] { guarded([this] { goToSelectionEnd(); }); });
    connect(panel_, &TControlBar::markInClicked, this, [this] { guarded([this] { markSelectionStart(); }); });
    connect(panel_, &TControlBar::markOutClicked, this, [this] { guarded([this] { markSelectionEnd(); }); });
    connect(panel_, &TControlBar::dragStarted, this, [this] {
        guarded([this] {
            resumeAfterDrag_ = transport().snapshot().state == PlayState::Running;
            if (resumeAfterDrag_) Pause();
        });
    });
    connect(panel_, &TControlBar::dragFinished, this, [this] {
        guarded([this] {
            const bool resume = std::exchange(resumeAfterDrag_, false);
            if (resume) Run();
        });
    });

    openWatch_ = new QTimer(this);
    openWatch_->setInterval(kOpenWatchMs);
    connect(openWatch_, &QTimer::timeout, view_, &velmora::view::PictureView::sync);

    drawings_ = new velmora::drawings::DrawingSet(this);
    drawingTools_ = std::make_unique<velmora::drawings::DrawingTools>(*drawings_, *view_, [this] { return timeLine(); });
    connect(drawingTools_.get(), &velmora::drawings::DrawingTools::calibrationLineDrawn, this,
            [this](QPointF a, QPointF b) { guarded([&] { calibrate(a, b); }); });
    connect(drawings_, &velmora::drawings::DrawingSet::changed, this, [this](bool loaded) {
        // Kept as soon as it changes; what was just loaded is there already.
        if (!loaded && drawingStore_) guarded([this] { drawingStore_->save(drawings_->contents()); });
    });

    updatePanelParts();
    buildPictureMenu();
}

TActiveMovie::~TActiveMovie()
{
    // The tools leave the view first; the engine's threads end with the view, before the panel
    // and the rest of the control go.
    drawingTools_.reset();
    ownTransport_.reset();
    delete view_;
}

velmora::media::Player& TActiveMovie::player() { return view_->player(); }

velmora::control::Transport& TActiveMovie::transport()
{
    if (comparison_) return *comparison_;
    return *ownTransport_;
}

const velmora::control::Transport& TActiveMovie::transport() const
{
    if (comparison_) return *comparison_;
    return *ownTransport_;
}

void TActiveMovie::setComparison(velmora::control::Comparison* comparison)
{
    if (comparison == comparison_) return;
    comparison_ = comparison;
    resumeAfterDrag_ = false;
    if (comparison_) comparison_->setNews([this] { syncWithEngine(transport().snapshot()); });
    // The tracker, the marks and the display start afresh for what is played now.
    panelFrameCount_ = -1;
    panelRefreshPending_ = false;
    relayout();
    refreshPanel(transport().snapshot());
    updateGeometry();
}

bool TActiveMovie::ready(const velmora::media::PlayerSnapshot& snap) const
{
    return snap.state != PlayState::NotReady;
}

int TActiveMovie::ImageSourceWidth()
{
    const auto snap = transport().snapshot();
    return ready(snap) && snap.info.width > 0 ? snap.info.width : kEmptyWidth;
}

int TActiveMovie::ImageSourceHeight()
{
    const auto snap = transport().snapshot();
    return ready(snap) && snap.info.height > 0 ? snap.info.height : kEmptyHeight;
}

QString TActiveMovie::FileName() const { return fileName_; }

void TActiveMovie::setFileName(const QString& path)
{
    const std::string bytes = velmora::pathToStdString(path);
    checkReadableFile(bytes);
    fileName_ = path;
    ++openNumber_;
    haltReported_ = false;
    resumeAfterDrag_ = false;
    player().setAutoStart(autoStart_);
    // A numbered series of pictures plays at the rate the user chose for it, if any.
    player().open(bytes, seriesRates_.rateFor(velmora::frames::RateStore::seriesKey(velmora::media::seriesOf(bytes))));
    // The old clip's picture and panel go at once; the new ones arrive when the clip is ready,
    // whole: a magnified place means nothing in another picture.
    view_->clearPicture();
    view_->resetMagnification();
    panelFrameCount_ = -1;
    panelRefreshPending_ = false;
    refreshPanel(transport().snapshot());
    openWatch_->start();
}

double TActiveMovie::Duration()
{
    const auto snap = transport().snapshot();
    if (!ready(snap)) return 0.0;
    return displayMode_ == 1 ? static_cast<double>(snap.info.frameCount) : snap.info.lengthSeconds;
}

double TActiveMovie::CurrentPosition()
{
    const auto snap = transport().snapshot();
    if (!ready(snap)) return 0.0;
    return displayMode_ == 1 ? static_cast<double>(snap.position) : snap.positionSeconds;
}

void TActiveMovie::setCurrentPosition(double position)
{
    if (!std::isfinite(position))
        throw MediaError("The position must be a number");
    const auto snap = transport().snapshot();
    if (!ready(snap)) return; // nothing loaded yet: there is nowhere to go
    if (displayMode_ == 1) {
        // Same tolerance as the time rule: sums of steps never fall one frame short.
        auto frame = static_cast<int64_t>(std::floor(position + 1e-6));
        frame = std::clamp<int64_t>(frame, 0, std::max<int64_t>(0, snap.info.frameCount - 1));
        transport().seekToFrame(frame);
    } else {
        transport().seekToFrame(transport().frameAtTime(std::max(0.0, position)));
    }
    // A frame already in the cache is published by the call itself: show it now.
    refreshAfterCommand();
}

int TActiveMovie::PlayCount() const { return playCount_; }

void TActiveMovie::setPlayCount(int count)
{
    // 0 repeats without end; n plays the clip n times and stops on its last frame.
    if (count < 0)
        throw MediaError("PlayCount must be 0 (repeat without end) or a number of plays, not "
                         + std::to_string(count));
    playCount_ = count;
    transport().setPlayCount(count);
}

int TActiveMovie::CurrentState()
{
    const auto snap = transport().snapshot();
    if (!snap.error.empty()) {
        if (snap.state == PlayState::NotReady && !snap.opening) throw MediaError(snap.error, openNumber_);
        if (!std::exchange(haltReported_, true)) throw MediaError(snap.error);
    }
    return static_cast<int>(snap.state);
}

void TActiveMovie::guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        if (onError_)
            onError_(e);
        else
            std::fprintf(stderr, "%s\n", e.what());
    }
}

double TActiveMovie::Rate() const { return rate_; }

void TActiveMovie::setRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        throw MediaError("The rate must be a positive number, not " + std::to_string(rate));
    rate_ = rate;
    transport().setRate(rate);
    panel_->setRate(rate);
}

bool TActiveMovie::ShowDisplay() const { return showDisplay_; }
void TActiveMovie::setShowDisplay(bool on) { showDisplay_ = on; updatePanelParts(); }
bool TActiveMovie::ShowControls() const { return showControls_; }
void TActiveMovie::setShowControls(bool on) { showControls_ = on; updatePanelParts(); }
bool TActiveMovie::ShowPositionControls() const { return showPositionControls_; }
void TActiveMovie::setShowPositionControls(bool on) { showPositionControls_ = on; updatePanelParts(); }
bool TActiveMovie::ShowSelectionControls() const { return showSelectionControls_; }
void TActiveMovie::setShowSelectionControls(bool on) { showSelectionControls_ = on; updatePanelParts(); }
bool TActiveMovie::ShowTracker() const { return showTracker_; }
void TActiveMovie::setShowTracker(bool on) { showTracker_ = on; updatePanelParts(); }

int TActiveMovie::DisplayMode() const { return displayMode_; }

void TActiveMovie::setDisplayMode(int mode)
{
    if (mode != 0 && mode != 1)
        throw MediaError("DisplayMode must be 0 (seconds) or 1 (frames), not " + std::to_string(mode));
    const auto snap = transport().snapshot();
    // Frames are refused only where they cannot be counted; the mode then stays in seconds.
    if (mode == 1 && ready(snap) && snap.info.frameCount <= 0) return;
    displayMode_ = mode;
    schedulePanelRefresh();
}

int TActiveMovie::MovieWindowSize() const { return movieWindowSize_; }

void TActiveMovie::setMovieWindowSize(int size)
{
    if (size != 0 && size != 1)
        throw MediaError("MovieWindowSize must be 0 (natural size) or 1 (double size), not "
                         + std::to_string(size));
    movieWindowSize_ = size;
    if (pictureAtWindowSize_) applyPictureScale();
    updateGeometry();
    if (isWindow()) resize(sizeHint()); // shown alone, the control sizes itself as asked
    update();
}

bool TActiveMovie::AutoStart() const { return autoStart_; }

void TActiveMovie::setAutoStart(bool on)
{
    autoStart_ = on;
    player().setAutoStart(on);
}

void TActiveMovie::Run() { transport().run(); }
void TActiveMovie::Pause() { transport().pause(); }

void TActiveMovie::Stop()
{
    transport().stop();
    refreshAfterCommand();
}

void TActiveMovie::PlayBackward() { transport().play(-1); }
void TActiveMovie::PlayForward() { transport().play(1); }

bool TActiveMovie::PingPong() const { return pingPong_; }

void TActiveMovie::setPingPong(bool on)
{
    if (on == pingPong_) return;
    pingPong_ = on;
    transport().setPingPong(on);
    panel_->setPingPong(on);
    emit PingPongChanged(on);
}

int64_t TActiveMovie::SelectionStart() const { return panel_->selectionStart(); }
int64_t TActiveMovie::SelectionEnd() const { return panel_->selectionEnd(); }

void TActiveMovie::setSelection(int64_t first, int64_t last) { panel_->setSelection(first, last); }
