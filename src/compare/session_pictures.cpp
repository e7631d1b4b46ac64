// The compare session's pictures: a pair is shown only once both pictures belong to one t; the
// second drawn over the first (overlay, wipe, difference) and what each side says; the pair
// saved, copied and exported as a composite.
#include "compare/session.h"

#include "session_parts.h"

#include "control/activemovie.h"
#include "control/frame_pictures.h"
#include "control/picture_export.h"
#include "media/cancel_token.h"
#include "media/media_error.h"
#include "media/player.h"
#include "view/picture_view.h"
#include "view/pointer_chain.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace velmora::compare {

using media::ExactTime;
using media::PairTimeline;
using media::PicturePtr;

namespace {

// A pair that takes longer than this to decode is reported instead of waited for.
constexpr int kPairWaitLimitMs = 15'000;

// The image points straight at the picture's pixels and owns nothing, so the picture must outlive
// it: callers hold it in shown_ or in a local pointer meanwhile. A missing or empty picture gives
// a null image.
QImage imageOf(const PicturePtr& p)
{
    if (!p || p->width <= 0 || p->height <= 0) return {};
    return QImage(p->pixels.data(), p->width, p->height, p->stride, QImage::Format_RGB32);
}

// Drops only the last suffix: "clip.v2.avi" becomes "clip.v2".
QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

// The mapping that lays `picture` onto the first's picture as `first` shows it: fitted inside it,
// or magnified alike about the same place.
view::ViewMapping ontoFirst(QSize picture, const view::ViewMapping& first)
{
    const QSize a = first.pictureSize();
    if (first.state().fitted()) return view::ViewMapping(picture, first.target().toAlignedRect(), first.state());
    // The scale that fits the picture into the first, in the first's own pixels. For 640x480 on
    // 1920x1080 it is the smaller of 3 and 2.25; with the first shown at 2, the second is drawn at
    // 4.5. The centre moves in proportion, from 960, 540 to 320, 240.
    const double relative = std::min(double(a.width()) / picture.width(), double(a.height()) / picture.height());
    view::ViewState state = first.state();
    state.scale = first.scale() * relative;
    state.centre = QPointF(first.state().centre.x() * picture.width() / a.width(),
                           first.state().centre.y() * picture.height() / a.height());
    return view::ViewMapping(picture, first.area(), state);
}

void paintNotice(QPainter& painter, const view::ViewMapping& mapping, const QString& text, int line)
{
    // Low on the picture, away from what studying it needs most (and from the clip maker's
    // pattern band near the top).
    const QRectF picture = mapping.target().intersected(QRectF(mapping.area()));
    const QFontMetrics metrics(painter.font());
    const int h = metrics.height() + 4;
    const QRectF box(picture.left() + 4, picture.bottom() - 4 - h * (line + 1), metrics.horizontalAdvance(text) + 10, h);
    // paintSecond() can leave the painter at the overlay's opacity, and the notice has to be
    // readable at any setting.
    painter.setOpacity(1.0);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(QColor(255, 230, 120));
    painter.drawText(box.adjusted(5, 0, -5, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

} // namespace

// The second picture is drawn before the notices, which would otherwise be covered by it. `line`
// counts only the notices really drawn, so when the second clip alone has one, it takes the bottom
// place.
void CompareSession::Overlay::paint(QPainter& painter, const view::ViewMapping& mapping)
{
    const Look& look = session_.look_;
    const bool both = showsBothWhole(look.layout);
    if (side_ == 0 && !both) paintSecond(painter, mapping, look);
    // Each view says its own; over one another, the first's view says both.
    int line = 0;
    for (int side = 0; side < 2; ++side) {
        if (both && side != side_) continue;
        if (!both && side_ != 0) continue;
        QString text = session_.notice(side);
        if (text.isEmpty()) continue;
        if (!both) text = (side == 0 ? QObject::tr("First clip: ") : QObject::tr("Second clip: ")) + text;
        paintNotice(painter, mapping, text, line++);
    }
}

void CompareSession::Overlay::paintSecond(QPainter& painter, const view::ViewMapping& mapping, const Look& look)
{
    const QImage second = imageOf(session_.shown_[1]);
    if (second.isNull() || mapping.isNull()) return;
    const QRectF picture = mapping.target().intersected(QRectF(mapping.area()));
    switch (look.layout) {
    case Layout::Overlay:
        painter.setOpacity(look.opacity);
        view::drawPicture(painter, second, ontoFirst(second.size(), mapping));
        break;
    case Layout::Wipe: {
        const QRectF t = mapping.target();
        // The second beyond the divider: right of it, or below it.
        const double cut = look.wipeDown ? t.top() + look.divider * t.height() : t.left() + look.divider * t.width();
        painter.setClipRect((look.wipeDown ? QRectF(t.left(), cut, t.width(), t.bottom() - cut)
                                           : QRectF(cut, t.top(), t.right() - cut, t.height()))
                                .intersected(picture));
        view::drawPicture(painter, second, ontoFirst(second.size(), mapping));
        // The divider, light on a dark edge so that it shows on any picture.
        const QLineF line = look.wipeDown ? QLineF(t.left(), cut, t.right(), cut) : QLineF(cut, t.top(), cut, t.bottom());
        // The clip so far begins exactly at the cut and would take away half the line's width, so
        // it is opened to the whole visible picture again.
        painter.setClipRect(picture);
        painter.setPen(QPen(QColor(0, 0, 0, 160), 3));
        painter.drawLine(line);
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        painter.drawLine(line);
        break;
    }
    case Layout::Difference:
        // The difference image has the first picture's size and covers it completely, so it uses
        // the first's mapping as it is.
        view::drawPicture(painter, differenceImage(look.gain), mapping);
        break;
    case Layout::SideBySide:
    case Layout::TopAndBottom:
        break;
    }
}

// Compares the picture pointers, not the pixels. madeOf_ keeps hold of both pictures, so a new one
// cannot turn up at the address of an old one and pass for it.
const QImage& CompareSession::Overlay::differenceImage(int gain)
{
    const PicturePtr& a = session_.shown_[0];
    const PicturePtr& b = session_.shown_[1];
    if (a != madeOf_[0] || b != madeOf_[1] || gain != madeGain_) {
        madeOf_ = {a, b};
        madeGain_ = gain;
        difference_ = differenceOnto(imageOf(a), imageOf(b), gain);
    }
    return difference_;
}

// Outside the wipe layout, or with another button, the press is declined. An accepted press moves
// the divider at once, before any drag.
bool CompareSession::Divider::pointerPressed(const view::PointerEvent& event)
{
    if (event.button != Qt::LeftButton || session_.look_.layout != Layout::Wipe) return false;
    moveTo(event);
    return true;
}

void CompareSession::Divider::pointerDragged(const view::PointerEvent& event) { moveTo(event); }

std::optional<Qt::CursorShape> CompareSession::Divider::cursor() const
{
    if (session_.look_.layout != Layout::Wipe) return std::nullopt;
    return session_.look_.wipeDown ? Qt::SplitVCursor : Qt::SplitHCursor;
}

// The reverse of the cut in paintSecond(): x 300 on a target from 100, 800 wide, gives 0.25. A
// pointer beyond the picture gives a value below 0 or above 1, which setDivider() brings back into
// range.
void CompareSession::Divider::moveTo(const view::PointerEvent& event)
{
    const QRectF t = session_.first_->mapping().target();
    if (t.isEmpty()) return;
    session_.setDivider(session_.look_.wipeDown ? (event.widget.y() - t.top()) / t.height()
                                                : (event.widget.x() - t.left()) / t.width());
}

// The views get plain pointers and the session keeps ownership, so detachPictures() must run
// before these objects go. The divider is added to the first view only, as that is where the wipe
// is drawn.
void CompareSession::attachPictures()
{
    overlays_[0] = std::make_unique<Overlay>(*this, 0);
    overlays_[1] = std::make_unique<Overlay>(*this, 1);
    divider_ = std::make_unique<Divider>(*this);
    first_->addOverlay(overlays_[0].get());
    second_->addOverlay(overlays_[1].get());
    first_->addPointerHandler(divider_.get(), view::PointerOrder::CompareDivider);
}

void CompareSession::detachPictures()
{
    first_->removeOverlay(overlays_[0].get());
    first_->removePointerHandler(divider_.get());
    second_->removeOverlay(overlays_[1].get());
}

// Called after each piece of engine news and each change of the sync. If one side is still behind,
// nothing changes on screen, and the old pair stays until the late picture's own news leads here
// again.
void CompareSession::considerPair()
{
    if (!started_) return;
    const PicturePtr a = first_->player().picture();
    const PicturePtr b = second_->player().picture();
    if (!a || !b || (a == shown_[0] && b == shown_[1])) return;
    // A pair of one t, or, at rest, the pictures the players have settled on (a damaged frame
    // stands in for the one asked for): never one side ahead of the other.
    bool show = line_.together(a->frame, b->frame);
    if (!show && !playing()) {
        show = true;
        for (view::PictureView* v : {first_, second_}) {
            const media::PlayerSnapshot snap = v->player().snapshot();
            // A player has settled when the position it is resting at is the one its still picture
            // was made for; both must have.
            show = show && snap.stillFor == snap.position;
        }
    }
    if (!show) return;
    shown_ = {a, b};
    first_->showPicture(a);
    second_->showPicture(b);
    first_->update();
    second_->update();
}

std::array<int64_t, 2> CompareSession::framesShown() const
{
    // A side without a picture counts as frame -1.
    return {shown_[0] ? shown_[0]->frame : -1, shown_[1] ? shown_[1]->frame : -1};
}

QString CompareSession::notice(int side) const
{
    if (!started_ || !shown_[0] || !shown_[1]) return {};
    switch (line_.placeAt(side, position())) {
    case PairTimeline::Place::Before: return QObject::tr("before its start, first frame held");
    case PairTimeline::Place::After: return QObject::tr("after its end, last frame held");
    case PairTimeline::Place::Inside: return {};
    }
    return {};
}

QString CompareSession::positionText() const
{
    const auto frames = framesShown();
    const int64_t offsetFrames = line_.offsetFrames();
    const auto offsetMs = static_cast<long long>(std::llround(line_.offsetSeconds() * 1000.0));
    // A minus comes with the number itself, so only the plus has to be added: +3, -3, 0.
    auto sign = [](long long v) { return v > 0 ? QStringLiteral("+%1").arg(v) : QString::number(v); };
    return QObject::tr("Frames %1 | %2   offset %3 frames, %4 ms")
        .arg(frames[0])
        .arg(frames[1])
        .arg(sign(offsetFrames), sign(offsetMs));
}

// Made from the clips' full pixels, whatever the zoom on screen. Of the view's state only the
// mirroring is taken over.
QImage CompareSession::compositeOfShown() const
{
    return composite(imageOf(shown_[0]), imageOf(shown_[1]), look_, first_->mirrored());
}

control::FrameGrab CompareSession::grab()
{
    if (!started_) return {};
    if (!stillSettled()) {
        // The step just asked for is still being decoded: its pair is the one wanted. The news
        // wakes the wait; a pair that never comes ends it at the limit.
        QEventLoop loop;
        auto check = [&] {
            if (stillSettled()) loop.quit();
        };
        // The session's own connections to these signals were made earlier, in start(), and Qt
        // calls slots in the order they were connected. So considerPair() has already run when the
        // check looks. Both views are listened to, since either side may be the last to finish.
        const auto a = connect(first_, &view::PictureView::engineChanged, &loop, check);
        const auto b = connect(second_, &view::PictureView::engineChanged, &loop, check);
        QTimer::singleShot(kPairWaitLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        disconnect(a);
        disconnect(b);
    }
    const ExactTime at = position();
    const QString paths[2] = {firstPath_, secondPath_};
    for (int side = 0; side < 2; ++side) {
        const int64_t wanted = line_.frameAt(side, at);
        // At rest the frames must be exactly those due: a neighbour standing in for a damaged
        // frame may be shown, but is not saved under the wrong number. While playing, the pair on
        // show is taken as it is.
        if (!shown_[side] || (!playing() && shown_[side]->frame != wanted))
            throw media::MediaError("Frame " + std::to_string(wanted) + " of \""
                                    + QFileInfo(paths[side]).fileName().toStdString() + "\" could not be decoded");
    }
    return {line_.jointAt(at), compositeOfShown()};
}

QString CompareSession::savedName(int64_t step) const
{
    const ExactTime t = line_.jointTime(step);
    return QObject::tr("%1 frame %2 vs %3 frame %4.png")
        .arg(baseName(firstPath_))
        .arg(line_.frameAt(0, t))
        .arg(baseName(secondPath_))
        .arg(line_.frameAt(1, t));
}

// The step differs for each picture of an export, so no two of them get the same name.
QString CompareSession::exportedName(int64_t step) const
{
    return QObject::tr("%1 vs %2 %3.png").arg(baseName(firstPath_), baseName(secondPath_)).arg(step);
}

// Both ends are included: steps 10 to 14 make 5 pictures. The worker opens readers of its own, so
// the players keep their positions.
control::Comparison::Exported CompareSession::exportSteps(QWidget* parent, int64_t first, int64_t last,
                                                          const QString& folder)
{
    Exported result;
    if (!started_ || last < first) return result;
    // What the worker needs, copied: the windows go on while it writes.
    const PairTimeline line = line_;
    const Look look = look_;
    const bool mirrored = first_->mirrored();
    const media::Deinterlace deinterlace = am_.deinterlacing();
    const QString paths[2] = {firstPath_, secondPath_};
    std::vector<QString> files;
    // The names are made before the worker starts, so that it need not call the session. They are
    // indexed from the first step: step 12 of an export from 10 is files[2].
    for (int64_t step = first; step <= last; ++step) files.push_back(QDir(folder).filePath(exportedName(step)));
    const int64_t count = last - first + 1;
    frames::runWithProgress(parent, {QObject::tr("Export selection"), QObject::tr("Saving %1 pictures…").arg(count)}, count,
                            [&](const media::CancelToken& cancel, const frames::Progress& progress) {
        std::unique_ptr<media::ClipReader> readers[2];
        for (int side = 0; side < 2; ++side) {
            readers[side] = frames::openExportReader(paths[side], deinterlace, cancel);
            if (!readers[side]) return; // cancelled
        }
        for (int64_t step = first; step <= last && !cancel.cancelled(); ++step) {
            const ExactTime t = line.jointTime(step);
            PicturePtr pictures[2];
            for (int side = 0; side < 2; ++side) {
                pictures[side] = readers[side]->picture(line.frameAt(side, t), &cancel);
                if (!pictures[side]) return; // cancelled
            }
            // The images point into `pictures`, which lives until the end of this step, after the
            // file is written.
            frames::writePicture(composite(imageOf(pictures[0]), imageOf(pictures[1]), look, mirrored),
                                 files[static_cast<size_t>(step - first)]);
            ++result.written;
            progress(step - first + 1, QString());
        }
    });
    // Judged by what was written: 3 of 5 is cancelled, while a cancel that comes after the last
    // picture still counts as complete.
    result.cancelled = result.written < count;
    return result;
}

} // namespace velmora::compare
