// Seeing the motion on the media control: the ghosts of the neighbouring frames, which the view
// composes, switched and set up from the picture's menu and the G key; and the single pictures of
// a range, a stroboscopic composite and a sequence sheet (control/motion_pictures.h).
#include "control/activemovie.h"

#include "control/frame_pictures.h"
#include "control/motion_dialogs.h"
#include "control/motion_pictures.h"
#include "media/player.h"
#include "view/picture_view.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSignalBlocker>

void TActiveMovie::setGhostsOn(bool on) { view_->setGhostsOn(on); }

bool TActiveMovie::ghostsOn() const { return view_->ghosts().on; }

void TActiveMovie::ghostSettingsDialog(QWidget* dialogParent)
{
    const auto chosen = velmora::frames::askGhostSettings(dialogParent ? dialogParent : window(), view_->ghosts());
    if (chosen) view_->setGhosts(*chosen);
}

void TActiveMovie::addGhostsEntry()
{
    // The view holds the ghosts; the entry follows it, whoever switched them (the key, the dialog).
    QAction* ghosts = pictureMenu_->addAction(tr("Ghosts"));
    ghosts->setObjectName(QStringLiteral("ghosts"));
    ghosts->setCheckable(true);
    ghosts->setChecked(ghostsOn());
    connect(ghosts, &QAction::toggled, this, [this](bool on) { guarded([this, on] { setGhostsOn(on); }); });
    connect(view_, &velmora::view::PictureView::ghostsChanged, ghosts, [ghosts](const velmora::view::GhostSettings& s) {
        const QSignalBlocker block(ghosts);
        ghosts->setChecked(s.on);
    });
}

void TActiveMovie::exportMotionPicture(QWidget* dialogParent)
{
    const auto snap = player().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    QWidget* parent = dialogParent ? dialogParent : window();
    const velmora::frames::MotionRange range = selectedRange(snap);
    const int64_t frames = range.last - range.first + 1;
    if (!motionOptionsChosen_) lastMotionOptions_.every = static_cast<int>(std::max<int64_t>(1, (frames + 4) / 8));
    const auto options = choosers_.motionOptions(parent, lastMotionOptions_, frames);
    if (!options) return;
    lastMotionOptions_ = *options;
    motionOptionsChosen_ = true;
    const QString suggested =
        QDir(pictureFolder()).filePath(velmora::frames::motionPictureName(fileName_, range.first, range.last));
    const QString path = choosers_.exportFile(parent, suggested, tr("Export motion picture"));
    if (path.isEmpty()) return;
    if (velmora::frames::exportMotionPicture(parent, range, *options, path)) pictureFolder_ = QFileInfo(path).absolutePath();
}

void TActiveMovie::exportSequenceSheet(QWidget* dialogParent)
{
    const auto snap = player().snapshot();
    if (!ready(snap) || snap.info.frameCount <= 0) return;
    QWidget* parent = dialogParent ? dialogParent : window();
    const velmora::frames::MotionRange range = selectedRange(snap);
    // The part in view while magnified, in the picture's own pixels (the mirror is applied after).
    const auto map = view_->mapping();
    const QRect inView = !map.isNull() && map.cropped()
                             ? map.visiblePicture().toAlignedRect().intersected(QRect(QPoint(0, 0), map.pictureSize()))
                             : QRect();
    const auto options = choosers_.sheetOptions(parent, lastSheetOptions_, range.last - range.first + 1, inView);
    if (!options) return;
    lastSheetOptions_ = *options;
    const QString suggested =
        QDir(pictureFolder()).filePath(velmora::frames::sequenceSheetName(fileName_, range.first, range.last));
    const QString path = choosers_.exportFile(parent, suggested, tr("Export sequence sheet"));
    if (path.isEmpty()) return;
    if (velmora::frames::exportSequenceSheet(parent, range, *options, path)) pictureFolder_ = QFileInfo(path).absolutePath();
}
