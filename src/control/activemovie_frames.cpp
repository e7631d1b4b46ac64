// Frame study on the media control: going to a frame, the selection marks, and the frame on
// screen taken as a picture (saved, copied, or a range of them exported).
#include "control/activemovie.h"

#include "media/media_error.h"
#include "media/player.h"
#include "control/control_bar.h"
#include "frame_export.h"
#include "control/frame_pictures.h"
#include "control/goto_frame.h"
#include "control/transport.h"
#include "view/picture_view.h"
#include "drawings/drawing_set.h"
#include "drawings/painting.h"

#include <QActionGroup>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalBlocker>
#include <QSet>
#include <QTimer>

#include <cmath>

using velmora::media::MediaError;
using velmora::media::PlayState;

namespace {

// The picture's menu, one row per entry; entries added by others follow these.
struct PictureMenuEntry {
    const char* objectName;
    // QT_TRANSLATE_NOOP only marks the text for extraction. The translation is looked up by tr()
    // in buildPictureMenu, so the context in the table must stay TActiveMovie.
    const char* text;
    // A plain function pointer, so the lambdas in the table must capture nothing; the control is
    // handed in as the argument.
    void (*act)(TActiveMovie&);
};
constexpr PictureMenuEntry kPictureMenu[] = {
    {"saveFrameAs", QT_TRANSLATE_NOOP("TActiveMovie", "Save frame as…"), [](TActiveMovie& am) { am.saveFrameAs(); }},
    {"copyFrame", QT_TRANSLATE_NOOP("TActiveMovie", "Copy frame"), [](TActiveMovie& am) { am.copyFrame(); }},
    {"exportSelection", QT_TRANSLATE_NOOP("TActiveMovie", "Export selection as pictures…"),
     [](TActiveMovie& am) { am.exportSelection(); }},
    {"goToFrame", QT_TRANSLATE_NOOP("TActiveMovie", "Go to frame…"), [](TActiveMovie& am) { am.goToFrameDialog(); }},
    {"captureRate", QT_TRANSLATE_NOOP("TActiveMovie", "Capture rate…"), [](TActiveMovie& am) { am.captureRateDialog(); }},
    {"seriesRate", QT_TRANSLATE_NOOP("TActiveMovie", "Frame rate of the series…"), [](TActiveMovie& am) { am.seriesRateDialog(); }},
    {"exportMotionPicture", QT_TRANSLATE_NOOP("TActiveMovie", "Export motion picture…"),
     [](TActiveMovie& am) { am.exportMotionPicture(); }},
    {"exportSequenceSheet", QT_TRANSLATE_NOOP("TActiveMovie", "Export sequence sheet…"),
     [](TActiveMovie& am) { am.exportSequenceSheet(); }},
    {"ghostSettings", QT_TRANSLATE_NOOP("TActiveMovie", "Ghost settings…"), [](TActiveMovie& am) { am.ghostSettingsDialog(); }},
    {"trackPoint", QT_TRANSLATE_NOOP("TActiveMovie", "Track the selected point"), [](TActiveMovie& am) { am.trackSelectedPoint(); }},
    {"exportMeasurements", QT_TRANSLATE_NOOP("TActiveMovie", "Export measurements (CSV)…"),
     [](TActiveMovie& am) { am.exportMeasurements(); }},
};

// A still that takes longer than this to decode is reported instead of waited for.
constexpr int kStillWaitLimitMs = 15'000;

QString shortName(const QString& path) { return QFileInfo(path).fileName(); }

QString deinterlaceChoiceName(velmora::media::Deinterlace mode)
{
    static const char* const names[] = {"deinterlaceOff", "deinterlaceAutomatic", "deinterlaceOn"};
    return QString::fromLatin1(names[static_cast<int>(mode)]);
}

} // namespace

void TActiveMovie::setChoosers(velmora::frames::Choosers choosers)
{
    choosers_ = velmora::frames::withDialogs(std::move(choosers));
}

void TActiveMovie::buildPictureMenu()
{
    pictureMenu_ = new QMenu(this);
    pictureMenu_->setObjectName(QStringLiteral("pictureMenu"));
    for (const PictureMenuEntry& entry : kPictureMenu) {
        QAction* action = pictureMenu_->addAction(tr(entry.text));
        action->setObjectName(QString::fromLatin1(entry.objectName));
        connect(action, &QAction::triggered, this, [this, act = entry.act] { guarded([this, act] { act(*this); }); });
    }
    // A switch, kept in step with the panel's button and the key.
    pictureMenu_->addSeparator();
    QAction* pingPong = pictureMenu_->addAction(tr("Ping-pong"));
    pingPong->setObjectName(QStringLiteral("pingPong"));
    pingPong->setCheckable(true);
    pingPong->setChecked(pingPong_);
    connect(pingPong, &QAction::toggled, this, [this](bool on) { setPingPong(on); });
    connect(this, &TActiveMovie::PingPongChanged, pingPong, [pingPong](bool on) {
        const QSignalBlocker block(pingPong);
        pingPong->setChecked(on);
    });
    // The view holds the mirror; the entry follows it, whoever switched it (the key, the menu).
    QAction* mirror = pictureMenu_->addAction(tr("Mirror"));
    mirror->setObjectName(QStringLiteral("mirror"));
    mirror->setCheckable(true);
    mirror->setChecked(view_->mirrored());
    connect(mirror, &QAction::toggled, view_, &velmora::view::PictureView::setMirrored);
    connect(view_, &velmora::view::PictureView::viewStateChanged, mirror, [mirror](const velmora::view::ViewState& s) {
        const QSignalBlocker block(mirror);
        mirror->setChecked(s.mirrored);
    });
    addGhostsEntry();
    buildDrawingsMenu();
    // Off by default, so that the picture is exactly the decoded frame until the user asks.
    QMenu* deinterlace = pictureMenu_->addMenu(tr("Deinterlace"));
    deinterlace->menuAction()->setObjectName(QStringLiteral("deinterlace"));
    auto* choices = new QActionGroup(deinterlace);
    using velmora::media::Deinterlace;
    const std::pair<Deinterlace, const char*> modes[] = {
        {Deinterlace::Off, QT_TR_NOOP("Off")},
        {Deinterlace::Automatic, QT_TR_NOOP("Automatic (where the clip says it is interlaced)")},
        {Deinterlace::On, QT_TR_NOOP("On")},
    };
    for (const auto& [mode, text] : modes) {
        QAction* choice = deinterlace->addAction(tr(text));
        choice->setObjectName(deinterlaceChoiceName(mode));
        choice->setCheckable(true);
        choice->setChecked(mode == deinterlacing());
        choices->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, m = mode] { setDeinterlacing(m); });
    }
}

velmora::media::Deinterlace TActiveMovie::deinterlacing() const { return view_->player().snapshot().deinterlace; }

void TActiveMovie::setDeinterlacing(velmora::media::Deinterlace mode)
{
    // The player keeps it for the clip open now and every one after.
    player().setDeinterlace(mode);
    if (auto* choice = pictureMenu_->findChild<QAction*>(deinterlaceChoiceName(mode))) choice->setChecked(true);
}

void TActiveMovie::contextMenuEvent(QContextMenuEvent* event)
{
    if (!pictureArea().contains(event->pos())) {
        QWidget::contextMenuEvent(event);
        return;
    }
    const bool loaded = ready(player().snapshot());
    for (QAction* action : pictureMenu_->actions()) action->setEnabled(loaded);
    // Only pictures of a series have a rate the user sets.
    if (QAction* series = pictureMenu_->findChild<QAction*>(QStringLiteral("seriesRate"))) series->setVisible(SeriesRate() > 0.0);
    pictureMenu_->popup(event->globalPos());
}

void TActiveMovie::goToFrame(int64_t n)
{
    if (!ready(transport().snapshot())) return;
    Pause();
    seekFromPanel(n);
}

void TActiveMovie::stepFrames(int frames)
{
    if (!ready(transport().snapshot())) return;
    transport().stepFrames(frames);
    refreshAfterCommand();
}

int TActiveMovie::wholeFrameRate()
{
    const auto snap = player().snapshot();
    if (!ready(snap) || !(snap.info.lengthSeconds > 0.0)) return 1;
    return std::max(1, static_cast<int>(std::lround(double(snap.info.frameCount) / snap.info.lengthSeconds)));
}

void TActiveMovie::markSelectionStart()
{
    applyPanelRefresh();
    panel_->markSelectionStart();
}

void TActiveMovie::markSelectionEnd()
{
    applyPanelRefresh();
    panel_->markSelectionEnd();
}

// An unmarked start is negative and becomes frame 0.
void TActiveMovie::goToSelectionStart() { seekFromPanel(std::max<int64_t>(0, panel_->selectionStart())); }

void TActiveMovie::goToSelectionEnd()
{
    const int64_t end = panel_->selectionEnd();
    seekFromPanel(end >= 0 ? end : transport().snapshot().info.frameCount - 1);
}

TActiveMovie::FrameGrab TActiveMovie::grabFrame()
{
    if (comparison_) return comparison_->grab();
    auto snap = player().snapshot();
    if (!ready(snap)) return {};
    if (snap.state != PlayState::Running && !stillSettled()) {
        // The step or seek just asked for is still being decoded: its picture is the one wanted.
        // The engine's news wakes the wait; a still that never comes ends it at the limit.
        QEventLoop loop;
        connect(view_, &velmora::view::PictureView::engineChanged, &loop, [&] {
            if (stillSettled()) loop.quit();
        });
        QTimer::singleShot(kStillWaitLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        snap = player().snapshot();
    }
    const velmora::media::PicturePtr picture = view_->picture();
    if (!picture || view_->image().isNull())
        throw MediaError("Frame " + std::to_string(snap.position) + " of \"" + shortName(fileName_).toStdString()
                         + "\" could not be decoded");
    // While paused the picture must be the frame the counter names; a damaged frame shows an
    // earlier one, which is not the frame asked for.
    if (snap.state != PlayState::Running && picture->frame != snap.position)
        throw MediaError("Frame " + std::to_string(snap.position) + " of \"" + shortName(fileName_).toStdString()
                         + "\" could not be decoded");
    // Saved as the clip displays it, and as the user looks at it in the mirror; magnification is
    // only a way of looking.
    return {picture->frame, view_->mirrored() ? view_->image().mirrored(true, false) : view_->image().copy()};
}

void TActiveMovie::saveFrameAs(QWidget* dialogParent)
{
    const FrameGrab grab = grabFrame();
    if (grab.image.isNull()) return;
    const QString name = comparison_ ? comparison_->savedName(grab.frame) : velmora::frames::savedFrameName(fileName_, grab.frame);
    const QString suggested = QDir(pictureFolder()).filePath(name);
    QWidget* parent = dialogParent ? dialogParent : window();
    const QString path = choosers_.pictureFile(parent, suggested);
    if (path.isEmpty()) return;
    QImage picture = grab.image;
    drawOnSaved(picture, grab.frame);
    velmora::frames::writePicture(picture, path);
    pictureFolder_ = QFileInfo(path).absolutePath();
}

void TActiveMovie::copyFrame()
{
    const FrameGrab grab = grabFrame();
    if (grab.image.isNull()) return;
    QImage picture = grab.image;
    drawOnSaved(picture, grab.frame);
    QGuiApplication::clipboard()->setImage(picture);
}

void TActiveMovie::exportSelection(QWidget* dialogParent)
{
    const auto snap = transport().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    velmora::frames::ExportRange range;
    static_cast<velmora::frames::MotionRange&>(range) = selectedRange(snap);
    if (includeDrawings_ && !comparison_ && !drawings().drawings().empty()) {
        // The export paints on its own thread: a copy of the drawings and of the times.
        std::vector<double> starts(size_t(snap.info.frameCount));
        for (int64_t n = 0; n < snap.info.frameCount; ++n) starts[size_t(n)] = player().frameStart(n);
        velmora::drawings::TimeLine time = timeLine();
        time.frameStart = [starts = std::move(starts)](int64_t n) {
            return starts.empty() ? 0.0 : starts[size_t(std::clamp<int64_t>(n, 0, int64_t(starts.size()) - 1))];
        };
        range.decorate = [contents = drawings().contents(), time, mirrored = range.mirrored](QImage& picture, int64_t n) {
            velmora::drawings::paintOnPicture(picture, contents, n, time, mirrored);
        };
    }
    QWidget* parent = dialogParent ? dialogParent : window();
    range.folder = choosers_.folder(parent, pictureFolder());
    if (range.folder.isEmpty()) return;

    // Pictures of an earlier export are replaced only when the user says so.
    const QStringList present = QDir(range.folder).entryList(QDir::Files);
    const QSet<QString> existing(present.begin(), present.end());
    int64_t clashes = 0;
    for (int64_t n = range.first; n <= range.last; ++n) {
        const QString name = comparison_ ? comparison_->exportedName(n) : velmora::frames::exportedFrameName(fileName_, n);
        if (existing.contains(name)) ++clashes;
    }
    if (clashes > 0
        && !choosers_.confirmReplace(
            parent, tr("%1 of the %2 pictures are already in \"%3\". Replace them?")
                          .arg(clashes)
                          .arg(range.last - range.first + 1)
                          .arg(QDir::toNativeSeparators(range.folder))))
        return;

    if (comparison_) {
        // The composites of the pair's joint steps.
        comparison_->exportSteps(parent, range.first, range.last, range.folder);
        pictureFolder_ = range.folder;
        return;
    }
    const auto result = velmora::frames::exportFrames(parent, range);
    pictureFolder_ = range.folder;
    if (result.undecodable > 0)
        throw MediaError(std::to_string(result.undecodable) + " frames of \"" + shortName(fileName_).toStdString()
                         + "\" could not be decoded and were left out of the export");
}

velmora::frames::MotionRange TActiveMovie::selectedRange(const velmora::media::PlayerSnapshot& snap)
{
    velmora::frames::MotionRange range;
    range.clipPath = fileName_;
    range.first = std::max<int64_t>(0, panel_->selectionStart());
    range.last = panel_->selectionEnd() >= 0 ? panel_->selectionEnd() : snap.info.frameCount - 1;
    range.mirrored = view_->mirrored();
    range.deinterlace = player().snapshot().deinterlace;
    range.wholeRate = wholeFrameRate();
    return range;
}

QString TActiveMovie::pictureFolder() const
{
    return pictureFolder_.isEmpty() ? QFileInfo(fileName_).absolutePath() : pictureFolder_;
}

void TActiveMovie::goToFrameDialog(QWidget* dialogParent)
{
    const auto snap = player().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    const int64_t current = view_->shownFrame() >= 0 ? view_->shownFrame() : snap.position;
    const int64_t n = velmora::frames::askFrame(dialogParent ? dialogParent : window(), current, snap.info.frameCount, wholeFrameRate());
    if (n < 0) return;
    // Compared with another clip, the frame asked for is still one of this control's own clip.
    if (comparison_)
        comparison_->goToFirstClipFrame(n);
    else
        goToFrame(n);
}
